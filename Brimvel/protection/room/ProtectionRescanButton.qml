import QtQuick
import Brimvel

// "Rescan": a full protection scan; disabled while one runs.
LuminousGlassButton {
    id: button

    required property ProtectionViewModelBase model

    objectName: "rescanButton"
    text: qsTr("Rescan")
    enabled: !model.isScanning
    onClicked: model.scan()

    contentItem: Row {
        spacing: 6
        LuminousSymbol {
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.clockwise"
            size: 13
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            textFormat: Text.PlainText
            font: button.font
            color: "white"
        }
    }
}
