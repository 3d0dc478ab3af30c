import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brimvel

// The question that stands between a removal button and the removal: a modal glass sheet
// over the room with a title, an optional sentence, "Cancel" and the button that goes
// ahead. Escape, a click outside and Cancel cancel; whichever way it closes, it answers
// once. The action is announced before the sheet closes, so whoever listens to the
// closing may forget what the question was about.
//
//   LuminousConfirmation { id: confirmation; title: qsTr("Confirm Purge")
//       message: …; confirmLabel: qsTr("Purge"); onConfirmed: model.startPurge() }
//
// While removals are held (`holdSentence`, the sentence the room says of a held removal,
// RemovalHold), it asks nothing: it says that nothing can be removed yet and why, as the
// hold stands (what lifts it: the settings read, a change saved, the notice dismissed),
// and offers the protected items in Settings instead of the action
// (protectedItemsRequested); it never answers confirmed() then.
T.Popup {
    id: sheet

    property string title
    property string message
    property string confirmLabel: qsTr("Yes")
    property string cancelLabel: qsTr("Cancel")
    // An explicit family; -1 takes the one in force where the sheet is declared.
    property int family: -1
    // While removals are held, the sentence of a held removal; "" while they may run.
    property string holdSentence
    // Removals are held: the sheet says so and why, and offers the protected items.
    readonly property bool held: holdSentence.length > 0

    readonly property int effectiveFamily: family >= 0 ? family : Luminous.family

    signal confirmed()
    signal cancelled()
    signal protectedItemsRequested()

    readonly property string heldTitle: qsTr("Nothing can be removed yet")
    readonly property string heldMessage: LuminousStyle.holdReason(holdSentence)

    // Set by the action, so that the closing that follows is not taken for a cancel.
    property bool answered: false

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    padding: 24
    width: Math.min(440, parent ? parent.width - 48 : 440)
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    onAboutToShow: answered = false
    onClosed: {
        if (!answered)
            cancelled()
        answered = false
    }

    function confirm() {
        if (held)
            return
        answered = true
        confirmed()
        close()
    }

    // Held: the protected items are asked for; the removal is cancelled.
    function showProtectedItems() {
        close()
        protectedItemsRequested()
    }

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.4) }

    // The sheet's parts are made afresh each time it opens: the popup takes its items out
    // of the window when it closes, and a Shape (the glass rims, the button's fill) put back
    // into a window can be handed its old scene-graph node's address and crash Qt 6.4's
    // scene graph on the software path.
    background: Loader {
        active: sheet.visible
        sourceComponent: LuminousGlass {
            objectName: "confirmationSheet"
            prominence: GlassProminence.standard
            cornerRadius: 20
            family: sheet.effectiveFamily
            floating: true
        }
    }

    contentItem: Loader {
        active: sheet.visible
        sourceComponent: ColumnLayout {
            spacing: 12
            Luminous.family: sheet.effectiveFamily
            Accessible.role: Accessible.Dialog
            Accessible.name: sheet.held ? sheet.heldTitle : sheet.title

            Text {
                objectName: "confirmationTitle"
                Layout.fillWidth: true
                text: sheet.held ? sheet.heldTitle : LuminousStyle.wholeFigures(sheet.title)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: LuminousFonts.cardTitle
                color: "white"
            }

            Text {
                objectName: "confirmationMessage"
                Layout.fillWidth: true
                visible: sheet.held || sheet.message.length > 0
                text: sheet.held ? sheet.heldMessage : LuminousStyle.wholeFigures(sheet.message)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: LuminousFonts.body
                color: Qt.rgba(1, 1, 1, 0.85)
            }

            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 8
                spacing: 10

                LuminousGlassButton {
                    objectName: "confirmationCancel"
                    compact: true
                    text: sheet.cancelLabel
                    onClicked: sheet.close()
                }

                LuminousPrimaryButton {
                    objectName: "confirmationAction"
                    compact: true
                    text: sheet.held ? qsTr("Protected Items…") : sheet.confirmLabel
                    onClicked: sheet.held ? sheet.showProtectedItems() : sheet.confirm()
                }
            }
        }
    }
}
