import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brimvel

// The Purge room of the classic shell: finds build-artifact folders in the user's
// projects, lists them by project, and moves the chosen ones to the Trash after a
// confirmation. Standard controls with a purple accent on the window's own background.
Item {
    id: room

    // The room's model, made when the room is first shown; nothing scans until asked.
    property PurgeViewModel viewModel: PurgeViewModel {}

    // The window's appearance: light or dark.
    property bool dark: LuminousAccessibility.darkMode
    readonly property color foreground: dark ? "white" : Qt.rgba(0.1, 0.1, 0.12, 1)
    readonly property color secondary: dark ? Qt.rgba(1, 1, 1, 0.6) : Qt.rgba(0, 0, 0, 0.55)
    readonly property color tertiary: dark ? Qt.rgba(1, 1, 1, 0.4) : Qt.rgba(0, 0, 0, 0.35)
    readonly property color purple: dark ? "#a57bf0" : "#7c4dcc"
    readonly property color green: dark ? "#5fd38d" : "#1f9d55"
    readonly property color barColor: dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.04)
    readonly property color stripe: dark ? Qt.rgba(1, 1, 1, 0.035) : Qt.rgba(0, 0, 0, 0.03)

    // "scanning", "idle", "empty" or "results".
    readonly property string phase: viewModel.isScanning ? "scanning"
                                  : !viewModel.scanComplete ? "idle"
                                  : viewModel.artifactCount === 0 ? "empty" : "results"

    objectName: "purgeView"

    // The room's bordered prominent button: purple, white label.
    component ProminentButton: Button {
        id: button
        padding: 6
        leftPadding: 14
        rightPadding: 14
        opacity: enabled ? 1 : 0.45
        background: Rectangle {
            implicitHeight: 28
            radius: 6
            color: button.down ? Qt.darker("#7c4dcc", 1.15) : "#7c4dcc"
            border.width: room.dark ? 0 : 1
            border.color: Qt.darker("#7c4dcc", 1.2)
        }
    }

    palette.button: purple
    palette.buttonText: "white"
    palette.highlight: purple

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "purgeHeader"
            Layout.fillWidth: true
            Layout.margins: 24

            ColumnLayout {
                spacing: 4
                Text {
                    text: qsTr("Purge")
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(26, Font.Bold)
                    color: room.foreground
                }
                RowLayout {
                    objectName: "freedLine"
                    visible: room.viewModel.hasPurgeResult
                    spacing: 6
                    LuminousSymbol { name: "checkmark.circle.fill"; size: 13; color: room.green }
                    Text {
                        objectName: "freedText"
                        text: qsTr("%1 freed").arg(room.viewModel.purgeResultText)
                        textFormat: Text.PlainText
                        font: LuminousFonts.font(13, Font.Medium)
                        color: room.green
                    }
                }
                Text {
                    objectName: "purgeSubtitle"
                    visible: !room.viewModel.hasPurgeResult
                    text: room.viewModel.scanComplete && room.viewModel.artifactCount > 0
                          ? qsTr("%1 of build artifacts found").arg(room.viewModel.totalFoundText)
                          : qsTr("Find and remove project build artifacts")
                    textFormat: Text.PlainText
                    font: LuminousFonts.body
                    color: room.secondary
                }
                Text {
                    objectName: "purgeNote"
                    visible: room.viewModel.purgeNote.length > 0
                    text: room.viewModel.purgeNote
                    textFormat: Text.PlainText
                    font: LuminousFonts.body
                    color: room.dark ? "#ffb4a8" : "#b3261e"
                }
            }

            Item { Layout.fillWidth: true }

            ProminentButton {
                objectName: "scanButton"
                enabled: !room.viewModel.isScanning && !room.viewModel.isPurging
                implicitWidth: Math.max(implicitContentWidth + leftPadding + rightPadding, 60 + leftPadding + rightPadding)
                icon.name: ""
                text: room.viewModel.isScanning ? "" : room.viewModel.scanComplete ? qsTr("Rescan") : qsTr("Scan")
                contentItem: RowLayout {
                    spacing: 6
                    LuminousSpinner {
                        visible: room.viewModel.isScanning
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: 60
                        size: 14
                    }
                    LuminousSymbol {
                        visible: !room.viewModel.isScanning
                        name: "magnifyingglass"
                        size: 13
                    }
                    Text {
                        visible: !room.viewModel.isScanning
                        text: room.viewModel.scanComplete ? qsTr("Rescan") : qsTr("Scan")
                        textFormat: Text.PlainText
                        font: LuminousFonts.font(13, Font.Medium)
                        color: "white"
                    }
                }
                onClicked: room.viewModel.startScan()
            }
        }

        // Scanning.
        Item {
            objectName: "scanningState"
            visible: room.phase === "scanning"
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                anchors.centerIn: parent
                spacing: 16
                LuminousSpinner {
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 32
                    color: room.secondary
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Scanning for build artifacts...")
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(15, Font.Normal)
                    color: room.secondary
                }
                Text {
                    objectName: "foundSoFar"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: room.viewModel.foundSoFar > 0
                    text: room.viewModel.foundSoFar === 1 ? qsTr("1 folder found so far")
                                                          : qsTr("%1 folders found so far").arg(room.viewModel.foundSoFar)
                    textFormat: Text.PlainText
                    font: LuminousFonts.caption
                    color: room.tertiary
                }
            }
        }

        // Not scanned yet.
        Item {
            objectName: "idleState"
            visible: room.phase === "idle"
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                anchors.centerIn: parent
                spacing: 16
                LuminousSymbol {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "shippingbox.fill"
                    size: 48
                    color: Qt.rgba(room.purple.r, room.purple.g, room.purple.b, 0.5)
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Press Scan to find build artifacts")
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(15, Font.Normal)
                    color: room.secondary
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("node_modules, .build, Pods, DerivedData, and more")
                    textFormat: Text.PlainText
                    font: LuminousFonts.caption
                    color: room.tertiary
                }
            }
        }

        EmptyStateView {
            objectName: "emptyState"
            visible: room.phase === "empty"
            Layout.fillWidth: true
            Layout.fillHeight: true
            icon: "party.popper.fill"
            title: qsTr("No build artifacts found!")
            message: qsTr("Your projects are clean")
        }

        // Results.
        RowLayout {
            objectName: "selectionControls"
            visible: room.phase === "results"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 8
            spacing: 12
            Button {
                objectName: "selectAllButton"
                flat: true
                text: qsTr("Select All")
                palette.buttonText: room.purple
                onClicked: room.viewModel.selectAll()
            }
            Button {
                objectName: "deselectAllButton"
                flat: true
                text: qsTr("Deselect All")
                palette.buttonText: room.purple
                onClicked: room.viewModel.deselectAll()
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "projectCount"
                text: qsTr("%1 projects").arg(room.viewModel.projectCount)
                textFormat: Text.PlainText
                font: LuminousFonts.caption
                color: room.secondary
            }
        }

        ListView {
            id: artifactList
            objectName: "artifactList"
            visible: room.phase === "results"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            clip: true
            model: room.viewModel.rows
            reuseItems: true
            ScrollBar.vertical: ScrollBar {}

            section.property: "projectPath"
            section.criteria: ViewSection.FullString
            section.delegate: RowLayout {
                required property string section
                objectName: "projectHeader:" + section
                width: artifactList.width
                height: 30
                spacing: 6
                LuminousSymbol {
                    Layout.leftMargin: 8
                    name: "folder.fill"
                    size: 11
                    color: room.secondary
                }
                Text {
                    text: section.substring(section.lastIndexOf("/") + 1)
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(11, Font.DemiBold)
                    color: room.foreground
                }
                Item { Layout.fillWidth: true }
                Text {
                    Layout.maximumWidth: artifactList.width * 0.6
                    Layout.rightMargin: 8
                    text: section
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(10, Font.Normal)
                    color: room.tertiary
                    maximumLineCount: 1
                    elide: Text.ElideLeft
                }
            }

            delegate: PurgeArtifactRow {
                width: artifactList.width
                foreground: room.foreground
                secondary: room.secondary
                tertiary: room.tertiary
                accent: room.purple
                stripe: room.stripe
                onToggled: room.viewModel.toggleArtifact(artifactID)
            }
        }

        Rectangle {
            objectName: "purgeBottomBar"
            visible: room.phase === "results"
            Layout.fillWidth: true
            implicitHeight: bar.implicitHeight + 32
            color: room.barColor

            RowLayout {
                id: bar
                x: 24
                y: 16
                width: parent.width - 48

                ColumnLayout {
                    spacing: 2
                    Text {
                        objectName: "selectedSize"
                        text: qsTr("Selected: %1").arg(room.viewModel.totalSelectedText)
                        textFormat: Text.PlainText
                        font: LuminousFonts.font(13, Font.DemiBold)
                        color: room.foreground
                    }
                    Text {
                        objectName: "selectedCount"
                        text: qsTr("%1 of %2 artifacts").arg(room.viewModel.selectedCount).arg(room.viewModel.artifactCount)
                        textFormat: Text.PlainText
                        font: LuminousFonts.caption
                        color: room.secondary
                    }
                }

                Item { Layout.fillWidth: true }

                ProminentButton {
                    objectName: "purgeButton"
                    enabled: room.viewModel.canPurge
                    implicitWidth: 140
                    contentItem: RowLayout {
                        spacing: 8
                        Item { Layout.fillWidth: true }
                        LuminousSpinner {
                            visible: room.viewModel.isPurging
                            size: 12
                        }
                        LuminousSymbol {
                            visible: !room.viewModel.isPurging
                            name: "trash"
                            size: 13
                        }
                        Text {
                            objectName: "purgeButtonText"
                            text: room.viewModel.isPurging ? qsTr("Purging...") : qsTr("Purge")
                            textFormat: Text.PlainText
                            font: LuminousFonts.font(13, Font.Medium)
                            color: "white"
                        }
                        Item { Layout.fillWidth: true }
                    }
                    onClicked: purgeConfirmation.open()
                }
            }
        }
    }

    LuminousConfirmation {
        id: purgeConfirmation
        objectName: "purgeConfirmation"
        title: qsTr("Confirm Purge")
        message: qsTr("This will move %1 artifact(s) totaling %2 to Trash.")
                 .arg(room.viewModel.selectedCount).arg(room.viewModel.totalSelectedText)
        confirmLabel: qsTr("Purge")
        onConfirmed: room.viewModel.startPurge()
    }
}
