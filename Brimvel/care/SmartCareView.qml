import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brimvel

// The Smart Care room: the hero with its status and detail lines and the button that asks
// for a care run (or, after a run, "Scan again" and the way to the run's Activity entry
// when it left one), the run's confirmation, and the column of cards on the right. The
// colour family is the one in force where the room is placed.
Item {
    id: room

    required property SmartCareViewModel model
    // Seconds to freeze the hero at; undefined animates it.
    property var heroTime: undefined

    // Where a link leads: a room by its case name, or the Full Disk Access prompt.
    signal openRoom(string room)
    signal openFullDiskAccess()
    // For the window: open the Settings window at the protected items.
    signal protectedItemsRequested()

    function open(target) {
        if (target === "")
            openFullDiskAccess()
        else
            openRoom(target)
    }

    readonly property real rightWidth: model.rightColumnWidth(width)
    readonly property real leftWidth: width - 80 - 24 - rightWidth
    readonly property real heroSize: model.heroSize(width, height)
    readonly property bool done: model.phase === 3

    // The confirmation is shown exactly while the view model says so. While removals are
    // held and the run would move junk, it asks nothing and says so (as every room's does).
    function syncConfirmation() {
        if (model.showConfirm && !confirmation.visible) {
            confirmation.open()
        } else if (!model.showConfirm && confirmation.visible) {
            confirmation.close()
        }
    }

    Component.onCompleted: syncConfirmation()
    // A room that goes away (another room chosen by a command) takes its question with it.
    Component.onDestruction: if (model && model.showConfirm) model.showConfirm = false
    Connections {
        target: room.model
        function onStateChanged() { room.syncConfirmation() }
    }

    Item {
        id: heroColumn
        objectName: "heroColumn"
        x: 40
        y: 24
        width: Math.max(0, room.leftWidth)
        height: Math.max(0, room.height - 24)

        Column {
            anchors.centerIn: parent
            width: parent.width
            spacing: 16

            BubbleHero {
                objectName: "hero"
                anchors.horizontalCenter: parent.horizontalCenter
                size: room.heroSize
                heroState: room.model.heroState
                fixedTime: room.heroTime
            }

            HeroCaption {
                objectName: "heroCaption"
                width: parent.width
                status: room.model.status
                detail: room.model.detail
                statusFont: LuminousFonts.heroStatus
                detailFont: LuminousFonts.body
            }

            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: room.done ? doneButtons.implicitWidth : runButton.width
                height: 8 + (room.done ? doneButtons.implicitHeight : runButton.height)

                LuminousPrimaryButton {
                    id: runButton
                    objectName: "runButton"
                    y: 8
                    visible: !room.done
                    width: Math.max(200, implicitWidth)
                    text: qsTr("Run")
                    enabled: room.model.canRun
                    onClicked: room.model.requestRun()
                }

                RowLayout {
                    id: doneButtons
                    objectName: "doneButtons"
                    y: 8
                    visible: room.done
                    spacing: 20

                    // Only to an entry the run left: one that changed nothing left none.
                    LuminousLink {
                        objectName: "showInActivity"
                        visible: room.model.hasActivityEntry
                        Layout.minimumHeight: 44
                        text: qsTr("Show in Activity")
                        chevron: true
                        Accessible.name: LuminousStyle.linkLabel(qsTr("Show in"), qsTr("Activity"))
                        onClicked: room.openRoom("activity")
                    }
                    LuminousGlassButton {
                        objectName: "scanAgain"
                        Layout.minimumHeight: 44
                        text: qsTr("Scan again")
                        onClicked: room.model.scanAgain()
                    }
                }
            }
        }
    }

    Flickable {
        id: scroller
        objectName: "cardsScroller"
        x: 40 + Math.max(0, room.leftWidth) + 24
        y: 24
        width: room.rightWidth
        height: Math.max(0, room.height - 24)
        contentWidth: width
        contentHeight: cards.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // The cards keep clear of the bar while it shows.
        ScrollBar.vertical: LuminousScrollBar { id: cardsBar }

        SmartCareCards {
            id: cards
            width: scroller.width - cardsBar.reserve
            model: room.model
            onOpen: target => room.open(target)
        }
    }

    LuminousConfirmation {
        id: confirmation
        objectName: "runConfirmation"
        title: room.model.confirmTitle
        message: room.model.confirmMessage
        confirmLabel: qsTr("Run")
        holdSentence: room.model.cleanupHold
        onConfirmed: room.model.confirmRun()
        onProtectedItemsRequested: room.protectedItemsRequested()
        onCancelled: room.model.showConfirm = false
    }
}
