import QtQuick
import QtQuick.Templates as T
import Brimvel

// The Settings window's content: four tabs, General, Protected Items, Logs and About,
// chosen in the bar along the top; each tab's page is built when it is shown.
Item {
    id: view

    property int currentTab: 0
    // Each page gets a model of its own each time it is built; these make them (with the
    // page as the model's parent).
    property var makeGeneralModel: page => generalModel.createObject(page)
    property var makeProtectedItemsModel: page => protectedItemsModel.createObject(page)
    property var makeLogsModel: page => logsModel.createObject(page)

    Component { id: generalModel; GeneralSettingsModel {} }
    Component { id: protectedItemsModel; ProtectedItemsModel {} }
    Component { id: logsModel; LogsSettingsModel {} }
    property string version: about.version

    readonly property var tabs: [
        { title: qsTr("General"), symbol: "gearshape" },
        { title: qsTr("Protected Items"), symbol: "shield" },
        { title: qsTr("Logs"), symbol: "doc.text" },
        { title: qsTr("About"), symbol: "info.circle" }
    ]
    readonly property real barHeight: 64
    readonly property Item page: pageLoader.item

    objectName: "settingsView"
    implicitWidth: 480
    implicitHeight: 360 + barHeight
    Luminous.family: LuminousFamily.status

    Keys.onPressed: event => {
        if ((event.modifiers & Qt.ControlModifier) && event.key >= Qt.Key_1 && event.key <= Qt.Key_4) {
            view.currentTab = event.key - Qt.Key_1
            event.accepted = true
        }
    }

    AboutInfo { id: about }

    Loader {
        id: pageLoader
        objectName: "settingsPage"
        anchors.fill: parent
        sourceComponent: [generalPage, protectedPage, logsPage, aboutPage][view.currentTab]
    }

    Component {
        id: generalPage
        GeneralSettingsTab { topInset: view.barHeight; model: view.makeGeneralModel(this) }
    }
    Component {
        id: protectedPage
        ProtectedItemsTab { topInset: view.barHeight; model: view.makeProtectedItemsModel(this) }
    }
    Component {
        id: logsPage
        LogsSettingsTab { topInset: view.barHeight; model: view.makeLogsModel(this) }
    }
    Component {
        id: aboutPage
        AboutTab { topInset: view.barHeight; version: view.version }
    }

    Row {
        id: bar
        objectName: "settingsTabBar"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        spacing: 4
        Accessible.role: Accessible.PageTabList
        Accessible.name: qsTr("Settings")

        Repeater {
            model: view.tabs

            T.AbstractButton {
                id: tabButton
                required property var modelData
                required property int index
                readonly property bool selected: view.currentTab === index

                objectName: "settingsTab" + index
                width: Math.max(72, label.implicitWidth + 20)
                height: view.barHeight - 16
                focusPolicy: Qt.TabFocus
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.title
                Accessible.checkable: true
                Accessible.checked: selected
                onClicked: view.currentTab = index

                background: Rectangle {
                    radius: 10
                    visible: tabButton.selected || tabButton.visualFocus
                    color: tabButton.selected ? LuminousStyle.endAt(LuminousFamily.status, 0.24) : "transparent"
                    border.width: 1
                    border.color: tabButton.selected ? LuminousStyle.endAt(LuminousFamily.status, 0.45)
                                                     : Qt.rgba(1, 1, 1, 0.6)
                }
                contentItem: Column {
                    topPadding: 5
                    spacing: 2
                    LuminousSymbol {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: tabButton.modelData.symbol
                        size: 15
                    }
                    Text {
                        id: label
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: tabButton.modelData.title
                        textFormat: Text.PlainText
                        font: LuminousFonts.font(11, tabButton.selected ? Font.DemiBold : Font.Normal)
                        color: "white"
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
