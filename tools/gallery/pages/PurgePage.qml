import QtQuick
import Brimvel
import BrimvelGallery

// The Purge room of the classic shell, dark and light: not scanned yet, the projects
// found with a selection, nothing found, the figure freed after a purge, a purge whose one
// folder was gone already, and one that could not move a folder (marked on its row).
Column {
    id: page

    width: 900
    spacing: 0

    Repeater {
        model: [
            { variant: "idle", dark: true, caption: "Not scanned" },
            { variant: "results", dark: true, caption: "Projects found, some chosen" },
            { variant: "results", dark: false, caption: "Light appearance" },
            { variant: "empty", dark: true, caption: "Nothing found" },
            { variant: "freed", dark: true, caption: "After a purge" },
            { variant: "gone", dark: true, caption: "The one chosen folder was gone already" },
            { variant: "leftBehind", dark: true, caption: "A purge that could not move one folder" },
            { variant: "leftBehind", dark: false, caption: "The same, light" },
        ]

        Rectangle {
            id: frame
            required property var modelData
            width: page.width
            height: 620
            color: frame.modelData.dark ? Qt.rgba(0.118, 0.118, 0.125, 1) : Qt.rgba(0.965, 0.965, 0.97, 1)

            PurgeRoomFixture {
                id: fixture
                variant: frame.modelData.variant
            }

            Loader {
                anchors.fill: parent
                active: fixture.viewModel !== null
                sourceComponent: PurgeView { viewModel: fixture.viewModel; dark: frame.modelData.dark }
            }

            GalleryCaption { x: 8; y: 4; text: frame.modelData.caption }
        }
    }
}
