import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Brimvel

// The main window "main": the root view with the application's menus. Closing it ends
// its rooms; the next main window is built anew.
ApplicationWindow {
    id: window

    objectName: "main"
    title: qsTr("Brimvel")
    width: 1100
    height: 700
    minimumWidth: 980
    minimumHeight: 640
    color: LuminousAccessibility.darkMode ? Qt.rgba(0.118, 0.118, 0.125, 1) : Qt.rgba(0.965, 0.965, 0.97, 1)

    // One model per main window, new with each window (ShellWindows builds it).
    required property ContentViewModel model

    function bringForward() {
        if (window.visibility === Window.Minimized)
            window.showNormal()
        window.raise()
        window.requestActivate()
    }

    Connections {
        target: window.model
        function onRaiseRequested() { window.bringForward() }
    }

    // The Navigate menu's actions live in the window, so their keys work with the menu closed.
    Instantiator {
        id: navigateActions
        model: ShellWindows.navigateItems
        delegate: Action {
            required property var modelData
            text: modelData.title
            shortcut: modelData.shortcut
            onTriggered: ShellWindows.navigate(modelData.room)
        }
    }

    Action {
        id: settingsAction
        text: qsTr("Settings…")
        shortcut: StandardKey.Preferences
        onTriggered: ShellWindows.openSettings()
    }
    Action {
        id: settingsCommaAction
        shortcut: "Ctrl+,"
        onTriggered: ShellWindows.openSettings()
    }
    Action {
        id: quitAction
        text: qsTr("Quit Brimvel")
        shortcut: StandardKey.Quit
        onTriggered: ShellWindows.quit()
    }
    Action {
        id: updatesAction
        text: qsTr("Check for Updates…")
        enabled: ShellWindows.updater.canCheckForUpdates
        onTriggered: ShellWindows.checkForUpdates()
    }
    Action {
        id: supportAction
        text: qsTr("Contact Support…")
        onTriggered: ShellWindows.contactSupport()
    }

    menuBar: MenuBar {
        id: menus
        objectName: "menuBar"

        readonly property bool dark: LuminousAccessibility.darkMode || !window.model.classicShell

        background: Rectangle {
            implicitHeight: 28
            color: menus.dark ? LuminousStyle.ink : Qt.rgba(0.925, 0.925, 0.935, 1)
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: menus.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.1)
            }
        }

        delegate: MenuBarItem {
            id: menuBarItem
            leftPadding: 10
            rightPadding: 10
            contentItem: Text {
                text: menuBarItem.text
                textFormat: Text.PlainText
                font: LuminousFonts.body
                color: menus.dark ? "white" : "black"
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: 5
                color: menuBarItem.highlighted ? (menus.dark ? Qt.rgba(1, 1, 1, 0.14) : Qt.rgba(0, 0, 0, 0.1))
                                               : "transparent"
            }
        }

        LuminousMenu {
            objectName: "applicationMenu"
            title: qsTr("Brimvel")
            family: window.model.classicShell ? LuminousFamily.status : window.model.family
            ShellMenuItem { text: qsTr("About Brimvel"); onTriggered: ShellWindows.openSettings(3) }
            ShellMenuItem { objectName: "checkForUpdates"; action: updatesAction }
            MenuSeparator { contentItem: LuminousHairline {} }
            ShellMenuItem { action: settingsAction; shortcutText: "Ctrl+," }
            MenuSeparator { contentItem: LuminousHairline {} }
            ShellMenuItem { action: quitAction; shortcutText: "Ctrl+Q" }
        }

        LuminousMenu {
            id: navigateMenu
            objectName: "navigateMenu"
            title: qsTr("Navigate")
            family: window.model.classicShell ? LuminousFamily.status : window.model.family

            Instantiator {
                model: navigateActions.count
                delegate: ShellMenuItem {
                    required property int index
                    action: navigateActions.objectAt(index)
                }
                onObjectAdded: (index, object) => navigateMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => navigateMenu.removeItem(object)
            }
        }

        LuminousMenu {
            objectName: "helpMenu"
            title: qsTr("Help")
            family: window.model.classicShell ? LuminousFamily.status : window.model.family
            ShellMenuItem { objectName: "contactSupport"; action: supportAction }
        }
    }

    ContentView {
        id: content
        anchors.fill: parent
        model: window.model
        focus: true
        onSettingsRequested: ShellWindows.openSettings()
        onProtectedItemsRequested: ShellWindows.openSettings(1)
    }

    // While Brimvel saves what is not on disk yet before it quits (a few seconds at most,
    // whatever the disk does), the window says so and takes no input.
    Rectangle {
        objectName: "savingAtQuit"
        anchors.fill: parent
        visible: ShellWindows.savingAtQuit
        color: Qt.rgba(window.color.r, window.color.g, window.color.b, 0.92)

        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; hoverEnabled: true }

        Row {
            anchors.centerIn: parent
            spacing: 12

            LuminousSpinner {
                anchors.verticalCenter: parent.verticalCenter
                size: 18
                color: LuminousAccessibility.darkMode ? "white" : Qt.rgba(0.2, 0.2, 0.22, 1)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Saving your changes before Brimvel quits…")
                textFormat: Text.PlainText
                font: LuminousFonts.body
                color: LuminousAccessibility.darkMode ? "white" : Qt.rgba(0.1, 0.1, 0.12, 1)
            }
        }
    }
}
