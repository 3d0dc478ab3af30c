import QtQuick
import Brimvel
import BrimvelGallery

// The Installers room of the classic shell over the fixture home, on the window's own
// background: the files found, two ticked, dark and light; and the room before its first
// scan.
Column {
    id: page

    width: 1100
    spacing: 0

    Repeater {
        model: [
            { scanned: true, dark: true, height: 700, caption: "Files found, two chosen" },
            { scanned: true, dark: false, height: 700, caption: "Light appearance" },
            { scanned: false, dark: true, height: 420, caption: "Not scanned" },
        ]

        Rectangle {
            id: frame
            required property var modelData
            width: page.width
            height: modelData.height
            color: frame.modelData.dark ? Qt.rgba(0.118, 0.118, 0.125, 1) : Qt.rgba(0.965, 0.965, 0.97, 1)

            Loader {
                anchors.fill: parent
                sourceComponent: frame.modelData.scanned ? withModel : fresh
            }
            Component {
                id: withModel
                InstallerView { model: CleaningGalleryFixture.installers; dark: frame.modelData.dark }
            }
            Component {
                id: fresh
                InstallerView { dark: frame.modelData.dark }
            }

            GalleryCaption { x: 8; y: 4; text: frame.modelData.caption }
        }
    }
}
