import QtQuick
import Brimvel

// "Remove…" of a finding: the family-filled button for the room's primary finding, the
// glass one for every other. The look is all that differs: both write "Remove…" in the
// glass button's font, so the buttons of one list are all of one size.
Item {
    id: button

    property bool isPrimary: false
    signal clicked()

    objectName: "removeButton"
    implicitWidth: isPrimary ? primary.implicitWidth : glass.implicitWidth
    implicitHeight: isPrimary ? primary.implicitHeight : glass.implicitHeight
    Accessible.ignored: true

    LuminousPrimaryButton {
        id: primary
        objectName: "primaryRemove"
        visible: button.isPrimary
        enabled: button.enabled
        font: glass.font
        text: qsTr("Remove\u2026")
        onClicked: button.clicked()
    }

    LuminousGlassButton {
        id: glass
        objectName: "glassRemove"
        visible: !button.isPrimary
        enabled: button.enabled
        text: qsTr("Remove\u2026")
        onClicked: button.clicked()
    }
}
