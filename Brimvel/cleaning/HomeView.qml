import QtQuick
import QtQuick.Layouts
import Brimvel

// The junk room of the consumer shell (its Home and Clean rooms): how much junk the home
// core found, shown on the disk ring with the disk line, one button that frees the whole
// safe pile, and the cards of the safe and review piles. Every removal asks first.
RoomScaffold {
    id: room

    required property HomeViewModel model
    property bool reviewExpanded: false

    // For the window: open the Settings window (at the protected items), or the system's
    // Full Disk Access pane.
    signal settingsRequested()
    signal protectedItemsRequested()
    signal accessSettingsRequested()

    title: qsTr("Clean")
    subtitle: qsTr("Caches, logs and other files your Mac can do without")
    family: LuminousFamily.cleanup
    object: LuminousAsset.diskDrive

    Component.onCompleted: model.refreshDisk()
    onVisibleChanged: if (visible) model.refreshDisk()
    onReviewExpandedChanged: if (!reviewExpanded) model.reviewModel.clearSelection()

    function requestSafeTrash() {
        model.requestSafeTrash();
        confirmation.open();
    }

    function requestReviewTrash() {
        model.requestReviewTrash();
        confirmation.open();
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        LuminousGlass {
            objectName: "fdaBanner"
            Layout.fillWidth: true
            visible: room.model.state.fdaIncomplete
            prominence: GlassProminence.light
            cornerRadius: 20
            padding: 14

            RowLayout {
                width: parent.width
                spacing: 14
                LuminousStateDisc { stateKind: LuminousStateKind.attention; size: 28 }
                Text {
                    Layout.fillWidth: true
                    text: qsTr("Without Full Disk Access this number is incomplete")
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    font: LuminousFonts.body
                    color: "white"
                }
                LuminousGlassButton {
                    objectName: "openAccessSettings"
                    text: qsTr("Open Settings")
                    onClicked: room.accessSettingsRequested()
                }
            }
        }

        Item {
            id: area
            Layout.fillWidth: true
            Layout.fillHeight: true

            readonly property real rightWidth: (width - 24) * 0.5
            readonly property real leftWidth: (width - 24) - rightWidth
            readonly property real ringSize: room.model.ringSize(leftWidth, height)

            Column {
                id: ringStack
                objectName: "ringStack"
                width: area.leftWidth
                anchors.verticalCenter: parent.verticalCenter
                spacing: 0

                DiskRingView {
                    objectName: "diskRing"
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: area.ringSize
                    usedFraction: room.model.diskFraction
                    isScanning: room.model.state.isScanning
                    scanProgress: room.model.state.scanProgress
                    centerLabel: room.model.centerLabel
                    caption: room.model.caption
                }

                Item { width: 1; height: 16 }

                LuminousGlass {
                    objectName: "diskLine"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width, implicitWidth)
                    height: 28
                    prominence: GlassProminence.standard
                    cornerRadius: 14
                    leftPadding: 14
                    rightPadding: 14
                    topPadding: 0
                    bottomPadding: 0

                    Text {
                        objectName: "diskLineText"
                        height: 28
                        verticalAlignment: Text.AlignVCenter
                        text: room.model.diskLine
                        textFormat: Text.PlainText
                        font: LuminousFonts.body
                        color: "white"
                        maximumLineCount: 1
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: Math.floor(LuminousFonts.body.pixelSize * 0.8)
                    }
                }

                Item { width: 1; height: 20 }

                LuminousPrimaryButton {
                    objectName: "freeUpButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(460, parent.width)
                    text: room.model.ctaText
                    enabled: room.model.ctaEnabled
                    onClicked: room.requestSafeTrash()
                }
            }

            HomeCards {
                objectName: "homeCards"
                x: area.leftWidth + 24
                width: area.rightWidth
                height: area.height
                model: room.model
                reviewExpanded: room.reviewExpanded
                onReviewExpandedChanged: room.reviewExpanded = reviewExpanded
                onTrashReviewRequested: room.requestReviewTrash()
                onSettingsRequested: room.settingsRequested()
                onRevealRequested: path => room.model.reveal(path)
            }
        }
    }

    LuminousConfirmation {
        id: confirmation
        objectName: "homeConfirmation"
        title: room.model.confirmTitle
        message: room.model.confirmMessage
        confirmLabel: room.model.confirmLabel
        holdSentence: room.model.removalHold
        onConfirmed: room.model.confirmTrash()
        onProtectedItemsRequested: room.protectedItemsRequested()
        onCancelled: room.model.cancelTrash()
    }
}
