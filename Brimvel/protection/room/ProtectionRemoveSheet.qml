import QtQuick
import QtQuick.Layouts
import Brimvel

// "Remove this item?": what removing the finding will do, the line it is about, and for
// a startup item whose program may go too, the box that moves the program to the Trash
// as well. Where this machine cannot do what the removal needs, the sheet says so instead
// and offers no Remove. The sheet answers through the view model and closes when the
// view model no longer asks (Escape and Cancel cancel).
ProtectionSheet {
    id: sheet

    required property ProtectionViewModelBase model
    // findingID, title, flaggedLine, bullets, note, canRemove, showsProgramCheckbox,
    // programChecked, programLine.
    readonly property var request: model.removeSheet
    readonly property bool asking: request.findingID !== undefined && request.findingID.length > 0
    readonly property bool canRemove: request.canRemove !== false
    property bool alsoTrashProgram: false
    // The box starts as the offer says once the offer is known; then it follows the user.
    property bool offerTaken: false
    // Set by Remove and Cancel, so that the closing that follows is not a second answer.
    property bool answered: false

    objectName: "removeSheet"
    width: Math.max(380, Math.min(480, parent ? parent.width - 48 : 480))

    onAboutToShow: {
        answered = false
        offerTaken = false
        takeOffer()
    }
    onRequestChanged: takeOffer()

    function takeOffer() {
        if (offerTaken || request.showsProgramCheckbox !== true)
            return
        offerTaken = true
        alsoTrashProgram = request.programChecked === true
    }
    onClosed: {
        if (!answered && asking)
            model.cancelRemove()
        answered = false
    }

    function remove() {
        if (!canRemove)
            return
        answered = true
        model.confirmRemove(request.showsProgramCheckbox === true && alsoTrashProgram)
    }
    function cancel() {
        answered = true
        model.cancelRemove()
    }

    body: ColumnLayout {
        spacing: 16
        Accessible.role: Accessible.Dialog
        Accessible.name: removeTitle.text

        Text {
            id: removeTitle
            objectName: "removeTitle"
            Layout.fillWidth: true
            text: sheet.request.title || qsTr("Remove this item?")
            textFormat: Text.PlainText
            font: LuminousFonts.font(20, Font.Bold)
            color: "white"
            wrapMode: Text.Wrap
        }

        Text {
            objectName: "removeNote"
            Layout.fillWidth: true
            visible: text.length > 0
            text: sheet.request.note || ""
            textFormat: Text.PlainText
            font: LuminousFonts.body
            color: Qt.rgba(1, 1, 1, 0.85)
            wrapMode: Text.Wrap
        }

        FlaggedLineText {
            Layout.fillWidth: true
            visible: text.length > 0
            text: sheet.request.flaggedLine || ""
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            visible: (sheet.request.bullets || []).length > 0
            Repeater {
                model: sheet.request.bullets || []
                Text {
                    required property string modelData
                    objectName: "removeBullet"
                    Layout.fillWidth: true
                    text: "\u2022 " + modelData
                    textFormat: Text.PlainText
                    font: LuminousFonts.body
                    color: Qt.rgba(1, 1, 1, 0.85)
                    wrapMode: Text.Wrap
                }
            }
        }

        LuminousCheckbox {
            objectName: "programCheckbox"
            Layout.fillWidth: true
            visible: sheet.request.showsProgramCheckbox === true
            text: sheet.request.programLine || ""
            checked: sheet.alsoTrashProgram
            onToggled: sheet.alsoTrashProgram = checked
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Item { Layout.fillWidth: true }
            LuminousGlassButton {
                objectName: "removeCancel"
                text: sheet.canRemove ? qsTr("Cancel") : qsTr("Close")
                onClicked: sheet.cancel()
                // With Close alone, Return, keypad Enter and Space press it; beside Remove
                // only the buttons answer.
                LuminousAlertKeys {
                    visible: !sheet.canRemove
                    onActivated: sheet.cancel()
                }
            }
            LuminousPrimaryButton {
                objectName: "removeConfirm"
                visible: sheet.canRemove
                text: qsTr("Remove")
                onClicked: sheet.remove()
            }
        }
    }
}
