import QtQuick

// A one-point divider line, as wide as its container makes it.
Rectangle {
    implicitWidth: 0
    implicitHeight: 1
    height: 1
    color: Qt.rgba(1, 1, 1, 0.15)
    Accessible.ignored: true
}
