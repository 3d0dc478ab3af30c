import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    objectName: "main"
    title: qsTr("Brimvel")
    width: 1100
    height: 700
    visible: true
}
