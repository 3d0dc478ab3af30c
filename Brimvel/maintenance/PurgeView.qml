import QtQuick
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
    readonly property PlatformPalette colors: PlatformPalette { dark: room.dark }

    // "scanning", "idle", "empty" or "results".
    readonly property string phase: viewModel.isScanning ? "scanning"
                                  : !viewModel.scanComplete ? "idle"
                                  : viewModel.artifactCount === 0 ? "empty" : "results"

    objectName: "purgeView"

    // The row of a folder the last purge could not move, kept in sight; -1: none.
    property int keptInSight: -1

    // The protected items in Settings are asked for (removals are held).
    signal protectedItemsRequested()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PlatformRoomHeader {
            colors: room.colors
            title: qsTr("Purge")
            resultText: room.viewModel.purgeResultLine
            resultRemovedAny: room.viewModel.removedAny
            resultFailed: room.viewModel.resultFailed
            subtitle: room.viewModel.scanComplete && room.viewModel.artifactCount > 0
                      ? qsTr("%1 of build artifacts found").arg(room.viewModel.totalFoundText)
                      : qsTr("Find and remove project build artifacts")
            scanning: room.viewModel.isScanning
            scanComplete: room.viewModel.scanComplete
            scanEnabled: !room.viewModel.isScanning && !room.viewModel.isPurging
            onScanClicked: room.viewModel.startScan()

            PlatformHeldLine {
                colors: room.colors
                text: room.viewModel.heldNote
            }

            Text {
                objectName: "purgeNote"
                Layout.fillWidth: true
                visible: room.viewModel.purgeNote.length > 0
                text: LuminousStyle.wholeFigures(room.viewModel.purgeNote)
                textFormat: Text.PlainText
                font: LuminousFonts.body
                color: room.colors.danger
                wrapMode: Text.Wrap
            }
        }

        PlatformStatePanel {
            objectName: "scanningState"
            visible: room.phase === "scanning"
            colors: room.colors
            spinning: true
            title: qsTr("Scanning for build artifacts...")
            caption: room.viewModel.foundSoFarText
        }

        PlatformStatePanel {
            objectName: "idleState"
            visible: room.phase === "idle"
            colors: room.colors
            symbol: "shippingbox.fill"
            title: qsTr("Press Scan to find build artifacts")
            caption: qsTr("node_modules, .build, Pods, DerivedData, and more")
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

        PlatformSelectionControls {
            visible: room.phase === "results"
            colors: room.colors
            onSelectAll: room.viewModel.selectAll()
            onDeselectAll: room.viewModel.deselectAll()

            Text {
                objectName: "projectCount"
                text: room.viewModel.projectCountText
                textFormat: Text.PlainText
                font: LuminousFonts.caption
                color: room.colors.secondary
            }
        }

        PlatformList {
            id: artifactList
            objectName: "artifactList"
            visible: room.phase === "results"
            colors: room.colors
            model: room.viewModel.rows
            onMovementStarted: room.keptInSight = -1
            // The header grows with the purge's note: the list shortens under the row.
            onHeightChanged: if (room.keptInSight >= 0) Qt.callLater(room.keepInSight)

            // The project's path as the rows show theirs (one shown path per project).
            section.property: "shownProjectPath"
            section.criteria: ViewSection.FullString
            section.delegate: RowLayout {
                required property string section
                objectName: "projectHeader:" + section
                width: artifactList.rowWidth
                height: 30
                spacing: 6
                LuminousSymbol {
                    Layout.leftMargin: 8
                    name: "folder.fill"
                    size: 11
                    color: room.colors.secondary
                }
                Text {
                    text: section.substring(section.lastIndexOf("/") + 1)
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(11, Font.DemiBold)
                    color: room.colors.foreground
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "projectHeaderPath"
                    Layout.maximumWidth: artifactList.rowWidth * 0.6
                    Layout.rightMargin: 8
                    text: section
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(10, Font.Normal)
                    color: room.colors.tertiary
                    maximumLineCount: 1
                    elide: Text.ElideLeft
                }
            }

            delegate: PlatformCheckRow {
                required property string artifactID
                required property string artifactName
                required property string artifactPath
                required property string shownPath
                required property string sizeText
                required property bool isSelected
                required property string icon
                required property string note
                required property int index

                objectName: "artifactRow:" + artifactPath
                width: artifactList.rowWidth
                onHeightChanged: {
                    if (index === room.keptInSight)
                        Qt.callLater(room.keepInSight)
                }
                colors: room.colors
                title: artifactName
                kindSymbol: icon
                sizeLabel: sizeText
                checked: isSelected
                striped: index % 2 === 1
                onToggled: room.viewModel.toggleArtifact(artifactID)

                Text {
                    objectName: "artifactPath"
                    Layout.fillWidth: true
                    text: shownPath
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(10, Font.Normal)
                    color: room.colors.tertiary
                    maximumLineCount: 1
                    elide: Text.ElideMiddle
                }
                // The last purge could not move this folder: marked, with why.
                RowLayout {
                    objectName: "rowNote"
                    Layout.fillWidth: true
                    visible: note.length > 0
                    spacing: 4
                    LuminousSymbol {
                        objectName: "rowNoteMark"
                        Layout.alignment: Qt.AlignTop
                        name: "exclamationmark.triangle.fill"
                        size: 11
                        color: room.colors.danger
                    }
                    Text {
                        objectName: "rowNoteText"
                        Layout.fillWidth: true
                        text: note
                        textFormat: Text.PlainText
                        font: LuminousFonts.font(11, Font.Medium)
                        color: room.colors.danger
                        wrapMode: Text.Wrap
                    }
                }
            }
        }

        PlatformBottomBar {
            objectName: "purgeBottomBar"
            visible: room.phase === "results"
            colors: room.colors
            selectedText: qsTr("Selected: %1").arg(room.viewModel.totalSelectedText)
            countText: room.viewModel.selectionCountText
            buttonName: "purgeButton"
            buttonText: qsTr("Purge")
            busyText: qsTr("Purging...")
            busy: room.viewModel.isPurging
            buttonEnabled: room.viewModel.canPurge
            onButtonClicked: purgeConfirmation.open()
        }
    }

    LuminousConfirmation {
        id: purgeConfirmation
        objectName: "purgeConfirmation"
        title: qsTr("Confirm Purge")
        message: room.viewModel.confirmMessage
        confirmLabel: qsTr("Purge")
        holdSentence: room.viewModel.removalHold
        onConfirmed: room.viewModel.startPurge()
        onProtectedItemsRequested: room.protectedItemsRequested()
    }

    // A folder the purge could not move is marked on its row: the list shows it, and keeps
    // it in sight as the room settles (the marked row grows with its note once laid out, the
    // list shortens under the header's note), until it is moved by hand or scanned again.
    Connections {
        target: room.viewModel
        function onLeftBehindShown(row) {
            room.keptInSight = row
            room.keepInSight()
        }
    }
    onPhaseChanged: if (phase !== "results") keptInSight = -1
    // Shown after such a purge (the room shown anew over its model): the same.
    Component.onCompleted: {
        if (viewModel.leftBehindRow >= 0) {
            keptInSight = viewModel.leftBehindRow
            Qt.callLater(keepInSight)
        }
    }
    function keepInSight() {
        if (keptInSight < 0)
            return
        artifactList.forceLayout()
        artifactList.positionViewAtIndex(keptInSight, ListView.Contain)
    }

    PlatformWarmUp {}
}
