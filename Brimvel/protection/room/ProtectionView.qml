import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brimvel

// The Protection room: what the last protection scan and the background watch found,
// grouped by kind and level, with the signature status at the foot. It scrolls to (and
// marks for a moment) a finding that a notification or another room asked to show, and
// presents the remove sheet and the disk-image question when the view model asks.
Item {
    id: room

    required property ProtectionViewModelBase model
    // Sections in a scroll view (true), or laid over the room and clipped (false).
    property bool scrolls: true
    // The row marked after a scroll to it.
    property string highlightedID: ""

    objectName: "protectionView"

    Component.onCompleted: {
        model.roomShown()
        sync()
    }
    Component.onDestruction: model.roomHidden()

    Connections {
        target: room.model
        function onPresentationChanged() { room.sync() }
    }
    Connections {
        target: room.model.malwareRows
        function onCountChanged() { room.followFocus() }
    }

    // Opens or closes the sheets as the view model asks, and follows a pending focus.
    function sync() {
        if (removeSheet.asking && !removeSheet.opened)
            removeSheet.open()
        else if (!removeSheet.asking && removeSheet.visible) {
            removeSheet.answered = true
            removeSheet.close()
        }
        if (model.showsEjectedAlert && !diskImageAlert.visible)
            diskImageAlert.open()
        else if (!model.showsEjectedAlert && diskImageAlert.visible)
            diskImageAlert.close()
        followFocus()
    }

    function followFocus() {
        if (model.focusedFindingID.length === 0)
            return
        model.markSeen()
        const row = model.focusRowID
        if (row.length === 0)
            return
        scrollTo(row)
        highlightedID = row
        highlightTimer.restart()
        model.focus("")
    }

    function findRow(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findRow(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    // Centres the row of a finding in the scroll view (when the room scrolls).
    function scrollTo(findingID) {
        sections.forceLayout()
        const target = findRow(sections, "findingRow:" + findingID)
        if (!target || !room.scrolls)
            return
        const flick = scroller.contentItem
        const y = target.mapToItem(sections, 0, 0).y
        const top = y + target.height / 2 - scroller.height / 2
        flick.contentY = Math.max(0, Math.min(top, sections.height - scroller.height))
    }

    Timer {
        id: highlightTimer
        interval: 2500
        onTriggered: room.highlightedID = ""
    }

    Binding {
        target: scroller.contentItem
        property: "interactive"
        value: room.scrolls
    }

    RoomScaffold {
        anchors.fill: parent
        title: qsTr("Protection")
        subtitle: room.model.subtitle
        subtitleTint: room.model.subtitleTint
        family: LuminousFamily.protection
        object: LuminousAsset.shield
        // No check mark while anything is found: the shield shows the subtitle's level.
        objectState: room.model.heroState
        // Below this the room drops its artwork, so that the findings keep more than a sliver
        // beside the window's own notices: the first card, the next list's heading and the
        // first lines of its first row.
        contentMinimumHeight: 280 + 16 + signatureStatus.implicitHeight

        ColumnLayout {
            anchors.fill: parent
            spacing: 16

            Item {
                id: mainArea
                Layout.fillWidth: true
                Layout.fillHeight: true

                LuminousGlass {
                    objectName: "firstScanCard"
                    visible: room.model.firstScan
                    width: mainArea.width
                    prominence: GlassProminence.light
                    cornerRadius: 20
                    padding: 0
                    Item {
                        width: mainArea.width
                        implicitHeight: 160
                        LuminousSpinner {
                            anchors.centerIn: parent
                            size: 48
                        }
                    }
                }

                ScrollView {
                    id: scroller
                    objectName: "sectionScroller"
                    anchors.fill: parent
                    visible: !room.model.firstScan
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
                        id: sections
                        objectName: "sections"
                        width: scroller.availableWidth - sectionBar.reserve
                        spacing: 16

                        ProtectionInstantHistoryCard {
                            width: sections.width
                            visible: room.model.instantHistoryPhase > 0
                            model: room.model
                        }

                        ProtectionMalwareSection {
                            width: sections.width
                            visible: room.model.malwareRows.count > 0
                            model: room.model
                            highlightedID: room.highlightedID
                        }

                        ProtectionHistorySection {
                            width: sections.width
                            visible: room.model.historyRows.count > 0
                            model: room.model
                            highlightedID: room.highlightedID
                            onReviewRequested: id => room.scrollTo(id)
                        }

                        ProtectionClearCard {
                            width: sections.width
                            visible: room.model.hasReport && room.model.showsClearCard
                            model: room.model
                        }

                        ProtectionGroupCard {
                            objectName: "dangerousGroup"
                            width: sections.width
                            visible: room.model.hasReport && !room.model.showsClearCard
                                     && room.model.dangerousRows.count > 0
                            model: room.model
                            title: qsTr("Dangerous")
                            stateKind: LuminousStateKind.danger
                            rows: room.model.dangerousRows
                            highlightedID: room.highlightedID
                        }

                        ProtectionGroupCard {
                            objectName: "suspiciousGroup"
                            width: sections.width
                            visible: room.model.hasReport && !room.model.showsClearCard
                                     && room.model.suspiciousRows.count > 0
                            model: room.model
                            title: qsTr("Suspicious")
                            stateKind: LuminousStateKind.attention
                            rows: room.model.suspiciousRows
                            highlightedID: room.highlightedID
                        }

                        Repeater {
                            model: room.model.unreadableNotes
                            LuminousGlass {
                                required property string modelData
                                objectName: "unreadableNote"
                                width: sections.width
                                prominence: GlassProminence.light
                                cornerRadius: 20
                                padding: 16
                                LuminousNote {
                                    width: parent.width
                                    text: "Brimvel can't read " + modelData
                                    stateKind: LuminousStateKind.attention
                                }
                            }
                        }

                        ProtectionTrustList {
                            objectName: "trustedList"
                            width: sections.width
                            title: qsTr("Trusted (")
                            count: room.model.trustedCount
                            rows: room.model.trustedRows
                            buttonLabel: qsTr("Stop trusting")
                            onActionRequested: row => row.isHost ? room.model.stopTrustingHost(row.host)
                                                                 : room.model.stopTrusting(row.itemID)
                        }

                        ProtectionTrustList {
                            objectName: "dismissedList"
                            width: sections.width
                            title: qsTr("Dismissed (")
                            count: room.model.dismissedCount
                            rows: room.model.dismissedRows
                            buttonLabel: qsTr("Show again")
                            onActionRequested: row => room.model.showAgain(row.itemID)
                        }
                    }
                }
            }

            ProtectionSignatureStatus {
                id: signatureStatus
                Layout.fillWidth: true
                model: room.model
                showsRescan: !room.model.showsClearCard
            }
        }
    }

    ProtectionRemoveSheet {
        id: removeSheet
        model: room.model
    }

    ProtectionDiskImageAlert {
        id: diskImageAlert
        model: room.model
    }
}
