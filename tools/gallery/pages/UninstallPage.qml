import QtQuick
import Brimvel
import BrimvelGallery

// The Uninstall room over a fake Mac: an application chosen with leftovers of every kind,
// the unused filter by name, a search without match, the first load, no applications at
// all, an uninstall whose bundle could not be moved, and the room at the size the smallest
// window leaves it below the settings notice.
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
            { variant: "selected", width: 760, height: 500,
              caption: "Chosen, in the smallest window (980 × 640), below the settings notice" },
        ]

        Item {
            id: frame
            required property var modelData
            width: modelData.width ?? page.width
            height: modelData.height
            clip: true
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
