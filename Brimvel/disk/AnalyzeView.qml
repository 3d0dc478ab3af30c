import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Brimvel

// The Disk room: pick what to measure (the start-up volume, the home folder or a folder
// by path), scan it, walk the size tree folder by folder along a breadcrumb trail, see the
// current folder as a bubble map with a category legend or the scan's largest files, and
// move an item to the Trash after a confirmation, which a result line then reports.
// Nothing scans until Scan is pressed.
Item {
    id: room

    // The room's model, made when the room is shown and kept while the view lives.
    property AnalyzeViewModel viewModel: AnalyzeViewModel {}
    // Lists scroll inside the card (true in both shells).
    property bool scrolls: true
    // 0: By Category, 1: Largest Files.
    property int tab: 0
    // The room's title: what the shell's list calls the room ("Analyze" in the classic shell).
    property string title: qsTr("Disk")

    readonly property var tabNames: [qsTr("By Category"), qsTr("Largest Files")]
    readonly property bool scanning: viewModel.isScanning
    readonly property bool hasResult: viewModel.hasResult
    readonly property bool hasStarted: scanning || hasResult

    objectName: "analyzeView"

    // The protected items in Settings are asked for (removals are held).
    signal protectedItemsRequested()

    // The least height of the map, and of the Largest Files list (its line and three rows):
    // below it the room drops its artwork, so the smallest window keeps a map to read.
    readonly property real mapMinimumHeight: 200

    RoomScaffold {
        anchors.fill: parent
        contentMinimumHeight: (room.viewModel.hasCapacity ? volumeCard.implicitHeight + 16 : 0)
                              + mainCard.topPadding + mainCard.bottomPadding
                              + folderBar.implicitHeight + 12
                              + (trashNote.visible ? trashNote.implicitHeight + 12 : 0)
                              + (heldNote.visible ? heldNote.implicitHeight + 12 : 0)
                              + (unreadableNote.visible ? unreadableNote.implicitHeight + 12 : 0)
                              + room.mapMinimumHeight + 12 + bottomBar.implicitHeight
        title: room.title
        subtitle: qsTr("Visualize disk usage")
        family: LuminousFamily.cleanup
        object: LuminousAsset.donut

        ColumnLayout {
            anchors.fill: parent
            spacing: 16

            DiskVolumeCard {
                id: volumeCard
                Layout.fillWidth: true
                visible: room.viewModel.hasCapacity
                model: room.viewModel
            }

            LuminousGlass {
                id: mainCard
                objectName: "diskMainCard"
                Layout.fillWidth: true
                Layout.fillHeight: true
                prominence: GlassProminence.light
                cornerRadius: 20
                padding: 12

                ColumnLayout {
                    width: mainCard.availableWidth
                    height: mainCard.availableHeight
                    spacing: 12

                    Item {
                        id: cardContent
                        objectName: "cardContent"
                        Layout.fillWidth: true
                        Layout.fillHeight: true

                        DiskMessage {
                            objectName: "scanningMessage"
                            anchors.fill: parent
                            visible: room.scanning
                            title: qsTr("Scanning %1...").arg(room.viewModel.shownPath(room.viewModel.scanPath))
                            detail: qsTr("This may take a moment")
                            progress: room.viewModel.progressText
                            LuminousSpinner { size: 32; color: "white" }
                        }

                        DiskMessage {
                            objectName: "emptyMessage"
                            anchors.fill: parent
                            visible: !room.scanning && !room.hasResult
                            title: qsTr("Select a location and click Scan")
                            detail: qsTr("Visualize disk usage with an interactive folder map")
                            LuminousSymbol { name: "internaldrive.fill"; size: 32; color: "white" }
                        }

                        ColumnLayout {
                            objectName: "resultArea"
                            anchors.fill: parent
                            visible: !room.scanning && room.hasResult
                            spacing: 12

                            // The folder bar: back, the trail, the summary, the more menu.
                            RowLayout {
                                id: folderBar
                                objectName: "folderBar"
                                Layout.fillWidth: true
                                spacing: 8

                                LuminousGlassButton {
                                    objectName: "backButton"
                                    visible: room.viewModel.breadcrumbs.length >= 2
                                    text: qsTr("Back")
                                    Accessible.name: qsTr("Back")
                                    contentItem: Item {
                                        implicitWidth: 16
                                        implicitHeight: 16
                                        LuminousSymbol { anchors.centerIn: parent; name: "chevron.left"; size: 13; color: "white" }
                                    }
                                    onClicked: room.viewModel.goBack()
                                    LuminousHover { id: backHover }
                                    LuminousToolTip { text: qsTr("Back"); visible: backHover.hovered }
                                }

                                Flickable {
                                    id: crumbScroller
                                    objectName: "crumbRow"
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: 44
                                    contentWidth: crumbRow.implicitWidth
                                    contentHeight: height
                                    clip: true
                                    interactive: room.scrolls && contentWidth > width
                                    flickableDirection: Flickable.HorizontalFlick
                                    // The deepest crumbs show first.
                                    onContentWidthChanged: contentX = Math.max(0, contentWidth - width)
                                    onWidthChanged: contentX = Math.max(0, contentWidth - width)

                                    Row {
                                        id: crumbRow
                                        height: parent.height
                                        spacing: 8

                                        Repeater {
                                            model: room.viewModel.breadcrumbs

                                            Row {
                                                id: crumb
                                                required property var modelData
                                                required property int index
                                                readonly property bool last: index === room.viewModel.breadcrumbs.length - 1
                                                height: crumbRow.height
                                                spacing: 8

                                                LuminousSymbol {
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    visible: crumb.index > 0
                                                    name: "chevron.right"
                                                    size: 11
                                                    color: Qt.rgba(1, 1, 1, 0.75)
                                                }
                                                AbstractButton {
                                                    objectName: "crumb:" + crumb.modelData.name
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    implicitWidth: Math.max(44, Math.min(crumbLabel.implicitWidth, 260))
                                                    implicitHeight: 44
                                                    text: crumb.modelData.name
                                                    Accessible.name: text
                                                    contentItem: Text {
                                                        id: crumbLabel
                                                        text: crumb.modelData.name
                                                        textFormat: Text.PlainText
                                                        font: LuminousFonts.font(13, crumb.last ? Font.DemiBold : Font.Normal)
                                                        color: Qt.rgba(1, 1, 1, crumb.last ? 1 : 0.8)
                                                        verticalAlignment: Text.AlignVCenter
                                                        horizontalAlignment: Text.AlignHCenter
                                                        maximumLineCount: 1
                                                        elide: Text.ElideMiddle
                                                    }
                                                    background: Item {}
                                                    onClicked: room.viewModel.navigateTo(crumb.modelData)
                                                }
                                            }
                                        }
                                    }
                                }

                                Text {
                                    objectName: "folderSummary"
                                    Layout.leftMargin: 8
                                    visible: room.viewModel.currentNode !== null
                                    text: room.viewModel.summaryText
                                    textFormat: Text.PlainText
                                    font: LuminousFonts.font(13, Font.DemiBold)
                                    color: Qt.rgba(1, 1, 1, 0.85)
                                    maximumLineCount: 1
                                }

                                LuminousGlassButton {
                                    id: moreButton
                                    objectName: "moreMenu"
                                    visible: room.tab === 0 && room.viewModel.restNodes.length > 0
                                    text: room.viewModel.restLabel
                                    contentItem: Row {
                                        spacing: 6
                                        Text {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: moreButton.text
                                            textFormat: Text.PlainText
                                            font: LuminousFonts.font(12, Font.DemiBold)
                                            color: "white"
                                        }
                                        LuminousSymbol {
                                            anchors.verticalCenter: parent.verticalCenter
                                            name: "chevron.down"
                                            size: 11
                                            color: "white"
                                        }
                                    }
                                    onClicked: moreMenu.popup(moreButton, 0, moreButton.height)
                                    LuminousHover { id: moreHover }
                                    LuminousToolTip { text: qsTr("Items without a bubble"); visible: moreHover.hovered && !moreMenu.visible }

                                    LuminousMenu {
                                        id: moreMenu
                                        objectName: "moreMenuPopup"
                                        Repeater {
                                            model: moreMenu.visible ? room.viewModel.restMenuNodes : []
                                            LuminousMenuItem {
                                                required property var modelData
                                                text: room.viewModel.nodeTooltip(modelData)
                                                enabled: modelData.isDirectory
                                                onTriggered: room.viewModel.open(modelData)
                                            }
                                        }
                                        LuminousMenuItem {
                                            visible: room.viewModel.restNodes.length > room.viewModel.restMenuNodes.length
                                            height: visible ? implicitHeight : 0
                                            enabled: false
                                            text: qsTr("%1 more not listed").arg(room.viewModel.restNodes.length - room.viewModel.restMenuNodes.length)
                                        }
                                    }
                                }
                            }

                            // What the last move to the Trash did, from the map or the list.
                            LuminousNote {
                                id: trashNote
                                objectName: "trashResult"
                                Layout.fillWidth: true
                                visible: room.viewModel.trashResult.length > 0
                                text: room.viewModel.trashResult
                                stateKind: LuminousStateKind.good
                            }

                            // A move asked while removals are held: why nothing moved.
                            LuminousNote {
                                id: heldNote
                                objectName: "heldNotice"
                                Layout.fillWidth: true
                                visible: room.viewModel.heldNotice.length > 0
                                text: room.viewModel.heldNotice
                                stateKind: LuminousStateKind.attention
                            }

                            Text {
                                id: unreadableNote
                                objectName: "unreadableNote"
                                Layout.fillWidth: true
                                visible: room.viewModel.currentUnreadable
                                text: qsTr("Brimvel could not read this folder.")
                                textFormat: Text.PlainText
                                font: LuminousFonts.body
                                color: Qt.rgba(1, 1, 1, 0.85)
                            }

                            RowLayout {
                                objectName: "byCategory"
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                visible: room.tab === 0
                                spacing: 16

                                DiskBubbleMap {
                                    Layout.fillWidth: true
                                    Layout.fillHeight: true
                                    visible: room.viewModel.shownNodes.length > 0
                                    nodes: room.viewModel.shownNodes
                                    model: room.viewModel
                                    onOpenRequested: node => room.viewModel.open(node)
                                    onTrashRequested: node => room.viewModel.requestTrash(node)
                                }

                                // A folder read whole with nothing in it that takes room: a
                                // sentence where the map would be, not a blank card.
                                Text {
                                    objectName: "emptyFolderNote"
                                    Layout.fillWidth: true
                                    Layout.fillHeight: true
                                    visible: room.viewModel.shownNodes.length === 0 && !room.viewModel.currentUnreadable
                                    text: room.viewModel.children.length === 0
                                          ? qsTr("This folder is empty.")
                                          : qsTr("Nothing in this folder takes up space.")
                                    textFormat: Text.PlainText
                                    font: LuminousFonts.body
                                    color: Qt.rgba(1, 1, 1, 0.85)
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    wrapMode: Text.Wrap
                                }

                                // Only for a folder with something to sum: an empty one has no
                                // heading over nothing.
                                DiskCategoryLegend {
                                    Layout.preferredWidth: 200
                                    Layout.fillHeight: true
                                    visible: room.viewModel.legendRows.length > 0
                                    rows: room.viewModel.legendRows
                                    scrolls: room.scrolls
                                }
                            }

                            DiskLargestFiles {
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                visible: room.tab === 1
                                files: room.viewModel.topLargestFiles
                                emptyNote: room.viewModel.largestFilesNote
                                scopeName: room.viewModel.rootNode ? room.viewModel.rootNode.name : ""
                                scrolls: room.scrolls
                                model: room.viewModel
                                onTrashRequested: node => room.viewModel.requestTrash(node)
                            }
                        }
                    }

                    // The bottom bar: the tab picker, the scope menu, the path field, Scan.
                    LuminousGlass {
                        id: bottomBar
                        objectName: "bottomBar"
                        Layout.fillWidth: true
                        prominence: GlassProminence.standard
                        cornerRadius: 28
                        padding: 6

                        GridLayout {
                            id: barGrid
                            // One line while the picker and the controls fit beside each
                            // other, the path field given way down to its least width and the
                            // picker drawn compact; else the picker above the controls.
                            readonly property bool compact: bottomBar.availableWidth < 760
                            // What the path field may have on the one line (200 at most): the
                            // line less the picker, the spacer's two gaps and the other controls.
                            readonly property real pathRoom: bottomBar.availableWidth - tabPicker.implicitWidth - 2 * 12
                                                             - scopeMenu.implicitWidth - scanHolder.implicitWidth - 2 * 12
                            readonly property bool wide: pathField.visible
                                                         ? pathRoom >= 120
                                                         : bottomBar.availableWidth >= tabPicker.implicitWidth + controls.implicitWidth + 2 * 12
                            width: bottomBar.availableWidth
                            columns: wide ? 3 : 1
                            rowSpacing: 12
                            columnSpacing: 12

                            LuminousSegmentedPicker {
                                id: tabPicker
                                objectName: "tabPicker"
                                compact: barGrid.compact
                                title: qsTr("View")
                                options: [0, 1]
                                label: option => room.tabNames[option]
                                selection: room.tab
                                enabled: room.hasResult && !room.scanning
                                onActivated: value => room.tab = value
                            }

                            Item { visible: barGrid.wide; Layout.fillWidth: true }

                            RowLayout {
                                id: controls
                                Layout.alignment: Qt.AlignRight
                                spacing: 12

                                LuminousFilterMenu {
                                    id: scopeMenu
                                    objectName: "scopeMenu"
                                    title: qsTr("Scope")
                                    label: room.viewModel.scanScope
                                    selection: room.viewModel.scanScope
                                    options: room.viewModel.scopes
                                    onActivated: value => room.viewModel.scanScope = value
                                }

                                LuminousGlass {
                                    id: pathField
                                    objectName: "pathField"
                                    visible: room.viewModel.scanScope === "Custom"
                                    implicitWidth: barGrid.wide ? Math.min(200, barGrid.pathRoom) : 200
                                    implicitHeight: 44
                                    prominence: GlassProminence.standard
                                    cornerRadius: 22
                                    leftPadding: 16
                                    rightPadding: 16
                                    topPadding: 0
                                    bottomPadding: 0

                                    TextField {
                                        id: pathInput
                                        objectName: "pathInput"
                                        width: parent.width
                                        height: 44
                                        placeholderText: qsTr("Path")
                                        placeholderTextColor: Qt.rgba(1, 1, 1, 0.5)
                                        text: room.viewModel.customPath
                                        font: LuminousFonts.body
                                        color: "white"
                                        background: Item {}
                                        leftPadding: 0
                                        rightPadding: 0
                                        onTextEdited: room.viewModel.customPath = text
                                        onAccepted: focus = false
                                    }
                                }

                                Loader {
                                    id: scanHolder
                                    objectName: "scanButtonHolder"
                                    sourceComponent: room.hasStarted ? glassScan : primaryScan
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: primaryScan
        LuminousPrimaryButton {
            id: primaryButton
            objectName: "scanButton"
            text: qsTr("Scan")
            onClicked: room.viewModel.scan()
            contentItem: Row {
                spacing: 6
                LuminousSymbol { anchors.verticalCenter: parent.verticalCenter; name: "magnifyingglass"; size: 13; color: "white" }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: primaryButton.text
                    textFormat: Text.PlainText
                    font: primaryButton.font
                    color: "white"
                }
            }
        }
    }

    Component {
        id: glassScan
        LuminousGlassButton {
            id: glassButton
            objectName: "scanButton"
            text: qsTr("Scan")
            onClicked: room.viewModel.scan()
            contentItem: Row {
                spacing: 6
                LuminousSymbol { anchors.verticalCenter: parent.verticalCenter; name: "magnifyingglass"; size: 13; color: "white" }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: glassButton.text
                    textFormat: Text.PlainText
                    font: glassButton.font
                    color: "white"
                }
            }
        }
    }

    LuminousConfirmation {
        id: trashConfirmation
        objectName: "trashConfirmation"
        family: LuminousFamily.cleanup
        title: room.viewModel.trashTitle
        message: qsTr("You can put it back from the Trash until you empty it.")
        confirmLabel: qsTr("Move to Trash")
        holdSentence: room.viewModel.removalHold
        onConfirmed: room.viewModel.confirmTrash()
        onCancelled: room.viewModel.cancelTrash()
        onClosed: room.viewModel.showConfirm = false
        onProtectedItemsRequested: room.protectedItemsRequested()
    }

    Connections {
        target: room.viewModel
        function onChanged() {
            if (room.viewModel.showConfirm && !trashConfirmation.visible)
                trashConfirmation.open()
            if (room.viewModel.hasTrashError && !failureAlert.visible)
                failureAlert.open()
        }
    }

    // The failure of a move to the Trash: one sentence and OK, which Return, keypad Enter
    // and Space press too.
    T.Popup {
        id: failureAlert
        objectName: "trashFailure"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        padding: 24
        width: Math.min(440, parent ? parent.width - 48 : 440)
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        onClosed: room.viewModel.dismissTrashError()

        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.4) }
        background: Loader {
            active: failureAlert.visible
            sourceComponent: LuminousGlass {
                prominence: GlassProminence.standard
                cornerRadius: 20
                family: LuminousFamily.cleanup
                floating: true
            }
        }
        contentItem: Loader {
            active: failureAlert.visible
            focus: true
            sourceComponent: ColumnLayout {
                spacing: 12
                Luminous.family: LuminousFamily.cleanup
                Text {
                    objectName: "failureTitle"
                    Layout.fillWidth: true
                    text: qsTr("Couldn't move it to the Trash")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: LuminousFonts.cardTitle
                    color: "white"
                }
                Text {
                    objectName: "failureMessage"
                    Layout.fillWidth: true
                    text: room.viewModel.trashError
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: LuminousFonts.body
                    color: Qt.rgba(1, 1, 1, 0.85)
                }
                LuminousPrimaryButton {
                    objectName: "failureOK"
                    Layout.alignment: Qt.AlignRight
                    compact: true
                    text: qsTr("OK")
                    onClicked: failureAlert.close()
                    // Return, keypad Enter and Space close it too, as Escape and a click do.
                    LuminousAlertKeys { onActivated: failureAlert.close() }
                }
            }
        }
    }
}
