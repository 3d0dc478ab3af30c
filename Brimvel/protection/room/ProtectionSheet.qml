import QtQuick
import QtQuick.Templates as T
import Brimvel

// The frame every sheet of the Protection room wears: modal and centred in the window,
// which it dims, on the protection family's deep indigo, opaque. Escape closes it unless
// the sheet says otherwise. The content is made when the sheet opens and dropped when it
// closes, so a closed sheet costs nothing.
T.Popup {
    id: sheet

    // The sheet's own content.
    property Component body

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape
    padding: 24
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.4) }

    background: Rectangle {
        radius: 20
        color: Qt.rgba(0.112, 0.116, 0.345, 1)
        border.color: Qt.rgba(1, 1, 1, 0.2)
    }

    // The content has the keyboard within the sheet (an alert's keys, a focused button).
    contentItem: Loader {
        active: sheet.visible
        focus: true
        sourceComponent: sheet.body
        Luminous.family: LuminousFamily.protection
    }
}
