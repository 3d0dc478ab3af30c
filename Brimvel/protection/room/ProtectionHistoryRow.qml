import QtQuick
import QtQuick.Layouts
import Brimvel

// One command that ran on this Mac (a running process or a line of the shell history):
// the command with its hosts marked, when and where it ran, the rules, the startup items
// it may have installed, Stop while it runs, "What to do…" and the "…" menu with
// "Dismiss" and "Trust <host>".
ProtectionRowFrame {
    id: row

    required property ProtectionViewModelBase roomModel
    required property int icon
    required property string command
    required property string commandMarkup
    required property string detail
    required property var rules
    required property var related
    required property string stopError
    required property bool showsStop
    required property bool stopping
    required property string stopHint
    required property string trustableHost
    required property string menuName

    // "Review" of a "Possibly installed" line: scroll the room to that finding.
    signal reviewRequested(string findingID)

    RowLayout {
        width: row.width
        spacing: 14

        LuminousIcon {
            Layout.alignment: Qt.AlignTop
            asset: row.icon
            size: 40
        }

        ColumnLayout {
            id: column
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 6

            Text {
                objectName: "commandText"
                Layout.fillWidth: true
                visible: row.command.length > 0
                // Every character of the command is escaped by the view model; only the
                // hosts of web addresses are marked.
                text: row.commandMarkup
                textFormat: Text.StyledText
                font.family: "monospace"
                font.pixelSize: 14
                font.weight: Font.Medium
                color: "white"
                maximumLineCount: 1
                elide: Text.ElideMiddle
                LuminousHover { id: commandHover }
                LuminousToolTip { hover: commandHover; text: row.command; visible: commandHover.hovered }
            }
            Text {
                objectName: "detailText"
                Layout.fillWidth: true
                visible: row.detail.length > 0
                text: row.detail
                textFormat: Text.PlainText
                font: LuminousFonts.font(12, Font.Normal)
                color: Qt.rgba(1, 1, 1, 0.85)
                maximumLineCount: 1
                elide: Text.ElideMiddle
            }

            ProtectionRuleList {
                Layout.fillWidth: true
                rules: row.rules
            }

            Repeater {
                model: row.related
                RowLayout {
                    id: relatedLine
                    required property var modelData
                    objectName: "relatedLine:" + modelData.findingID
                    Layout.fillWidth: true
                    spacing: 8
                    LuminousNote {
                        Layout.maximumWidth: Math.max(0, relatedLine.width - reviewLink.implicitWidth - 8)
                        text: relatedLine.modelData.note
                        stateKind: LuminousStateKind.attention
                    }
                    LuminousLink {
                        id: reviewLink
                        objectName: "reviewLink"
                        Layout.alignment: Qt.AlignTop
                        text: qsTr("Review")
                        chevron: true
                        target: relatedLine.modelData.title
                        onClicked: row.reviewRequested(relatedLine.modelData.findingID)
                    }
                    Item { Layout.fillWidth: true }
                }
            }

            LuminousNote {
                objectName: "stopError"
                Layout.fillWidth: true
                visible: row.stopError.length > 0
                text: row.stopError
                stateKind: LuminousStateKind.attention
            }

            GridLayout {
                id: actions
                objectName: "actionRow"
                // Stop and its hint take a line of their own when all does not fit.
                readonly property bool narrow: row.showsStop
                    && stopPart.implicitWidth + links.implicitWidth + 12 > column.width
                Layout.topMargin: 4
                Layout.fillWidth: true
                columns: narrow ? 1 : 3
                columnSpacing: 12
                rowSpacing: 10

                RowLayout {
                    id: stopPart
                    objectName: "stopPart"
                    visible: row.showsStop
                    spacing: 12
                    // On a line of its own it takes the grid's width, where its hint
                    // wraps. (No width bound to the column here: a child's size bound to
                    // its layout's own made the layout stop following its lines, and the
                    // buttons below reached over the reason above.)
                    Layout.fillWidth: actions.narrow
                    LuminousGlassButton {
                        id: stopButton
                        objectName: "stopButton"
                        text: qsTr("Stop")
                        enabled: !row.stopping
                        onClicked: row.roomModel.stop(row.findingID)
                        Accessible.name: row.stopping ? qsTr("Stopping") : text
                        contentItem: Item {
                            implicitWidth: row.stopping ? 16 : stopLabel.implicitWidth
                            implicitHeight: stopLabel.implicitHeight
                            Text {
                                id: stopLabel
                                anchors.centerIn: parent
                                visible: !row.stopping
                                text: stopButton.text
                                textFormat: Text.PlainText
                                font: stopButton.font
                                color: "white"
                            }
                            LuminousSpinner {
                                objectName: "stoppingSpinner"
                                anchors.centerIn: parent
                                visible: row.stopping
                                size: 16
                            }
                        }
                    }
                    Text {
                        objectName: "stopHint"
                        Layout.fillWidth: true
                        visible: row.stopHint.length > 0
                        text: row.stopHint
                        textFormat: Text.PlainText
                        font: LuminousFonts.font(12, Font.Normal)
                        color: Qt.rgba(1, 1, 1, 0.85)
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }

                RowLayout {
                    id: links
                    spacing: 12
                    Layout.alignment: Qt.AlignLeft

                    Row {
                        spacing: 6
                        LuminousIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            asset: LuminousAsset.iconBulb
                            size: 24
                            TapHandler { onTapped: whatToDo.open() }
                        }
                        LuminousLink {
                            objectName: "whatToDoLink"
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("What to do\u2026")
                            onClicked: whatToDo.open()
                        }
                    }

                    LuminousMoreMenu {
                        objectName: "rowMenu"
                        name: row.menuName
                        LuminousMenuItem {
                            objectName: "dismissItem"
                            text: qsTr("Dismiss")
                            onTriggered: row.roomModel.trust(row.findingID)
                        }
                        LuminousMenuItem {
                            objectName: "trustHostItem"
                            visible: row.trustableHost.length > 0
                            height: visible ? implicitHeight : 0
                            text: qsTr("Trust %1").arg(row.trustableHost)
                            onTriggered: row.roomModel.trustHost(row.trustableHost)
                        }
                    }
                }

                // Keeps the wide arrangement at the leading edge.
                Item {
                    visible: !actions.narrow
                    Layout.fillWidth: true
                }
            }
        }
    }

    ProtectionWhatToDoSheet {
        id: whatToDo
        model: row.roomModel
    }
}
