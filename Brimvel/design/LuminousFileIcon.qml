import QtQuick
import QtQuick.Window
import Brimvel

// The icon of a file, folder or application at a path: its own icon when it exists, else
// the icon of its kind. Looked up once per path for the life of the program.
Item {
    id: fileIcon

    property string path
    property bool isDirectory: false
    property real size: 32

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Image {
        anchors.centerIn: parent
        width: fileIcon.size
        height: fileIcon.size
        source: fileIcon.path.length > 0 ? LuminousFileIcons.url(fileIcon.path, fileIcon.isDirectory) : ""
        sourceSize.width: Math.ceil(fileIcon.size * Screen.devicePixelRatio)
        sourceSize.height: Math.ceil(fileIcon.size * Screen.devicePixelRatio)
        fillMode: Image.PreserveAspectFit
        // Drawn at the size it was made for, so no smaller copies are needed: making them
        // costs software OpenGL a few milliseconds a picture, in the frame that first
        // shows it.
        smooth: true
    }
}
