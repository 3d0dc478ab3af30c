import QtQuick
import Brimvel

// The icon of an application bundle or a file: its own icon while something exists at the
// path, else the icon of its kind. Hidden from accessibility.
LuminousFileIcon {
    objectName: "appsIcon"
    isDirectory: false
}
