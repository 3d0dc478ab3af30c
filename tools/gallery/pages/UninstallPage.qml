import QtQuick
import Brimvel
import BrimvelGallery

// The Uninstall room over a fake Mac: an application chosen with leftovers of every kind,
// the unused filter by name, a search without match, the first load, no applications at
// all, and an uninstall whose bundle could not be moved.
Column {
    id: page

    width: 1100
    spacing: 0

    Repeater {
        model: [
            { variant: "selected", height: 900, caption: "Chosen, with its related files" },
            { variant: "unused", height: 620, caption: "Unused for 6+ months, by name" },
            { variant: "noMatch", height: 620, caption: "A search without match" },
            { variant: "failed", height: 900, caption: "The bundle could not be moved" },
            { variant: "loading", height: 320, caption: "Scanning" },
            { variant: "empty", height: 320, caption: "No applications" },
        ]

        Item {
            id: frame
            required property var modelData
            width: page.width
            height: modelData.height
            Luminous.family: LuminousFamily.apps

            UninstallRoomFixture {
                id: fixture
                variant: frame.modelData.variant
            }

            LuminousScene { anchors.fill: parent; fixedPhase: 0.3 }

            Loader {
                anchors.fill: parent
                active: fixture.viewModel !== null
                sourceComponent: UninstallView { viewModel: fixture.viewModel; scrolls: true }
            }

            GalleryCaption { x: 8; y: 4; text: frame.modelData.caption }
        }
    }
}
