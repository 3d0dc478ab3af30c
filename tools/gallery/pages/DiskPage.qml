import QtQuick
import Brimvel
import BrimvelGallery

// The Disk room at 1100 by 700 over a generated home: the bubble map of the home, inside
// Movies, the largest files (also from inside Movies), before the first scan, a scan running, and a custom path
// that cannot be read.
Column {
    id: page

    width: 1100
    spacing: 0

    Repeater {
        model: [
            { variant: "map", tab: 0, caption: "Home scanned: the bubble map" },
            { variant: "drilled", tab: 0, caption: "Inside Movies" },
            { variant: "map", tab: 1, caption: "Largest files" },
            { variant: "drilled", tab: 1, caption: "Largest files of the scan, inside Movies" },
            { variant: "empty", tab: 0, caption: "Before the first scan" },
            { variant: "scanning", tab: 0, caption: "Scanning the volume" },
            { variant: "custom", tab: 0, caption: "A custom path that cannot be read" },
        ]

        Item {
            id: frame
            required property var modelData
            width: page.width
            height: 700
            Luminous.family: LuminousFamily.cleanup

            DiskRoomFixture {
                id: fixture
                variant: frame.modelData.variant
            }

            LuminousScene { anchors.fill: parent; fixedPhase: 0.3 }

            Loader {
                anchors.fill: parent
                active: fixture.viewModel !== null
                sourceComponent: AnalyzeView { viewModel: fixture.viewModel; tab: frame.modelData.tab; scrolls: false }
            }

            GalleryCaption { x: 8; y: 4; text: frame.modelData.caption }
        }
    }
}
