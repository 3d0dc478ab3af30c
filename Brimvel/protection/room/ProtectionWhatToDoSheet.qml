import QtQuick
import QtQuick.Layouts
import Brimvel

// The five steps to take after a command that may have stolen data or installed
// something ran, a button that opens the Passwords app, and "Done" (or Escape).
ProtectionSheet {
    id: sheet

    required property ProtectionViewModelBase model
    signal done()

    readonly property var steps: [
        qsTr("Remove the startup items Protection found."),
        qsTr("Change the passwords saved in your browsers and in the Passwords app \u2014 start with email and banking \u2014 and turn on two-step verification."),
        qsTr("If this Mac holds crypto wallets, move the funds to a new wallet created on another device."),
        qsTr("Sign out of other sessions in your Apple Account, Google and messengers."),
        qsTr("Never paste commands from a website into Terminal \u2014 real sites don't ask for that."),
    ]

    objectName: "whatToDoSheet"
    width: Math.max(420, Math.min(520, parent ? parent.width - 48 : 520))
    onClosed: done()

    body: ColumnLayout {
        spacing: 16
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTr("What to do")

        Text {
            objectName: "whatToDoTitle"
            text: qsTr("What to do")
            textFormat: Text.PlainText
            font: LuminousFonts.font(20, Font.Bold)
            color: "white"
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: sheet.steps
                Text {
                    required property int index
                    required property string modelData
                    objectName: "whatToDoStep"
                    Layout.fillWidth: true
                    text: (index + 1) + ". " + modelData
                    textFormat: Text.PlainText
                    font: LuminousFonts.body
                    color: Qt.rgba(1, 1, 1, 0.85)
                    wrapMode: Text.Wrap
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            LuminousGlassButton {
                objectName: "openPasswordsButton"
                text: qsTr("Open Passwords")
                onClicked: sheet.model.openPasswords()
            }
            Item { Layout.fillWidth: true }
            LuminousGlassButton {
                objectName: "whatToDoDone"
                text: qsTr("Done")
                onClicked: sheet.close()
            }
        }
    }
}
