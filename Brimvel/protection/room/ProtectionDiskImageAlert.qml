import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brimvel

// After a removed file's disk image was ejected: whether to move the image file to the
// Trash too ("Move to Trash", "Keep"), or, when that is not offered or failed, the
// outcome with "OK". Only its buttons close it, and the keys of a one-button alert its OK.
ProtectionSheet {
    id: alert

    required property ProtectionViewModelBase model

    objectName: "diskImageAlert"
    closePolicy: T.Popup.NoAutoClose
    width: Math.min(420, parent ? parent.width - 48 : 420)

    body: ColumnLayout {
        spacing: 12
        Accessible.role: Accessible.AlertMessage
        Accessible.name: alert.model.ejectedAlertTitle

        Text {
            objectName: "diskImageTitle"
            Layout.fillWidth: true
            text: alert.model.ejectedAlertTitle
            textFormat: Text.PlainText
            font: LuminousFonts.cardTitle
            color: "white"
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "diskImageMessage"
            Layout.fillWidth: true
            visible: alert.model.offersDiskImageTrash
            text: qsTr("This file was on a disk image. Brimvel ejected it.")
            textFormat: Text.PlainText
            font: LuminousFonts.body
            color: Qt.rgba(1, 1, 1, 0.85)
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 8
            spacing: 10
            LuminousGlassButton {
                objectName: "keepButton"
                visible: alert.model.offersDiskImageTrash
                text: qsTr("Keep")
                onClicked: alert.model.answerDiskImage(false)
            }
            LuminousPrimaryButton {
                objectName: "moveImageButton"
                visible: alert.model.offersDiskImageTrash
                text: qsTr("Move to Trash")
                onClicked: alert.model.answerDiskImage(true)
            }
            LuminousGlassButton {
                objectName: "okButton"
                visible: !alert.model.offersDiskImageTrash
                text: qsTr("OK")
                onClicked: alert.model.answerDiskImage(false)
                // With OK alone, Return, keypad Enter and Space press it; a question ("Keep"
                // or "Move to Trash") is answered only by its buttons.
                LuminousAlertKeys { onActivated: alert.model.answerDiskImage(false) }
            }
        }
    }
}
