import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brimvel

// The question that stands between a removal button and the removal: a title, an
// optional message, a cancel button and the button that goes ahead. Escape and a click
// outside cancel. Whichever way it closes, it closes once.
Popup {
    id: sheet

    property string title
    property string message
    property string confirmLabel: qsTr("Yes")
    property string cancelLabel: qsTr("Cancel")

    signal confirmed()
    signal cancelled()

    property bool answered: false

    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(440, (parent ? parent.width : 440) - 48)
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAboutToShow: answered = false
    onClosed: {
        if (!answered)
            cancelled();
        answered = false;
    }

    function answer(yes) {
        answered = true;
        close();
        if (yes)
            confirmed();
        else
            cancelled();
    }

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    background: LuminousGlass {
        prominence: GlassProminence.standard
        cornerRadius: 20
    }

    contentItem: ColumnLayout {
        spacing: 14

        Text {
            objectName: "confirmTitle"
            Layout.fillWidth: true
            Layout.topMargin: 24
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            text: sheet.title
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: LuminousFonts.cardTitle
            color: "white"
        }

        Text {
            objectName: "confirmMessage"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            visible: sheet.message.length > 0
            text: sheet.message
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: LuminousFonts.body
            color: Qt.rgba(1, 1, 1, 0.85)
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            Layout.topMargin: 6
            spacing: 12

            Item { Layout.fillWidth: true }

            LuminousGlassButton {
                objectName: "confirmCancel"
                text: sheet.cancelLabel
                onClicked: sheet.answer(false)
            }

            LuminousPrimaryButton {
                objectName: "confirmYes"
                compact: true
                text: sheet.confirmLabel
                onClicked: sheet.answer(true)
            }
        }
    }
}
