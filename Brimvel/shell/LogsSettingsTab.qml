import QtQuick
import QtQuick.Templates as T
import Brimvel

// The Logs tab: how many days of logs to keep, the logs folder, and deleting every log.
SettingsPane {
    id: tab

    // The tab's LogsSettingsModel.
    required property var model

    objectName: "logsTab"
    scrolls: true

    SettingsCard {
        SettingsRow {
            objectName: "retentionRow"
            title: tab.model.retentionText
            controlNamesIt: true

            Row {
                spacing: 8
                Accessible.role: Accessible.SpinBox
                Accessible.name: tab.model.retentionText

                LuminousGlassButton {
                    objectName: "retentionDown"
                    compact: true
                    text: "−"
                    enabled: tab.model.retentionDays > tab.model.minimumDays
                    Accessible.name: qsTr("Fewer days")
                    onClicked: tab.model.retentionDays = tab.model.retentionDays - 1
                }
                LuminousGlassButton {
                    objectName: "retentionUp"
                    compact: true
                    text: "+"
                    enabled: tab.model.retentionDays < tab.model.maximumDays
                    Accessible.name: qsTr("More days")
                    onClicked: tab.model.retentionDays = tab.model.retentionDays + 1
                }
            }
        }

        Item {
            width: parent.width
            height: Math.max(openLink.implicitHeight, clearButton.implicitHeight) + 12

            LuminousLink {
                id: openLink
                objectName: "openLogsFolder"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Open Logs Folder")
                chevron: true
                onClicked: tab.model.openLogsFolder()
            }
            LuminousGlassButton {
                id: clearButton
                objectName: "clearAllLogs"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Clear All Logs")
                onClicked: tab.model.clearAllLogs()
            }
        }
    }
}
