import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brimvel

// The confirmation before a removal: a modal glass panel over the room with a title, a
// sentence, "Cancel" and the destructive action. Escape or a click outside cancels.
T.Popup {
    id: confirmation

    property string title
    property string message
    property string confirmLabel
    property int family: Luminous.family

    signal confirmed()
    signal cancelled()

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    padding: 24
    width: Math.min(440, parent ? parent.width - 48 : 440)

    // Any way of closing other than the action counts as Cancel.
    property bool choseAction: false
    onAboutToShow: choseAction = false
    onClosed: if (!choseAction) cancelled()

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.35) }

    background: Rectangle {
        radius: 20
        color: LuminousStyle.opaqueGlass(confirmation.family, GlassProminence.standard)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, LuminousAccessibility.increasedContrast ? 0.4 : 0.18)
    }

    contentItem: ColumnLayout {
        spacing: 12
        Luminous.family: confirmation.family

        Text {
            objectName: "confirmationTitle"
            Layout.fillWidth: true
            text: confirmation.title
            textFormat: Text.PlainText
            font: LuminousFonts.cardTitle
            color: "white"
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "confirmationMessage"
            Layout.fillWidth: true
            text: confirmation.message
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
                objectName: "confirmationCancel"
                text: qsTr("Cancel")
                compact: true
                onClicked: confirmation.close()
            }
            LuminousPrimaryButton {
                objectName: "confirmationAction"
                text: confirmation.confirmLabel
                compact: true
                // The action goes first: whoever listens to the closing may forget what
                // the confirmation was about.
                onClicked: {
                    confirmation.choseAction = true
                    confirmation.confirmed()
                    confirmation.close()
                }
            }
        }
    }
}
