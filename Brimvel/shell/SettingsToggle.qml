import QtQuick
import Brimvel

// A Settings row whose control is a switch with the row's title as its name.
SettingsRow {
    id: toggle

    property bool isOn: false
    signal toggled(bool on)

    controlNamesIt: true

    LuminousSwitch {
        objectName: "settingsSwitch"
        text: toggle.title
        checked: toggle.isOn
        onToggled: {
            toggle.toggled(checked)
            // The setting answers; the switch shows it again.
            checked = Qt.binding(() => toggle.isOn)
        }
    }
}
