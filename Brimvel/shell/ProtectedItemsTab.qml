import QtQuick
import QtQuick.Controls
import Qt.labs.platform as Platform
import Brimvel

// The Protected Items tab: the folders every cleaning and scanning feature leaves alone,
// with adding a folder and removing the selected one.
SettingsPane {
    id: tab

    // The tab's ProtectedItemsModel.
    required property var model

    objectName: "protectedItemsTab"
    scrolls: false

    component SymbolButton: LuminousGlassButton {
        id: button
        property string symbol
        contentItem: Row {
            spacing: 6
            LuminousSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: button.symbol
                size: 13
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                textFormat: Text.PlainText
                font: button.font
                color: "white"
            }
        }
    }

    // The desktop's folder chooser, or Qt's own where the desktop offers none.
    Platform.FolderDialog {
        id: chooser
        title: qsTr("Protect a Folder")
        acceptLabel: qsTr("Protect")
        folder: Platform.StandardPaths.writableLocation(Platform.StandardPaths.HomeLocation)
        onAccepted: tab.model.addFolder(folder)
    }

    Column {
        width: parent.width
        height: parent.height
        spacing: 12

        LuminousGlass {
            objectName: "protectedNote"
            width: parent.width
            prominence: GlassProminence.light
            cornerRadius: 12
            leftPadding: 16
            rightPadding: 16
            topPadding: 10
            bottomPadding: 10

            Column {
                width: parent.width
                spacing: 6

                Text {
                    width: parent.width
                    text: qsTr("Protected paths will never be cleaned or removed.")
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(12, Font.Normal)
                    color: "white"
                    wrapMode: Text.Wrap
                }
                // That the list is not known yet: the settings file has not been read.
                Text {
                    objectName: "protectedNotReadNote"
                    width: parent.width
                    visible: text.length > 0
                    text: tab.model.notReadNote
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(12, Font.DemiBold)
                    color: "white"
                    wrapMode: Text.Wrap
                }
                // What the settings file lists that is no path Brimvel can use.
                Text {
                    objectName: "protectedUnusableNote"
                    width: parent.width
                    visible: text.length > 0
                    text: tab.model.unusableNote
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(12, Font.Normal)
                    color: "white"
                    wrapMode: Text.Wrap
                }
            }
        }

        LuminousGlass {
            id: listCard
            objectName: "protectedListCard"
            width: parent.width
            height: Math.max(140, parent.height - y - buttons.height - 12)
            prominence: GlassProminence.light
            cornerRadius: 12
            padding: 6

            ListView {
                id: list
                objectName: "protectedList"
                width: listCard.availableWidth
                height: listCard.availableHeight
                clip: true
                model: tab.model.paths
                currentIndex: tab.model.paths.indexOf(tab.model.selection)
                boundsBehavior: Flickable.StopAtBounds
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Protected paths")
                ScrollBar.vertical: LuminousScrollBar { id: pathsBar }

                delegate: Item {
                    id: pathRow
                    required property string modelData
                    required property int index
                    readonly property bool selected: tab.model.selection === modelData
                    width: list.width - pathsBar.reserve
                    height: 30
                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelData
                    Accessible.selected: selected

                    Rectangle {
                        anchors.fill: parent
                        radius: 6
                        visible: pathRow.selected
                        color: LuminousStyle.endAt(Luminous.family, 0.35)
                    }
                    Row {
                        x: 8
                        width: parent.width - 16
                        height: parent.height
                        spacing: 8
                        LuminousSymbol {
                            objectName: "protectedKind"
                            anchors.verticalCenter: parent.verticalCenter
                            // A file set by hand in the settings file is no folder.
                            name: tab.model.filePaths.indexOf(pathRow.modelData) >= 0 ? "doc.fill" : "folder.fill"
                            size: 13
                        }
                        Text {
                            objectName: "protectedPath"
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 28
                            text: pathRow.modelData
                            textFormat: Text.PlainText
                            font: LuminousFonts.body
                            color: "white"
                            elide: Text.ElideMiddle
                            maximumLineCount: 1
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: tab.model.selection = pathRow.modelData
                    }
                }
            }
        }

        Row {
            id: buttons
            spacing: 8

            SymbolButton {
                objectName: "addProtectedButton"
                text: qsTr("Add")
                symbol: "plus"
                onClicked: chooser.open()
            }
            SymbolButton {
                objectName: "removeProtectedButton"
                text: qsTr("Remove")
                symbol: "minus"
                enabled: tab.model.canRemove
                onClicked: tab.model.removeSelected()
            }
        }
    }
}
