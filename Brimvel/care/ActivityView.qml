import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brimvel

// The Activity room: the Mac health tile with its three parts, the bytes freed with
// Brimvel, the last care date and the history of completed runs. It only reads: the
// activity history and the window's home view model, through its ActivityViewModel.
Item {
    id: room

    required property ActivityViewModel model
    property bool scrolls: true

    objectName: "activityView"

    Component.onCompleted: model.refreshDisk()
    onVisibleChanged: if (visible) model.refreshDisk()

    component Tile: LuminousGlass {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 1
        prominence: GlassProminence.light
        cornerRadius: 20
        padding: 20
    }
    component TileLabel: Text {
        textFormat: Text.PlainText
        font: LuminousFonts.font(14, Font.Normal)
        color: Qt.rgba(1, 1, 1, 0.85)
        maximumLineCount: 1
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: Math.floor(14 * 0.8)
    }
    component TileValue: Text {
        textFormat: Text.PlainText
        font: LuminousFonts.font(26, Font.Bold)
        color: "white"
        maximumLineCount: 1
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 13
    }
    // One part of the health score: its label, value of maximum, and a filled track; a
    // note in place of the value (and an empty track) while the part cannot be told.
    component Bar: ColumnLayout {
        id: bar
        property string label
        property int value: 0
        property int maximum: 1
        property string note: ""
        readonly property string valueText: note.length > 0 ? note : value + "/" + maximum
        Layout.fillWidth: true
        spacing: 4
        Accessible.role: Accessible.StaticText
        Accessible.name: label + " " + valueText

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: bar.label
                textFormat: Text.PlainText
                font: LuminousFonts.caption
                color: Qt.rgba(1, 1, 1, 0.85)
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "barValue"
                text: bar.valueText
                textFormat: Text.PlainText
                font: LuminousFonts.caption
                color: Qt.rgba(1, 1, 1, 0.85)
            }
        }
        Rectangle {
            id: track
            Layout.fillWidth: true
            implicitHeight: 6
            radius: 3
            color: Qt.rgba(1, 1, 1, 0.15)
            Accessible.ignored: true
            Rectangle {
                objectName: "barFill"
                height: parent.height
                radius: 3
                width: bar.note.length > 0 ? 0
                                           : track.width * Math.min(1, Math.max(0, bar.value / Math.max(1, bar.maximum)))
                color: StatusRoom.graphTone
            }
        }
    }

    RoomScaffold {
        anchors.fill: parent
        title: qsTr("Activity")
        family: LuminousFamily.status
        object: LuminousAsset.calendar

        Flickable {
            id: scroller
            anchors.fill: parent
            contentWidth: width
            contentHeight: content.implicitHeight
            interactive: room.scrolls
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: LuminousScrollBar { id: scrollBar; scrolls: room.scrolls }

            ColumnLayout {
                id: content
                width: scroller.width - scrollBar.reserve
                spacing: 16

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16

                    Tile {
                        objectName: "healthTile"
                        ColumnLayout {
                            width: parent.width
                            spacing: 10
                            TileLabel { text: qsTr("Mac Health") }
                            RowLayout {
                                spacing: 12
                                LuminousStateDisc {
                                    objectName: "gradeDisc"
                                    visible: !room.model.isChecking && room.model.healthRead
                                    stateKind: room.model.gradeState
                                    size: 28
                                }
                                TileValue {
                                    objectName: "gradeText"
                                    text: room.model.isChecking ? qsTr("Checking…") : room.model.gradeText
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.topMargin: 4
                                spacing: 8
                                Bar { objectName: "diskBar"; label: qsTr("Disk"); value: room.model.diskPoints; maximum: 40 }
                                Bar { objectName: "junkBar"; label: qsTr("Junk"); value: room.model.junkPoints; maximum: 30 }
                                Bar {
                                    objectName: "careBar"
                                    label: qsTr("Last care")
                                    value: room.model.carePoints
                                    maximum: 30
                                    note: room.model.careNote
                                }
                            }
                        }
                    }
                    Tile {
                        objectName: "freedTile"
                        ColumnLayout {
                            width: parent.width
                            spacing: 10
                            TileLabel { text: qsTr("Freed with Brimvel") }
                            TileValue { objectName: "freedText"; Layout.fillWidth: true; text: room.model.freedText }
                            // What the runs moved to the Trash lies on the disk still: not in
                            // the figure, said beside it.
                            Text {
                                objectName: "trashedText"
                                Layout.fillWidth: true
                                visible: text.length > 0
                                text: LuminousStyle.wholeFigures(room.model.trashedText)
                                textFormat: Text.PlainText
                                font: LuminousFonts.caption
                                color: Qt.rgba(1, 1, 1, 0.85)
                                wrapMode: Text.WordWrap
                            }
                            // What the total adds up: the runs the history keeps.
                            Text {
                                objectName: "freedSources"
                                Layout.fillWidth: true
                                text: qsTr("By Smart Care, Clean, Clutter and Protection")
                                textFormat: Text.PlainText
                                font: LuminousFonts.caption
                                color: Qt.rgba(1, 1, 1, 0.85)
                                wrapMode: Text.WordWrap
                            }
                        }
                    }
                    Tile {
                        objectName: "lastCareTile"
                        ColumnLayout {
                            width: parent.width
                            spacing: 10
                            TileLabel { text: qsTr("Last care") }
                            TileValue { objectName: "lastCareText"; Layout.fillWidth: true; text: room.model.lastCareText }
                        }
                    }
                }

                LuminousGlass {
                    objectName: "historyCard"
                    Layout.fillWidth: true
                    prominence: GlassProminence.light
                    cornerRadius: 20
                    padding: 20

                    ColumnLayout {
                        width: parent.width
                        spacing: 10

                        Text {
                            text: qsTr("History")
                            textFormat: Text.PlainText
                            font: LuminousFonts.cardTitle
                            color: "white"
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }

                        Text {
                            objectName: "historyEmpty"
                            visible: room.model.historyEmpty
                            Layout.fillWidth: true
                            topPadding: 12
                            bottomPadding: 12
                            text: room.model.historyNote
                            textFormat: Text.PlainText
                            font: LuminousFonts.body
                            color: Qt.rgba(1, 1, 1, 0.85)
                            LuminousHairline { anchors.top: parent.top; width: parent.width }
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            visible: !room.model.historyEmpty

                            Repeater {
                                model: room.model.history

                                Item {
                                    id: row
                                    required property int position
                                    required property int asset
                                    required property string label
                                    required property string detail
                                    required property string freedText
                                    required property string dateText
                                    objectName: "historyRow"
                                    Layout.fillWidth: true
                                    implicitHeight: rowLayout.implicitHeight + 20
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: label + ", " + detail + ", " + freedText + ", " + dateText

                                    LuminousHairline { anchors.top: parent.top; width: parent.width }

                                    RowLayout {
                                        id: rowLayout
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: parent.width
                                        spacing: 16

                                        LuminousIcon { asset: row.asset; size: 40; Accessible.ignored: true }
                                        ColumnLayout {
                                            Layout.fillWidth: true
                                            spacing: 2
                                            Text {
                                                objectName: "rowLabel"
                                                Layout.fillWidth: true
                                                text: row.label
                                                textFormat: Text.PlainText
                                                font.family: LuminousFonts.body.family
                                                font.pixelSize: LuminousFonts.body.pixelSize
                                                font.weight: Font.DemiBold
                                                color: "white"
                                                maximumLineCount: 1
                                                elide: Text.ElideRight
                                            }
                                            Text {
                                                objectName: "rowDetail"
                                                Layout.fillWidth: true
                                                text: row.detail
                                                textFormat: Text.PlainText
                                                font: LuminousFonts.font(12, Font.Normal)
                                                color: Qt.rgba(1, 1, 1, 0.85)
                                                maximumLineCount: 1
                                                elide: Text.ElideRight
                                            }
                                        }
                                        Item { Layout.minimumWidth: 12; implicitWidth: 12 }
                                        ColumnLayout {
                                            spacing: 2
                                            Text {
                                                objectName: "rowFreed"
                                                Layout.alignment: Qt.AlignRight
                                                text: row.freedText
                                                textFormat: Text.PlainText
                                                font.family: LuminousFonts.body.family
                                                font.pixelSize: LuminousFonts.body.pixelSize
                                                font.weight: Font.DemiBold
                                                color: "white"
                                            }
                                            Text {
                                                objectName: "rowDate"
                                                Layout.alignment: Qt.AlignRight
                                                text: row.dateText
                                                textFormat: Text.PlainText
                                                font: LuminousFonts.font(12, Font.Normal)
                                                color: Qt.rgba(1, 1, 1, 0.85)
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
