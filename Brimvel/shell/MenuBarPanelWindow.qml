import QtQuick
import QtQuick.Window
import Brimvel

// The frameless window of the status-bar panel; it goes away when another window takes
// the focus.
Window {
    id: window

    objectName: "menuBarPanelWindow"
    width: 380
    height: 600
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: LuminousStyle.deepColor(LuminousFamily.smartCare)
    title: qsTr("Brimvel")

    onActiveChanged: if (!active && visible) window.hide()

    MenuBarPanel {
        anchors.fill: parent
        appearsActive: window.active
        model: MenuBarPanelModel {}
        onSettingsRequested: {
            window.hide()
            ShellWindows.openSettings()
        }
        onUpdatesRequested: ShellWindows.checkForUpdates()
        onSupportRequested: ShellWindows.contactSupport()
        onQuitRequested: ShellWindows.quit()
    }

    Shortcut {
        sequence: "Escape"
        onActivated: window.hide()
    }
}
