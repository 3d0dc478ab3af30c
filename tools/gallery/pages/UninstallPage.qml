import QtQuick
import Brimvel
import BrimvelGallery

// The Uninstall room over a fake Mac: an application chosen with leftovers of every kind,
// the unused filter by name, a search without match, the first load, no applications at
// all, an uninstall whose bundle could not be moved, and the room at the size the smallest
// window leaves it below the settings notice; last, one of two applications named Notebook
// chosen, with its confirmation open, at both sizes, and its bundle that could not be moved.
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
            { variant: "sameName", height: 900, confirm: true,
              caption: "One of two applications named Notebook chosen, its confirmation open" },
            { variant: "sameName", width: 760, height: 500, confirm: true,
              caption: "One of two applications named Notebook, its confirmation open, 980 × 640" },
            { variant: "sameNameFailed", height: 620, caption: "One of two applications named Notebook that could not be moved" },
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

            // The room's confirmation, as its button opens it, over the room.
            LuminousConfirmation {
                parent: frame; anchors.centerIn: frame; modal: false; dim: false
                family: LuminousFamily.apps
                title: "Confirm Uninstall"
                message: fixture.viewModel ? fixture.viewModel.confirmationMessage : ""
                confirmLabel: "Move to Trash"
                Component.onCompleted: if (frame.modelData.confirm) open()
            }

            GalleryCaption { x: 8; y: 4; text: frame.modelData.caption }
        }
    }
}
