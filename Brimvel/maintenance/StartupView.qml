import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brimvel

// The Startup room: the launch agents and daemons the startup core found, one glass card
// per section, a switch per item, and a footer to the system's own list of login items.
// It scans when it comes into view.
Item {
    id: room

    required property StartupViewModel model
    // Lists in a scroll view (true), or laid over the room and clipped (false).
    property bool scrolls: true

    // The protection flag of a row was clicked.
    signal selectProtection()

    readonly property var startupState: model.state
    readonly property bool scanning: startupState.isScanning
    readonly property bool hasItems: startupState.items.length > 0
    readonly property bool canSwitch: startupState.launchControlNote.length === 0

    objectName: "startupView"

    Component.onCompleted: model.scan()

    // Without scrolling the cards lie over the room, clipped at its bottom.
    Binding {
        target: scroller.contentItem
        property: "interactive"
        value: room.scrolls
    }

    RoomScaffold {
        anchors.fill: parent
        title: qsTr("Startup")
        subtitle: qsTr("Programs that start at login or keep running in the background")
        family: LuminousFamily.speed
        object: LuminousAsset.power

        ColumnLayout {
            anchors.fill: parent
            spacing: 16

            LuminousNote {
                objectName: "launchControlNote"
                Layout.fillWidth: true
                visible: !room.canSwitch && !room.scanning
                text: room.startupState.launchControlNote
                stateKind: LuminousStateKind.attention
            }

            Item {
                id: mainArea
                objectName: "startupMainArea"
                Layout.fillWidth: true
                Layout.fillHeight: true

                LuminousGlass {
                    objectName: "scanningCard"
                    visible: room.scanning && !room.hasItems
                    width: mainArea.width
                    prominence: GlassProminence.light
                    cornerRadius: 20
                    leftPadding: 18
                    rightPadding: 18
                    topPadding: 0
                    bottomPadding: 0

                    Item {
                        width: parent.width
                        implicitHeight: Math.max(52, scanningRow.implicitHeight)
                        RowLayout {
                            id: scanningRow
                            anchors.fill: parent
                            spacing: 12
                            LuminousSpinner { size: 16 }
                            Text {
                                Layout.fillWidth: true
                                text: qsTr("Scanning startup items...")
                                textFormat: Text.PlainText
                                font: LuminousFonts.body
                                color: "white"
                            }
                        }
                    }
                }

                ScrollView {
                    id: scroller
                    objectName: "sectionScroller"
                    anchors.fill: parent
                    visible: !(room.scanning && !room.hasItems)
                    clip: true
                    contentWidth: availableWidth
                    ScrollBar.vertical: LuminousScrollBar {
                        id: sectionBar
                        parent: scroller
                        x: scroller.width - width
                        height: scroller.height
                        scrolls: room.scrolls
                    }

                    Column {
                        objectName: "sectionCards"
                        width: scroller.availableWidth - sectionBar.reserve
                        spacing: 16

                        Repeater {
                            model: room.model.sections

                            LuminousGlass {
                                id: card
                                required property var modelData
                                objectName: "sectionCard:" + modelData.title
                                width: parent.width
                                prominence: GlassProminence.light
                                cornerRadius: 20
                                leftPadding: 20
                                rightPadding: 20
                                topPadding: 16
                                bottomPadding: 16

                                Column {
                                    width: card.availableWidth
                                    spacing: 4

                                    Row {
                                        objectName: "sectionHeader"
                                        spacing: 10
                                        bottomPadding: 4
                                        Accessible.role: Accessible.Heading
                                        Accessible.name: card.modelData.title

                                        Text {
                                            objectName: "sectionTitle"
                                            text: card.modelData.title
                                            textFormat: Text.PlainText
                                            font: LuminousFonts.cardTitle
                                            color: "white"
                                        }
                                        Text {
                                            objectName: "passwordNote"
                                            // No password is asked where no administrator
                                            // step runs: the line below says so.
                                            visible: card.modelData.asksForPassword
                                                     && !card.modelData.administratorStepsNote
                                            anchors.baseline: parent.children[0].baseline
                                            text: qsTr("asks for your password")
                                            textFormat: Text.PlainText
                                            font: LuminousFonts.font(12, Font.Normal)
                                            color: Qt.rgba(1, 1, 1, 0.85)
                                        }
                                    }

                                    LuminousNote {
                                        objectName: "administratorStepsNote"
                                        width: card.availableWidth
                                        visible: text.length > 0
                                        text: card.modelData.administratorStepsNote || ""
                                        stateKind: LuminousStateKind.attention
                                    }

                                    Repeater {
                                        model: card.modelData.rows

                                        StartupItemRow {
                                            width: card.availableWidth
                                            canSwitch: room.canSwitch
                                            onSwitchRequested: enabled => room.model.setEnabled(itemID, enabled)
                                            onTrashRequested: {
                                                trashConfirmation.itemID = itemID
                                                // The row's own sentence: what is gone, the app or its program.
                                                trashConfirmation.message = detail
                                                trashConfirmation.open()
                                            }
                                            onRevealRequested: room.model.revealInFinder(itemID)
                                            onProtectionRequested: room.selectProtection()
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }

            RowLayout {
                objectName: "startupFooter"
                Layout.fillWidth: true
                spacing: 12

                LuminousGlass {
                    Layout.fillWidth: true
                    prominence: GlassProminence.light
                    cornerRadius: 20
                    leftPadding: 20
                    rightPadding: 20
                    topPadding: 0
                    bottomPadding: 0

                    Item {
                        width: parent.width
                        implicitHeight: Math.max(48, footerRow.implicitHeight)
                        RowLayout {
                            id: footerRow
                            anchors.fill: parent
                            spacing: 12
                            Text {
                                Layout.fillWidth: true
                                text: qsTr("Open at Login & Allow in Background")
                                textFormat: Text.PlainText
                                font: LuminousFonts.cardTitle
                                color: "white"
                                maximumLineCount: 1
                                elide: Text.ElideRight
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: Math.ceil(LuminousFonts.cardTitle.pixelSize * 0.8)
                            }
                            Item { Layout.preferredWidth: 8 }
                            LuminousLink {
                                objectName: "loginItemsLink"
                                text: qsTr("System Settings")
                                chevron: true
                                Accessible.name: LuminousStyle.linkLabel(qsTr("Open"), qsTr("System Settings"))
                                onClicked: room.model.openLoginItems()
                            }
                        }
                    }
                }

                LuminousGlassButton {
                    id: refreshButton
                    objectName: "refreshButton"
                    text: qsTr("Refresh")
                    enabled: !room.scanning
                    onClicked: room.model.scan()
                    contentItem: Row {
                        spacing: 6
                        LuminousSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "arrow.clockwise"
                            size: 13
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: refreshButton.text
                            textFormat: Text.PlainText
                            font: refreshButton.font
                            color: "white"
                        }
                    }
                }
            }
        }
    }

    LuminousConfirmation {
        id: trashConfirmation
        objectName: "trashConfirmation"
        property string itemID
        family: LuminousFamily.speed
        title: qsTr("Move this startup item to Trash?")
        confirmLabel: qsTr("Move to Trash")
        onConfirmed: room.model.trashBrokenPlist(itemID)
        onClosed: itemID = ""
    }
}
