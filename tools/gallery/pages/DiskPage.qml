import QtQuick
import Brimvel
import BrimvelGallery

// The Disk room at 1100 by 700 over a generated home: the bubble map of the home, inside
// Movies, the largest files (also from inside Movies), before the first scan, a scan running,
// a custom path that cannot be read, an empty folder and the Largest Files of an empty
// folder's scan; then the room as the smallest window shows it in each shell, with Custom
// chosen, inside an empty folder and over an empty folder's scan.
Column {
    id: page

    width: 1671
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
            { variant: "emptyFolder", tab: 0, caption: "Inside an empty folder" },
            { variant: "emptyScan", tab: 1, caption: "Largest files of an empty folder's scan" },
        ]

        Item {
            id: frame
            required property var modelData
            width: 1100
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

    // The room as the smallest window (980 × 640) shows it: beside the consumer shell's rail
    // (760 × 612) and the classic shell's sidebar (911 × 612).
    Repeater {
        model: [
            { variant: "mapCustom", tab: 0, caption: "980 × 640, Custom chosen" },
            { variant: "mapCustom", tab: 1, caption: "980 × 640, Largest Files, Custom chosen" },
            { variant: "emptyFolder", tab: 0, caption: "980 × 640, an empty folder" },
            { variant: "emptyScan", tab: 1, caption: "980 × 640, Largest Files of an empty folder's scan" },
        ]

        Row {
            id: small
            required property var modelData

            Repeater {
                model: [760, 911]

                Item {
                    id: smallFrame
                    required property int modelData
                    width: modelData
                    height: 612
                    Luminous.family: LuminousFamily.cleanup

                    DiskRoomFixture {
                        id: smallFixture
                        variant: small.modelData.variant
                    }

                    LuminousScene { anchors.fill: parent; fixedPhase: 0.3 }

                    Loader {
                        anchors.fill: parent
                        active: smallFixture.viewModel !== null
                        sourceComponent: AnalyzeView { viewModel: smallFixture.viewModel; tab: small.modelData.tab; scrolls: true }
                    }

                    GalleryCaption { x: 8; y: 4; text: small.modelData.caption + (smallFrame.modelData === 760 ? " (consumer)" : " (classic)") }
                }
            }
        }
    }
}
