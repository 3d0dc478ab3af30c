import QtQuick
import Brimvel
import BrimvelGallery

// The confirmation sheet of the removals, open over a room on its backdrop and over a
// room on the window's light background behind the modal dimming.
Row {
    width: 1200
    height: 420
    Item {
        id: a
        width: 600; height: 420
        Luminous.family: LuminousFamily.cleanup
        LuminousScene { anchors.fill: parent; fixedPhase: 0.2 }
        LuminousConfirmation {
            parent: a; anchors.centerIn: a; modal: false; dim: false
            title: "Move 4 Safe items (82.9 MB) to Trash?"
            message: "What is already in the Trash (4.7 MB) will be deleted for good and cannot be put back."
            Component.onCompleted: open()
        }
    }
    Item {
        id: b
        width: 600; height: 420
        Luminous.family: LuminousFamily.speed
        Rectangle { anchors.fill: parent; color: Qt.rgba(0.965, 0.965, 0.97, 1) }
        // The dimming of the modal sheet, which the gallery draws itself.
        Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.4) }
        LuminousConfirmation {
            parent: b; anchors.centerIn: b; modal: false; dim: false
            title: "Confirm Purge"
            message: "This will move 3 artifacts totaling 75.5 MB to Trash."
            confirmLabel: "Purge"
            Component.onCompleted: open()
        }
    }
}
