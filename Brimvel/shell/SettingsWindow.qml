import QtQuick
import QtQuick.Window
import Brimvel

// The Settings window.
Window {
    id: window

    property alias currentTab: settings.currentTab

    objectName: "settings"
    title: qsTr("Brimvel Settings")
    width: settings.implicitWidth
    height: settings.implicitHeight
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    color: LuminousStyle.deepColor(LuminousFamily.status)

    SettingsView {
        id: settings
        anchors.fill: parent
        focus: true
    }

    Shortcut {
        sequences: [StandardKey.Close, "Ctrl+W", "Escape"]
        onActivated: window.close()
    }
    // Quitting works from every window of the application, as the main window's menu says.
    Shortcut {
        objectName: "quitShortcut"
        sequence: StandardKey.Quit
        onActivated: ShellWindows.quit()
    }
}
