import QtQuick
import QtQuick.Layouts
import Brimvel

// The Clean room of the classic shell: every junk category scanned file by file, ticked
// as a whole, and the ticked ones moved to the Trash after a confirmation. Nothing is
// scanned until the user asks. Standard controls with a purple accent on the window's
// own background, as the shell's other plain rooms.
Item {
    id: room

    property CleanViewModel model: CleanViewModel {}

    // The window's appearance: light or dark.
    property bool dark: LuminousAccessibility.darkMode
    readonly property PlatformPalette colors: PlatformPalette { dark: room.dark }

    // "scanning", "idle", "empty" or "results".
    readonly property string phase: model.isScanning ? "scanning"
                                  : !model.scanComplete ? "idle"
                                  : model.categoryCount === 0 ? "empty" : "results"

    // The protected items in Settings are asked for (removals are held).
    signal protectedItemsRequested()

    objectName: "cleanView"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PlatformRoomHeader {
            colors: room.colors
            title: qsTr("Clean")
            resultText: room.model.cleanResultText
            resultRemovedAny: room.model.removedAny
            resultFailed: room.model.resultFailed
            subtitle: room.model.subtitle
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
            title: qsTr("Scanning...")
            caption: room.model.progressText
        }

        PlatformStatePanel {
            objectName: "idleState"
            visible: room.phase === "idle"
            colors: room.colors
            symbol: "bubbles.and.sparkles.fill"
            title: qsTr("Press Scan to find junk files")
        }

        EmptyStateView {
            objectName: "emptyState"
            visible: room.phase === "empty"
            Layout.fillWidth: true
            Layout.fillHeight: true
            icon: "sparkles"
            title: qsTr("Your Mac is clean!")
            message: qsTr("No junk files were found")
        }

        PlatformList {
            id: list
            objectName: "categoryList"
            visible: room.phase === "results"
            colors: room.colors
            model: room.model.categories

            delegate: PlatformCheckRow {
                required property int index
                required property string name
                required property string symbol
                required property string itemCountText
                required property string sizeText
                required property bool selected

                objectName: "categoryRow"
                width: list.rowWidth
                colors: room.colors
                title: name
                kindSymbol: symbol
                sizeLabel: sizeText
                checked: selected
                striped: index % 2 === 1
                onToggled: room.model.toggleCategory(index)

                Text {
                    objectName: "categoryCount"
                    Layout.fillWidth: true
                    text: itemCountText
                    textFormat: Text.PlainText
                    font: LuminousFonts.caption
                    color: room.colors.secondary
                }
            }
        }

        PlatformBottomBar {
            objectName: "bottomBar"
            visible: room.phase === "results"
            colors: room.colors
            selectedText: room.model.totalSelectedText
            countText: room.model.selectionCountText
            note: room.model.isCleaning ? room.model.progressText : ""
            buttonName: "cleanButton"
            buttonText: qsTr("Clean")
            busyText: qsTr("Cleaning...")
            busy: room.model.isCleaning
            buttonEnabled: room.model.totalSelected > 0 && !room.model.isCleaning && !room.model.isScanning
            onButtonClicked: confirmation.open()
        }
    }

    LuminousConfirmation {
        id: confirmation
        objectName: "cleanConfirmation"
        title: room.model.confirmTitle
        message: room.model.confirmMessage
        confirmLabel: room.model.confirmLabel
        holdSentence: room.model.removalHold
        onConfirmed: room.model.startClean()
        onProtectedItemsRequested: room.protectedItemsRequested()
    }

    PlatformWarmUp {}
}
