import QtQuick
import QtQuick.Layouts
import Brimvel

// The Clean room of the classic shell: every junk category scanned file by file, ticked
// as a whole, and the ticked ones moved to the Trash after a confirmation. Nothing is
// scanned until the user asks.
Item {
    id: room

    property CleanViewModel model: CleanViewModel {}
    // The window draws the room's backdrop already; else the room draws its own.
    property bool onBackdrop: false

    LuminousScene {
        anchors.fill: parent
        visible: !room.onBackdrop
        family: LuminousFamily.cleanup
    }

    RoomScaffold {
        id: scaffold
        anchors.fill: parent

        title: qsTr("Clean")
        subtitle: room.model.subtitle
        family: LuminousFamily.cleanup
        object: LuminousAsset.donut

        ColumnLayout {
            anchors.fill: parent
            spacing: 16

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                LuminousNote {
                    objectName: "cleanResult"
                    Layout.fillWidth: true
                    visible: room.model.hasCleanResult
                    stateKind: LuminousStateKind.good
                    text: room.model.cleanResultText
                }
                Item { Layout.fillWidth: true; visible: !room.model.hasCleanResult }

                LuminousPrimaryButton {
                    objectName: "scanButton"
                    compact: true
                    enabled: !room.model.isScanning && !room.model.isCleaning
                    text: room.model.scanComplete ? qsTr("Rescan") : qsTr("Scan")
                    onClicked: room.model.startScan()
                }
            }

            // Idle: nothing scanned yet.
            Item {
                objectName: "idleState"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: !room.model.isScanning && !room.model.scanComplete

                Column {
                    anchors.centerIn: parent
                    spacing: 16
                    LuminousSymbol {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "bubbles.and.sparkles.fill"
                        size: 48
                        color: Qt.rgba(1, 1, 1, 0.5)
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: qsTr("Press Scan to find junk files")
                        textFormat: Text.PlainText
                        font: LuminousFonts.cardTitle
                        color: Qt.rgba(1, 1, 1, 0.75)
                    }
                }
            }

            // Scanning, with what has been found so far.
            Item {
                objectName: "scanningState"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: room.model.isScanning

                Column {
                    anchors.centerIn: parent
                    spacing: 16
                    LuminousSpinner {
                        anchors.horizontalCenter: parent.horizontalCenter
                        size: 44
                        color: LuminousStyle.end(Luminous.family)
                        trackColor: Qt.rgba(1, 1, 1, 0.15)
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: qsTr("Scanning...")
                        textFormat: Text.PlainText
                        font: LuminousFonts.cardTitle
                        color: Qt.rgba(1, 1, 1, 0.75)
                    }
                    Text {
                        objectName: "scanProgress"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: room.model.progressText
                        textFormat: Text.PlainText
                        font: LuminousFonts.body
                        color: Qt.rgba(1, 1, 1, 0.6)
                    }
                }
            }

            EmptyStateView {
                objectName: "emptyState"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: !room.model.isScanning && room.model.scanComplete && room.model.categoryCount === 0
                icon: "sparkles"
                title: qsTr("Your Mac is clean!")
                message: qsTr("No junk files were found")
            }

            LuminousGlass {
                objectName: "categoryCard"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: !room.model.isScanning && room.model.scanComplete && room.model.categoryCount > 0
                prominence: GlassProminence.light
                cornerRadius: 20
                padding: 8

                ListView {
                    width: parent.width
                    height: parent.height
                    id: list
                    objectName: "categoryList"
                    clip: true
                    model: room.model.categories
                    boundsBehavior: Flickable.StopAtBounds

                    delegate: Item {
                        id: row
                        objectName: "categoryRow"

                        required property int index
                        required property string name
                        required property string symbol
                        required property int asset
                        required property string itemCountText
                        required property string sizeText
                        required property bool selected

                        width: ListView.view.width
                        height: 56

                        Rectangle {
                            anchors.fill: parent
                            anchors.margins: 2
                            radius: 12
                            color: tap.pressed ? Qt.rgba(1, 1, 1, 0.10) : row.index % 2 ? Qt.rgba(1, 1, 1, 0.04) : "transparent"
                        }

                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 16
                            spacing: 12

                            LuminousSymbol {
                                objectName: "categoryTick"
                                name: row.selected ? "checkmark.circle.fill" : "circle"
                                size: 18
                                color: row.selected ? LuminousStyle.stateColor(LuminousStateKind.good) : Qt.rgba(1, 1, 1, 0.6)
                            }
                            LuminousIcon { asset: row.asset; size: 36 }
                            Column {
                                Layout.fillWidth: true
                                spacing: 2
                                Text {
                                    objectName: "categoryName"
                                    text: row.name
                                    textFormat: Text.PlainText
                                    font: LuminousFonts.font(13, Font.Medium)
                                    color: "white"
                                }
                                Text {
                                    objectName: "categoryCount"
                                    text: row.itemCountText
                                    textFormat: Text.PlainText
                                    font: LuminousFonts.caption
                                    color: Qt.rgba(1, 1, 1, 0.7)
                                }
                            }
                            Text {
                                objectName: "categorySize"
                                text: row.sizeText
                                textFormat: Text.PlainText
                                font.family: LuminousFonts.family
                                font.pixelSize: 13
                                color: Qt.rgba(1, 1, 1, 0.8)
                            }
                        }

                        TapHandler { id: tap; onTapped: room.model.toggleCategory(row.index) }
                        Accessible.role: Accessible.CheckBox
                        Accessible.name: row.name + ", " + row.sizeText
                        Accessible.checkable: true
                        Accessible.checked: row.selected
                    }
                }
            }

            LuminousGlass {
                objectName: "bottomBar"
                Layout.fillWidth: true
                visible: !room.model.isScanning && room.model.scanComplete && room.model.categoryCount > 0
                prominence: GlassProminence.standard
                cornerRadius: 20
                leftPadding: 24
                rightPadding: 16
                topPadding: 12
                bottomPadding: 12

                RowLayout {
                    width: parent.width
                    spacing: 12
                    Column {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            objectName: "selectedTotal"
                            text: room.model.totalSelectedText
                            textFormat: Text.PlainText
                            font: LuminousFonts.cardTitle
                            color: "white"
                        }
                        Text {
                            objectName: "selectedCount"
                            text: room.model.selectionCountText
                            textFormat: Text.PlainText
                            font: LuminousFonts.caption
                            color: Qt.rgba(1, 1, 1, 0.7)
                        }
                    }
                    Text {
                        objectName: "cleanProgress"
                        visible: room.model.isCleaning
                        text: room.model.progressText
                        textFormat: Text.PlainText
                        font: LuminousFonts.caption
                        color: Qt.rgba(1, 1, 1, 0.7)
                    }
                    LuminousPrimaryButton {
                        objectName: "cleanButton"
                        Layout.preferredWidth: 160
                        enabled: room.model.totalSelected > 0 && !room.model.isCleaning && !room.model.isScanning
                        text: room.model.isCleaning ? qsTr("Cleaning...") : qsTr("Clean")
                        onClicked: confirmation.open()
                    }
                }
            }
        }

        LuminousConfirmation {
            id: confirmation
            objectName: "cleanConfirmation"
            title: qsTr("Confirm Cleanup")
            message: room.model.confirmMessage
            confirmLabel: qsTr("Clean")
            onConfirmed: room.model.startClean()
        }
    }
}
