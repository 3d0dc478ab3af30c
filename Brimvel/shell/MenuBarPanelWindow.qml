import QtQuick
import QtQuick.Window
import Brimvel

// The frameless window of the status-bar panel; it goes away when another window takes
// the focus. The live readings run only while the window is shown and active.
Window {
    id: window

    objectName: "menuBarPanelWindow"
    width: 380
    height: 600
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: LuminousStyle.deepColor(LuminousFamily.smartCare)
    title: qsTr("Brimvel")

    MenuBarLiveModel { id: live }

    onActiveChanged: {
        live.setOpen(active && visible)
        if (!active && visible)
            window.hide()
    }
    onVisibleChanged: if (!visible) live.stopPolling()

    MenuBarPanel {
        anchors.fill: parent
        appearsActive: window.active
        model: MenuBarPanelModel {}
        live: live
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
