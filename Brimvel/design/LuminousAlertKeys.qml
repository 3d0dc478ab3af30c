import QtQuick

// The keys that answer an alert with one button as its button does: Return and keypad
// Enter (the default button's keys) and Space (the focused button's). Put it inside that
// button: it takes the keyboard within the alert whenever it is shown, also when the
// button appears in an alert already open.
//
//   LuminousPrimaryButton { text: qsTr("OK"); onClicked: alert.close()
//       LuminousAlertKeys { onActivated: alert.close() } }
Item {
    id: keys

    signal activated()

    focus: true
    // Hidden with its button, it lets the keyboard go: no key reaches it, nor the hidden
    // button through it.
    enabled: visible
    Accessible.ignored: true

    onVisibleChanged: if (visible) forceActiveFocus()

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            if (!event.isAutoRepeat)
                keys.activated()
        }
    }
}
