import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brimvel

// The Clutter room: large and old files, old downloads and duplicate files in three
// tabs, with one selection across them and a bar that moves the chosen items to the
// Trash after a confirmation. The first scan starts when the room first comes on screen;
// the duplicate scan when the Duplicates tab is first chosen.
Item {
    id: room

    required property ClutterViewModel model
    // Tables scroll inside their cards (true), or are cut off at the room's bottom.
    property bool scrolls: true
    readonly property bool showsStopped: !model.isScanning && model.wasStopped && model.tab !== 2

    objectName: "clutterView"

    // The protected items in Settings are asked for (removals are held).
    signal protectedItemsRequested()

    Component.onCompleted: model.roomShown()

    // "Modified 2 hours ago" and the Downloads age limit follow the clock: read again when
    // the room comes back on screen, and while it is shown whenever a date line turns over.
    onVisibleChanged: if (visible) model.refreshDates()
    Timer {
        objectName: "dateTick"
        interval: room.model.dateTickInterval
        repeat: true
        running: room.visible
        onTriggered: room.model.refreshDates()
    }

    RoomScaffold {
        id: scaffold
        anchors.fill: parent
        // Below this the room drops its artwork, so the list keeps two whole rows beside
        // every notice shown (the window's own notices take height from the room too).
        contentMinimumHeight: toolbar.implicitHeight + 12 + (progress.visible ? progress.implicitHeight + 12 : 0)
                              + (notices.visible ? noticeColumn.implicitHeight + 12 : 0)
                              + tabList.minimumHeight + 12 + bottomBar.implicitHeight
        title: qsTr("Clutter")
        subtitle: qsTr("Large and forgotten files you may no longer need")
        family: LuminousFamily.cleanup
        object: LuminousAsset.documents

        ColumnLayout {
            id: column
            anchors.fill: parent
            spacing: 12

            // Toolbar: the tab picker at the left, the tab's controls and Refresh at the
            // right, on one line when they fit, else the picker above them. Below 800 points
            // (the full-size toolbar of the Duplicates tab takes about 790) the picker and
            // the buttons are drawn compact, which keeps the toolbar on one line beside the
            // rail of the smallest window and leaves the list its rows. Placed by hand from
            // the pieces' implicit widths, so a button that shows or hides (Select
            // Duplicates after a scan) moves the others at once.
            Item {
                id: toolbar
                objectName: "toolbar"
                Layout.fillWidth: true
                // Weighed on the column's width, which the toolbar fills: the toolbar has a
                // width only once the column has laid it out, and its height is part of what
                // the room weighs its artwork by, which moves the column.
                readonly property bool compact: column.width < 800
                readonly property real gap: compact ? 8 : 12
                readonly property bool wide: picker.implicitWidth + gap + controls.implicitWidth + gap
                                             + refresh.implicitWidth <= column.width
                readonly property real lineHeight: Math.max(controls.implicitHeight, refresh.implicitHeight)
                implicitHeight: wide ? Math.max(picker.implicitHeight, lineHeight)
                                     : picker.implicitHeight + 12 + lineHeight

                LuminousSegmentedPicker {
                    id: picker
                    objectName: "tabPicker"
                    y: toolbar.wide ? (toolbar.height - height) / 2 : 0
                    compact: toolbar.compact
                    title: qsTr("Clutter")
                    options: [0, 1, 2]
                    label: option => room.model.tabLabels[option]
                    selection: room.model.tab
                    onActivated: value => room.model.tab = value
                }
                Loader {
                    id: controls
                    objectName: "tabControls"
                    x: toolbar.wide ? refresh.x - toolbar.gap - width : 0
                    y: toolbar.wide ? (toolbar.height - height) / 2 : picker.implicitHeight + 12
                    sourceComponent: room.model.tab === 0 ? largeFilters
                                     : room.model.tab === 1 ? downloadsFilters : duplicateActions
                }
                LuminousGlassButton {
                    id: refresh
                    objectName: "refreshButton"
                    x: toolbar.width - width
                    y: controls.y + (controls.height - height) / 2
                    compact: toolbar.compact
                    enabled: room.model.canRefresh
                    Accessible.name: qsTr("Refresh")
                    contentItem: LuminousSymbol { name: "arrow.clockwise"; size: 16; color: "white" }
                    onClicked: room.model.refresh()
                    LuminousHover { id: refreshHover }
                    LuminousToolTip { text: qsTr("Refresh"); visible: refreshHover.hovered }
                }
            }

            ClutterProgress {
                id: progress
                objectName: "scanProgress"
                Layout.fillWidth: true
                visible: room.model.isScanning
                text: room.model.progressText
                onStop: room.model.stop()
            }

            // The notices, as tall as they are, unless the list would then lose its two
            // rows: then they scroll in what the list leaves them.
            Flickable {
                id: notices
                objectName: "notices"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(noticeColumn.implicitHeight,
                                                 Math.max(52, column.height - toolbar.implicitHeight - 12
                                                              - (progress.visible ? progress.implicitHeight + 12 : 0)
                                                              - tabList.minimumHeight - 12
                                                              - bottomBar.implicitHeight - 12))
                // Said from the notices' own conditions: a column in a hidden parent has
                // no visible child and so no height.
                visible: room.showsStopped || room.model.heldNotice !== "" || room.model.outcomeNotice !== ""
                         || room.model.unreadableFolders.length > 0
                contentWidth: width
                contentHeight: noticeColumn.implicitHeight
                clip: true
                interactive: contentHeight > height
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: LuminousScrollBar { id: noticesBar }

                // The bar's room beside the notices, taken once the layout has settled (the
                // notices' height follows their width, which the bar narrows).
                property real barReserve: 0
                readonly property real wantedReserve: noticesBar.reserve
                onWantedReserveChanged: Qt.callLater(() => notices.barReserve = notices.wantedReserve)

                Column {
                    id: noticeColumn
                    width: notices.width - notices.barReserve
                    spacing: 12

                    ClutterNotice {
                        objectName: "scanStopped"
                        width: parent.width
                        visible: room.showsStopped
                        text: qsTr("Scan stopped — results are incomplete")
                    }
                    ClutterNotice {
                        id: heldNotice
                        objectName: "heldNotice"
                        width: parent.width
                        visible: text !== ""
                        text: room.model.heldNotice
                        actionText: qsTr("Protected Items…")
                        onActionTriggered: room.protectedItemsRequested()
                    }
                    ClutterNotice {
                        id: removalOutcome
                        objectName: "removalOutcome"
                        width: parent.width
                        visible: text !== ""
                        text: room.model.outcomeNotice
                    }
                    Repeater {
                        model: room.model.unreadableFolders
                        ClutterNotice {
                            required property string modelData
                            objectName: "unreadable:" + modelData
                            width: noticeColumn.width
                            text: qsTr("Brimvel can't read %1").arg(modelData)
                            actionText: qsTr("Open System Settings")
                            onActionTriggered: room.model.openPrivacySettings()
                        }
                    }
                }
            }

            Loader {
                id: tabList
                objectName: "tabList"
                readonly property real minimumHeight: item ? item.minimumHeight : 0
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: minimumHeight
                sourceComponent: room.model.tab === 0 ? largeList : room.model.tab === 1 ? downloadsList : duplicatesList
            }

            LuminousGlass {
                id: bottomBar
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
                    Text {
                        objectName: "selectionText"
                        Layout.fillWidth: true
                        text: room.model.bottomText
                        textFormat: Text.PlainText
                        font: LuminousFonts.font(20, Font.Bold)
                        color: "white"
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 14
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                    LuminousPrimaryButton {
                        objectName: "trashButton"
                        enabled: room.model.canTrash
                        text: qsTr("Move to Trash")
                        onClicked: room.model.requestTrash()
                    }
                }
            }
        }

        LuminousConfirmation {
            id: confirmation
            objectName: "clutterConfirmation"
            title: room.model.confirmTitle
            message: room.model.confirmMessage
            confirmLabel: qsTr("Move to Trash")
            holdSentence: room.model.removalHold
            onConfirmed: room.model.confirmTrash()
            onCancelled: room.model.cancelTrash()
            onProtectedItemsRequested: room.protectedItemsRequested()
        }
    }

    Connections {
        target: room.model
        function onStateChanged() {
            if (room.model.showConfirm && !confirmation.opened)
                confirmation.open()
        }
        // Once the notices have laid out what the removal did.
        function onRemovalEnded() { Qt.callLater(room.showRemovalSentence) }
    }

    // Where the notices scroll in what the list leaves them, a removal's sentence (why it
    // was held, or what it could not move) is brought into their view.
    function showRemovalSentence() {
        if (!notices.visible)
            return
        if (heldNotice.visible)
            bringIntoView(heldNotice)
        else if (removalOutcome.visible)
            bringIntoView(removalOutcome)
    }
    // Its start first, where the notice is taller than what the notices have.
    function bringIntoView(line: Item) {
        if (line.y < notices.contentY || line.height > notices.height)
            notices.contentY = line.y
        else if (line.y + line.height > notices.contentY + notices.height)
            notices.contentY = line.y + line.height - notices.height
    }

    Component { id: largeFilters; LargeOldFilters { model: room.model; compact: toolbar.compact } }
    Component { id: downloadsFilters; DownloadsFilters { model: room.model; compact: toolbar.compact } }
    Component { id: duplicateActions; DuplicatesActions { model: room.model; compact: toolbar.compact } }
    Component { id: largeList; LargeOldList { model: room.model; scrolls: room.scrolls } }
    Component { id: downloadsList; DownloadsList { model: room.model; scrolls: room.scrolls } }
    Component { id: duplicatesList; DuplicatesList { model: room.model; scrolls: room.scrolls } }
}
