import QtQuick
import Brimvel

// The General tab: application-wide switches, the care reminder's interval, the
// notices about notification permission, instant terminal history and opening at
// login, whether Full Disk Access is granted, whether this copy runs administrator steps,
// and how to choose the classic shell.
SettingsPane {
    id: tab

    // The tab's GeneralSettingsModel.
    required property var model
    readonly property var settings: model.settings

    objectName: "generalTab"
    scrolls: true

    Component.onCompleted: model.shown()

    SettingsCard {
        objectName: "generalCard"

        Column {
            objectName: "appearanceBlock"
            visible: tab.model.showsAppearance
            width: parent.width
            spacing: 8
            topPadding: 8
            bottomPadding: 8

            Text {
                text: qsTr("Appearance")
                textFormat: Text.PlainText
                font: LuminousFonts.caption
                color: Qt.rgba(1, 1, 1, 0.85)
                Accessible.ignored: true
            }
            LuminousSegmentedPicker {
                title: qsTr("Appearance")
                options: [0, 1, 2]
                label: option => [qsTr("System"), qsTr("Light"), qsTr("Dark")][option]
                selection: tab.model.appearance
                onActivated: value => tab.model.appearance = value
            }
        }

        SettingsToggle {
            objectName: "automaticUpdatesToggle"
            title: qsTr("Check for updates automatically")
            isOn: tab.model.updater.automaticallyChecksForUpdates
            onToggled: on => tab.model.updater.automaticallyChecksForUpdates = on
        }

        SettingsToggle {
            objectName: "emptyTrashToggle"
            title: qsTr("Empty Trash after cleaning")
            isOn: tab.settings.emptyTrashAfterClean
            onToggled: on => tab.settings.emptyTrashAfterClean = on
        }

        SettingsToggle {
            objectName: "remindersToggle"
            title: qsTr("Remind me to clean up")
            isOn: tab.settings.careRemindersEnabled
            onToggled: on => tab.settings.careRemindersEnabled = on
        }

        SettingsRow {
            title: qsTr("Remind me every")
            controlNamesIt: true
            LuminousFilterMenu {
                title: qsTr("Remind me every")
                label: tab.model.reminderDaysText
                selection: tab.model.reminderDays
                options: [{ text: qsTr("7 days"), value: 7 }, { text: qsTr("14 days"), value: 14 },
                          { text: qsTr("30 days"), value: 30 }]
                onActivated: value => tab.model.reminderDays = value
            }
        }

        SettingsRow {
            objectName: "remindersNotificationsOff"
            visible: tab.model.showsReminderNotificationsOff
            height: visible ? implicitHeight : 0
            title: qsTr("Notifications are off")
            LuminousLink {
                text: qsTr("Open System Settings")
                chevron: true
                onClicked: tab.model.openNotificationSettings()
            }
        }

        SettingsToggle {
            objectName: "watchToggle"
            title: qsTr("Watch for threats in the background")
            isOn: tab.settings.watchForThreats
            onToggled: on => tab.settings.watchForThreats = on
        }

        SettingsRow {
            objectName: "watchNotificationsOff"
            visible: tab.model.showsWatchNotificationsOff
            height: visible ? implicitHeight : 0
            title: qsTr("Notifications are off")
            LuminousLink {
                text: qsTr("Open System Settings")
                chevron: true
                onClicked: tab.model.openNotificationSettings()
            }
        }

        SettingsRow {
            objectName: "instantHistoryRow"
            visible: tab.model.instantHistoryOff
            height: visible ? implicitHeight : 0
            title: qsTr("Instant terminal history")
            LuminousGlassButton {
                text: qsTr("Turn On")
                onClicked: tab.model.turnOnInstantHistory()
            }
        }

        Item {
            objectName: "instantHistoryError"
            visible: tab.model.instantHistoryError.length > 0
            width: parent.width
            height: visible ? instantNote.implicitHeight + 12 : 0
            LuminousNote {
                id: instantNote
                y: 6
                width: parent.width
                stateKind: LuminousStateKind.danger
                text: tab.model.instantHistoryError
            }
        }

        SettingsToggle {
            objectName: "openAtLoginToggle"
            title: qsTr("Open at login")
            isOn: tab.settings.openAtLogin
            onToggled: on => tab.settings.openAtLogin = on
        }

        SettingsToggle {
            objectName: "shareAnalyticsToggle"
            title: qsTr("Share usage statistics")
            isOn: tab.settings.shareAnalytics
            onToggled: on => tab.settings.shareAnalytics = on
        }

        Item {
            objectName: "loginItemError"
            visible: tab.settings.loginItemError.length > 0
            width: parent.width
            height: visible ? loginNote.implicitHeight + 12 : 0
            LuminousNote {
                id: loginNote
                y: 6
                width: parent.width
                stateKind: LuminousStateKind.danger
                text: tab.settings.loginItemError
            }
        }

        SettingsRow {
            objectName: "loginItemApproval"
            visible: tab.settings.loginItemNeedsApproval
            height: visible ? implicitHeight : 0
            title: qsTr("Allow Brimvel in System Settings → General → Login Items")
            LuminousLink {
                text: qsTr("Login Items")
                chevron: true
                target: ""
                Accessible.name: LuminousStyle.linkLabel(qsTr("Open"), qsTr("Login Items"))
                onClicked: tab.model.openLoginItems()
            }
        }

        SettingsRow {
            objectName: "fullDiskAccessRow"
            title: qsTr("Full Disk Access")
            Accessible.role: Accessible.StaticText
            Accessible.name: title + ", " + tab.model.fullDiskAccessText
            Text {
                objectName: "fullDiskAccessStatus"
                text: tab.model.fullDiskAccessText
                textFormat: Text.PlainText
                font: LuminousFonts.body
                color: Qt.rgba(1, 1, 1, 0.85)
            }
        }

        Item {
            width: parent.width
            height: fdaLink.implicitHeight + 12
            LuminousLink {
                id: fdaLink
                objectName: "fullDiskAccessLink"
                y: 6
                text: qsTr("Open System Settings")
                chevron: true
                onClicked: tab.model.openFullDiskAccess()
            }
        }

        Text {
            objectName: "administratorStepsNote"
            width: parent.width
            visible: text.length > 0
            topPadding: 10
            bottomPadding: 10
            text: tab.model.administratorStepsText
            textFormat: Text.PlainText
            font: LuminousFonts.font(12, Font.Normal)
            color: Qt.rgba(1, 1, 1, 0.85)
            wrapMode: Text.Wrap
        }

        Text {
            objectName: "classicShellNote"
            width: parent.width
            topPadding: 10
            bottomPadding: 10
            text: tab.model.classicShellText
            textFormat: Text.PlainText
            font: LuminousFonts.font(12, Font.Normal)
            color: Qt.rgba(1, 1, 1, 0.85)
            wrapMode: Text.Wrap
        }
    }
}
