import QtQuick
import QtQuick.Layouts
import Brimvel

// The Installers room of the classic shell: installer files left in the download places,
// sorted by size, name or age, ticked one by one and moved to the Trash after a
// confirmation. Nothing is scanned until the user asks. Standard controls with a purple
// accent on the window's own background, as the shell's other plain rooms.
Item {
    id: room

    property InstallerViewModel model: InstallerViewModel {}

    // The window's appearance: light or dark.
    property bool dark: LuminousAccessibility.darkMode
    readonly property PlatformPalette colors: PlatformPalette { dark: room.dark }

    // "scanning", "idle", "empty" or "results".
    readonly property string phase: model.isScanning ? "scanning"
                                  : !model.scanComplete ? "idle"
                                  : model.fileCount === 0 ? "empty" : "results"

    // The protected items in Settings are asked for (removals are held).
    signal protectedItemsRequested()

    objectName: "installerView"

    // The ages ("20 minutes ago") follow the clock: read again when the room comes back on
    // screen, and while it is shown whenever one turns over.
    onVisibleChanged: if (visible) model.refreshAges()
    Timer {
        objectName: "ageTick"
        interval: room.model.ageTickInterval
        repeat: true
        running: room.visible
        onTriggered: room.model.refreshAges()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PlatformRoomHeader {
            colors: room.colors
            title: qsTr("Installer")
            resultText: room.model.hasCleanResult ? room.model.statusText : ""
            resultRemovedAny: room.model.removedAny
            resultFailed: room.model.resultFailed
            subtitle: room.model.statusText
            scanning: room.model.isScanning
            scanComplete: room.model.scanComplete
            scanEnabled: !room.model.isScanning && !room.model.isCleaning
            onScanClicked: room.model.startScan()

            PlatformHeldLine {
                colors: room.colors
                text: room.model.heldNote
            }
        }

        PlatformStatePanel {
            objectName: "scanningState"
            visible: room.phase === "scanning"
            colors: room.colors
            spinning: true
            title: qsTr("Scanning for installer files...")
        }

        PlatformStatePanel {
            objectName: "idleState"
            visible: room.phase === "idle"
            colors: room.colors
            symbol: "opticaldisc.fill"
            title: qsTr("Press Scan to find installer files")
            caption: qsTr("Searches Downloads, Desktop, Homebrew Cache, and iCloud Drive")
        }

        EmptyStateView {
            objectName: "emptyState"
            visible: room.phase === "empty"
            Layout.fillWidth: true
            Layout.fillHeight: true
            icon: "checkmark.circle.fill"
            title: qsTr("No installer files found!")
            message: qsTr("Your download folders are clean")
        }

        PlatformSelectionControls {
            visible: room.phase === "results"
            colors: room.colors
            onSelectAll: room.model.selectAll()
            onDeselectAll: room.model.deselectAll()

            PlatformSegmentedPicker {
                objectName: "sortPicker"
                colors: room.colors
                title: qsTr("Sort by")
                options: [0, 1, 2]
                label: option => room.model.sortLabels[option]
                selection: room.model.sortBy
                onActivated: value => room.model.sortBy = value
            }
        }

        PlatformList {
            id: list
            objectName: "fileList"
            visible: room.phase === "results"
            colors: room.colors
            model: room.model.files

            delegate: PlatformCheckRow {
                required property int index
                required property string fileId
                required property string name
                required property string sizeText
                required property string sourceFolder
                required property string age
                required property string symbol
                required property bool selected
                required property string note

                objectName: "installerRow"
                width: list.rowWidth
                colors: room.colors
                title: name
                titleElide: Text.ElideMiddle
                kindSymbol: symbol
                sizeLabel: sizeText
                checked: selected
                striped: index % 2 === 1
                onToggled: room.model.toggleFile(fileId)

                RowLayout {
                    spacing: 8
                    Text {
                        objectName: "sourceFolder"
                        leftPadding: 6
                        rightPadding: 6
                        topPadding: 2
                        bottomPadding: 2
                        text: sourceFolder
                        textFormat: Text.PlainText
                        font: LuminousFonts.font(10, Font.Normal)
                        color: room.colors.purple
                        Rectangle {
                            anchors.fill: parent
                            z: -1
                            radius: height / 2
                            color: Qt.rgba(room.colors.purple.r, room.colors.purple.g, room.colors.purple.b, 0.1)
                        }
                    }
                    Text {
                        objectName: "fileAge"
                        Layout.fillWidth: true
                        text: age
                        textFormat: Text.PlainText
                        font: LuminousFonts.caption
                        color: room.colors.tertiary
                        elide: Text.ElideRight
                    }
                }
                // Why the last move left the file where it was.
                Text {
                    objectName: "rowNote"
                    Layout.fillWidth: true
                    visible: note.length > 0
                    text: note
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(11, Font.Medium)
                    color: room.colors.attention
                    wrapMode: Text.WordWrap
                }
            }
        }

        PlatformBottomBar {
            objectName: "bottomBar"
            visible: room.phase === "results"
            colors: room.colors
            selectedText: room.model.totalSelectedText
            countText: room.model.selectionCountText
            buttonName: "trashButton"
            buttonText: qsTr("Move to Trash")
            busyText: qsTr("Moving...")
            buttonWidth: 160
            busy: room.model.isCleaning
            buttonEnabled: room.model.totalSelected > 0 && !room.model.isCleaning && !room.model.isScanning
            onButtonClicked: confirmation.open()
        }
    }

    LuminousConfirmation {
        id: confirmation
        objectName: "installerConfirmation"
        title: qsTr("Move to Trash?")
        message: room.model.confirmMessage
        confirmLabel: qsTr("Move to Trash")
        holdSentence: room.model.removalHold
        onConfirmed: room.model.startMoveToTrash()
        onProtectedItemsRequested: room.protectedItemsRequested()
    }

    PlatformWarmUp {}
}
