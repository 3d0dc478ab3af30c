import QtQuick
import QtQuick.Layouts
import Brimvel

// The Installers room of the classic shell: installer files left in the download places,
// sorted by size, name or age, ticked one by one and moved to the Trash after a
// confirmation. Nothing is scanned until the user asks.
Item {
    id: room

    property InstallerViewModel model: InstallerViewModel {}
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

        title: qsTr("Installers")
        subtitle: room.model.statusText
        family: LuminousFamily.cleanup
        object: LuminousAsset.documents

        ColumnLayout {
            anchors.fill: parent
            spacing: 14

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                LuminousNote {
                    objectName: "moveResult"
                    Layout.fillWidth: true
                    visible: room.model.hasCleanResult
                    stateKind: LuminousStateKind.good
                    text: room.model.statusText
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
                        name: "opticaldisc.fill"
                        size: 48
                        color: Qt.rgba(1, 1, 1, 0.5)
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: qsTr("Press Scan to find installer files")
                        textFormat: Text.PlainText
                        font: LuminousFonts.cardTitle
                        color: Qt.rgba(1, 1, 1, 0.75)
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: qsTr("Searches Downloads, Desktop, Homebrew Cache, and iCloud Drive")
                        textFormat: Text.PlainText
                        font: LuminousFonts.caption
                        color: Qt.rgba(1, 1, 1, 0.55)
                    }
                }
            }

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
                        text: qsTr("Scanning for installer files...")
                        textFormat: Text.PlainText
                        font: LuminousFonts.cardTitle
                        color: Qt.rgba(1, 1, 1, 0.75)
                    }
                }
            }

            EmptyStateView {
                objectName: "emptyState"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: !room.model.isScanning && room.model.scanComplete && room.model.fileCount === 0
                icon: "checkmark.circle.fill"
                title: qsTr("No installer files found!")
                message: qsTr("Your download folders are clean")
            }

            RowLayout {
                objectName: "controls"
                Layout.fillWidth: true
                visible: !room.model.isScanning && room.model.scanComplete && room.model.fileCount > 0
                spacing: 12

                LuminousGlassButton {
                    objectName: "selectAll"
                    compact: true
                    text: qsTr("Select All")
                    onClicked: room.model.selectAll()
                }
                LuminousGlassButton {
                    objectName: "deselectAll"
                    compact: true
                    text: qsTr("Deselect All")
                    onClicked: room.model.deselectAll()
                }
                Item { Layout.fillWidth: true }
                LuminousSegmentedPicker {
                    objectName: "sortPicker"
                    title: qsTr("Sort by")
                    options: [0, 1, 2]
                    label: option => room.model.sortLabels[option]
                    selection: room.model.sortBy
                    onActivated: value => room.model.sortBy = value
                }
            }

            LuminousGlass {
                objectName: "fileCard"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: !room.model.isScanning && room.model.scanComplete && room.model.fileCount > 0
                prominence: GlassProminence.light
                cornerRadius: 20
                padding: 8

                ListView {
                    width: parent.width
                    height: parent.height
                    objectName: "fileList"
                    clip: true
                    model: room.model.files
                    boundsBehavior: Flickable.StopAtBounds

                    delegate: Item {
                        id: row
                        objectName: "installerRow"

                        required property int index
                        required property string fileId
                        required property string name
                        required property string sizeText
                        required property string sourceFolder
                        required property string age
                        required property string symbol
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
                                objectName: "installerTick"
                                name: row.selected ? "checkmark.circle.fill" : "circle"
                                size: 18
                                color: row.selected ? LuminousStyle.stateColor(LuminousStateKind.good) : Qt.rgba(1, 1, 1, 0.6)
                            }
                            LuminousSymbol {
                                Layout.preferredWidth: 24
                                name: row.symbol
                                size: 18
                                color: Qt.rgba(1, 1, 1, 0.7)
                            }
                            Column {
                                Layout.fillWidth: true
                                spacing: 3
                                Text {
                                    objectName: "installerName"
                                    width: parent.width
                                    text: row.name
                                    textFormat: Text.PlainText
                                    font: LuminousFonts.font(13, Font.Medium)
                                    color: "white"
                                    maximumLineCount: 1
                                    elide: Text.ElideMiddle
                                }
                                Row {
                                    spacing: 8
                                    LuminousBadge { label: row.sourceFolder }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: row.age
                                        textFormat: Text.PlainText
                                        font: LuminousFonts.caption
                                        color: Qt.rgba(1, 1, 1, 0.55)
                                    }
                                }
                            }
                            Text {
                                objectName: "installerSize"
                                text: row.sizeText
                                textFormat: Text.PlainText
                                font.family: LuminousFonts.family
                                font.pixelSize: 13
                                color: Qt.rgba(1, 1, 1, 0.8)
                            }
                        }

                        TapHandler { id: tap; onTapped: room.model.toggleFile(row.fileId) }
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
                visible: !room.model.isScanning && room.model.scanComplete && room.model.fileCount > 0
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
                    LuminousPrimaryButton {
                        objectName: "trashButton"
                        Layout.preferredWidth: 180
                        enabled: room.model.totalSelected > 0 && !room.model.isCleaning && !room.model.isScanning
                        text: room.model.isCleaning ? qsTr("Moving...") : qsTr("Move to Trash")
                        onClicked: confirmation.open()
                    }
                }
            }
        }

        LuminousConfirmation {
            id: confirmation
            objectName: "installerConfirmation"
            title: qsTr("Move to Trash?")
            message: room.model.confirmMessage
            confirmLabel: qsTr("Move to Trash")
            onConfirmed: room.model.startMoveToTrash()
        }
    }
}
