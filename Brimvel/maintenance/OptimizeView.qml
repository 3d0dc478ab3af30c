import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brimvel

// The Optimize room: the maintenance catalogue with a check box per operation, the run
// log while it holds lines, and a bar with the count, the run's status, a selection menu
// and Run. Everything comes from the window's OptimizeViewModel.
Item {
    id: room

    required property OptimizeViewModel viewModel
    // Lists in scroll views (true), or drawn in the space given and clipped (false).
    property bool scrolls: true

    readonly property var optimizeState: viewModel.state
    readonly property bool running: optimizeState.isRunning
    readonly property int selectedCount: viewModel.selectedCount

    objectName: "optimizeView"

    component LogLine: TextEdit {
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        font.family: "monospace"
        font.pixelSize: 11
        color: Qt.rgba(1, 1, 1, 0.85)
        selectionColor: Qt.rgba(1, 1, 1, 0.3)
        selectedTextColor: "white"
    }

    // The log in a scroll view that follows the newest line.
    Component {
        id: scrollingLog

        ListView {
            id: logList
            objectName: "logLines"
            clip: true
            spacing: 2
            model: room.optimizeState.logOutput
            ScrollBar.vertical: LuminousScrollBar { id: logBar }
            // Follows each new line, but not when the room is first shown.
            property bool shown: false
            Component.onCompleted: shown = true
            onCountChanged: if (shown && count > 0) Qt.callLater(() => logList.positionViewAtEnd())

            delegate: LogLine {
                required property string modelData
                width: logList.width - logBar.reserve
                text: modelData
            }
        }
    }

    // The log laid over its panel: the newest lines stay in view, the oldest fall off the top.
    Component {
        id: clippedLog

        Item {
            objectName: "logLines"
            clip: true

            Column {
                anchors.bottom: parent.bottom
                width: parent.width
                spacing: 2

                Repeater {
                    model: room.optimizeState.logOutput
                    LogLine {
                        required property string modelData
                        width: parent.width
                        text: modelData
                    }
                }
            }
        }
    }

    RoomScaffold {
        anchors.fill: parent
        title: qsTr("Optimize")
        subtitle: qsTr("System maintenance & optimization tasks")
        family: LuminousFamily.speed
        object: LuminousAsset.gauge

        ColumnLayout {
            anchors.fill: parent
            spacing: 16

            // A copy of Brimvel that runs no administrator steps says so above the tasks
            // that need them, and how to install one that does.
            LuminousNote {
                objectName: "administratorStepsNote"
                Layout.fillWidth: true
                visible: text.length > 0
                text: room.viewModel.administratorStepsNote
                stateKind: LuminousStateKind.attention
            }

            // The list keeps room for two whole rows; in a short window the log (at most 140
            // points) gives up height for them first.
            LuminousGlass {
                objectName: "operationList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                readonly property real rowHeight: operationRows.count > 0 && operationRows.itemAt(0)
                                                  ? operationRows.itemAt(0).implicitHeight : 56
                Layout.minimumHeight: topPadding + bottomPadding + 2 * rowHeight
                Layout.preferredHeight: Layout.minimumHeight
                prominence: GlassProminence.light
                cornerRadius: 20
                leftPadding: 20
                rightPadding: 20
                topPadding: 6
                bottomPadding: 6

                ScrollView {
                    id: operationScroller
                    width: parent.width
                    height: parent.height
                    clip: true
                    contentWidth: availableWidth
                    ScrollBar.vertical: LuminousScrollBar {
                        id: operationBar
                        parent: operationScroller
                        x: operationScroller.width - width
                        height: operationScroller.height
                        scrolls: room.scrolls
                    }

                    Column {
                        width: operationScroller.availableWidth - operationBar.reserve

                        Repeater {
                            id: operationRows
                            model: room.viewModel.rows

                            OptimizeOperationRow {
                                width: parent.width
                                enabled: !room.running
                                lockText: room.viewModel.lockText
                                onToggled: room.viewModel.toggleOperation(operationID)
                            }
                        }
                    }
                }
            }

            LuminousGlass {
                objectName: "logPanel"
                Layout.fillWidth: true
                Layout.preferredHeight: 140
                Layout.minimumHeight: 76
                visible: room.optimizeState.logOutput.length > 0
                prominence: GlassProminence.light
                cornerRadius: 20
                leftPadding: 20
                rightPadding: 20
                topPadding: 10
                bottomPadding: 10

                ColumnLayout {
                    width: parent.width
                    height: parent.height
                    spacing: 4

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 28
                        Text {
                            text: qsTr("Log")
                            textFormat: Text.PlainText
                            font: LuminousFonts.font(12, Font.DemiBold)
                            color: "white"
                        }
                        Item { Layout.fillWidth: true }
                        AbstractButton {
                            objectName: "clearLogButton"
                            implicitWidth: 44
                            implicitHeight: 44
                            enabled: !room.running
                            opacity: enabled ? 1 : 0.4
                            Accessible.name: qsTr("Clear log")
                            onClicked: room.viewModel.reset()
                            contentItem: LuminousSymbol {
                                name: "xmark.circle.fill"
                                size: 15
                                color: Qt.rgba(1, 1, 1, 0.85)
                            }
                            background: Item {}
                        }
                    }

                    Loader {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        sourceComponent: room.scrolls ? scrollingLog : clippedLog
                    }
                }
            }

            LuminousGlass {
                objectName: "bottomBar"
                Layout.fillWidth: true
                prominence: GlassProminence.light
                cornerRadius: 20
                leftPadding: 24
                rightPadding: 12
                topPadding: 12
                bottomPadding: 12

                RowLayout {
                    width: parent.width
                    spacing: 16

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4

                        Text {
                            objectName: "selectedCount"
                            Layout.fillWidth: true
                            text: room.viewModel.selectedCountText
                            textFormat: Text.PlainText
                            font: LuminousFonts.font(17, Font.Bold)
                            color: "white"
                            maximumLineCount: 1
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 12
                        }

                        RowLayout {
                            id: runningLine
                            objectName: "runningLine"
                            visible: room.running && room.optimizeState.currentOperation.length > 0
                            spacing: 8
                            LuminousSpinner { size: 12 }
                            Text {
                                objectName: "runningText"
                                Layout.fillWidth: true
                                text: qsTr("Running: %1").arg(room.optimizeState.currentOperation)
                                textFormat: Text.PlainText
                                font: LuminousFonts.font(12, Font.Normal)
                                color: Qt.rgba(1, 1, 1, 0.85)
                                maximumLineCount: 1
                                elide: Text.ElideMiddle
                            }
                        }

                        RowLayout {
                            objectName: "outcomeLine"
                            visible: !runningLine.visible && room.viewModel.outcome >= 0
                            spacing: 8
                            LuminousStateDisc {
                                stateKind: Math.max(0, room.viewModel.outcome)
                                size: 18
                            }
                            Text {
                                objectName: "outcomeText"
                                text: room.viewModel.outcome === LuminousStateKind.good
                                      ? qsTr("Operations complete") : qsTr("Operations complete \u00b7 some failed")
                                textFormat: Text.PlainText
                                font: LuminousFonts.font(12, Font.Medium)
                                color: LuminousStyle.textTint(room.viewModel.outcome === LuminousStateKind.good
                                                              ? LuminousTextTint.mint : LuminousTextTint.amber)
                                maximumLineCount: 1
                            }
                        }

                        RowLayout {
                            objectName: "adminNote"
                            // No password is asked where no administrator step runs.
                            visible: room.viewModel.needsAdministrator
                                     && room.viewModel.administratorStepsNote.length === 0
                            spacing: 6
                            LuminousSymbol {
                                name: "touchid"
                                size: 12
                                color: Qt.rgba(1, 1, 1, 0.85)
                            }
                            Text {
                                text: qsTr("Touch ID or password will be required")
                                textFormat: Text.PlainText
                                font: LuminousFonts.font(12, Font.Normal)
                                color: Qt.rgba(1, 1, 1, 0.85)
                                maximumLineCount: 1
                            }
                        }
                    }

                    Item { Layout.preferredWidth: 8 }

                    LuminousGlassButton {
                        id: selectionButton
                        objectName: "selectionMenuButton"
                        text: qsTr("Selection")
                        contentItem: LuminousSymbol {
                            name: "ellipsis"
                            size: 15
                        }
                        enabled: !room.running
                        Accessible.name: qsTr("Selection")
                        onClicked: selectionMenu.visible ? selectionMenu.close()
                                                          : selectionMenu.popup(selectionButton, 0, selectionButton.height + 4)

                        LuminousMenu {
                            id: selectionMenu
                            objectName: "selectionMenu"
                            LuminousMenuItem {
                                objectName: "selectAllItem"
                                text: qsTr("Select All")
                                onTriggered: room.viewModel.selectAll()
                            }
                            LuminousMenuItem {
                                objectName: "deselectAllItem"
                                text: qsTr("Deselect All")
                                onTriggered: room.viewModel.deselectAll()
                            }
                            MenuSeparator {
                                contentItem: LuminousHairline {}
                            }
                            LuminousMenuItem {
                                objectName: "resetItem"
                                text: qsTr("Reset")
                                onTriggered: room.viewModel.reset()
                            }
                        }
                    }

                    LuminousPrimaryButton {
                        id: runButton
                        objectName: "runButton"
                        text: room.running ? qsTr("Running...") : qsTr("Run Selected")
                        enabled: room.selectedCount > 0 && !room.running
                        onClicked: room.viewModel.runSelected()
                        contentItem: Item {
                            implicitWidth: runLabel.implicitWidth
                            implicitHeight: runLabel.implicitHeight
                            Row {
                                id: runLabel
                                anchors.centerIn: parent
                                spacing: 8
                                LuminousSpinner {
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: room.running
                                    size: 14
                                }
                                LuminousSymbol {
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: !room.running
                                    name: "play.fill"
                                    size: 15
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: runButton.text
                                    textFormat: Text.PlainText
                                    font: runButton.font
                                    color: "white"
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
