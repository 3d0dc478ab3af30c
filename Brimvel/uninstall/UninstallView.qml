import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brimvel

// The Uninstall room ("Apps"): the installed applications with their sizes and last use,
// a "Show" filter, a sort menu and a search; ticking an application shows its related
// files beside the list, and "Move to Trash" moves it with them to the Trash after a
// confirmation. The room loads the inventory each time it is shown.
Item {
    id: room

    // The room's model; a new room makes a new one.
    property UninstallViewModel viewModel: UninstallViewModel {}
    // Lists scroll (true), or are laid out from the top and clipped (false).
    property bool scrolls: true
    // Drawn on the window's backdrop (true), or on a backdrop of its own.
    property bool onBackdrop: true
    // The search field is open.
    property bool isSearching: false
    // The room's title: what the shell's list calls the room ("Uninstall" in the classic shell).
    property string title: qsTr("Apps")

    readonly property var roomState: viewModel.state
    readonly property bool loading: roomState.isLoading
    readonly property bool empty: !loading && roomState.appCount === 0
    readonly property bool working: !loading && !empty

    objectName: "uninstallView"

    // The protected items in Settings are asked for (removals are held).
    signal protectedItemsRequested()

    Component.onCompleted: viewModel.load()

    function closeSearch() {
        viewModel.searchText = ""
        isSearching = false
    }

    LuminousScene {
        anchors.fill: parent
        visible: !room.onBackdrop
        family: LuminousFamily.apps
    }

    RoomScaffold {
        id: scaffold
        anchors.fill: parent
        title: room.title
        subtitle: room.viewModel.subtitle
        family: LuminousFamily.apps
        object: LuminousAsset.appStack
        // Below this the room drops its artwork, so that the list keeps two whole rows
        // beside every note shown (the window's own notices take height from the room too).
        contentMinimumHeight: !room.working ? 0
            : noteHeight(resultNote) + noteHeight(heldNote) + noteHeight(errorNote) + toolbar.implicitHeight + 16
              + 2 * 72 + 16 + 16 + bottomBar.implicitHeight

        function noteHeight(note) { return note.visible ? note.implicitHeight + 16 : 0 }

        ColumnLayout {
            anchors.fill: parent
            spacing: 16

            LuminousNote {
                id: resultNote
                objectName: "uninstallResult"
                Layout.fillWidth: true
                visible: !room.loading && room.roomState.uninstallResult.length > 0
                stateKind: LuminousStateKind.good
                text: room.roomState.uninstallResult
            }

            LuminousNote {
                id: heldNote
                objectName: "uninstallHeld"
                Layout.fillWidth: true
                visible: !room.loading && room.roomState.heldNote.length > 0
                stateKind: LuminousStateKind.attention
                text: room.roomState.heldNote
            }

            LuminousNote {
                id: errorNote
                objectName: "uninstallError"
                Layout.fillWidth: true
                visible: !room.loading && room.roomState.uninstallError.length > 0
                stateKind: LuminousStateKind.attention
                text: room.roomState.uninstallError
            }

            LuminousGlass {
                objectName: "loadingState"
                Layout.fillWidth: true
                visible: room.loading
                prominence: GlassProminence.light
                cornerRadius: 20
                leftPadding: 18
                rightPadding: 18
                topPadding: 0
                bottomPadding: 0

                Item {
                    anchors.fill: parent
                    implicitHeight: Math.max(52, loadingRow.implicitHeight)
                    RowLayout {
                        id: loadingRow
                        anchors.fill: parent
                        spacing: 12
                        LuminousSpinner { size: 16 }
                        Text {
                            Layout.fillWidth: true
                            text: qsTr("Scanning applications...")
                            textFormat: Text.PlainText
                            font: LuminousFonts.body
                            color: "white"
                        }
                    }
                }
            }

            LuminousGlass {
                objectName: "emptyState"
                Layout.fillWidth: true
                visible: room.empty
                prominence: GlassProminence.light
                cornerRadius: 20
                padding: 24

                RowLayout {
                    anchors.fill: parent
                    spacing: 16
                    LuminousSymbol {
                        name: "app.dashed"
                        size: 26
                        color: "white"
                        Accessible.ignored: true
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Text {
                            Layout.fillWidth: true
                            text: qsTr("No applications found")
                            textFormat: Text.PlainText
                            font: LuminousFonts.cardTitle
                            color: "white"
                        }
                        Text {
                            Layout.fillWidth: true
                            text: qsTr("Could not locate any installed applications")
                            textFormat: Text.PlainText
                            font: LuminousFonts.body
                            color: Qt.rgba(1, 1, 1, 0.85)
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }

            // The toolbar: "Show", "Sort", and the search.
            RowLayout {
                id: toolbar
                objectName: "uninstallToolbar"
                Layout.fillWidth: true
                visible: room.working
                spacing: 12

                LuminousSegmentedPicker {
                    objectName: "showPicker"
                    title: qsTr("Show")
                    options: [0, 1]
                    label: option => option === 0 ? qsTr("All") : qsTr("Unused for 6+ months")
                    selection: room.viewModel.filter
                    onActivated: value => room.viewModel.filter = value
                }

                LuminousFilterMenu {
                    objectName: "sortMenu"
                    title: qsTr("Sort")
                    label: room.viewModel.sortLabel
                    selection: room.viewModel.sortBy
                    options: room.viewModel.sortOptions
                    onActivated: value => room.viewModel.sortBy = value
                }

                Item { Layout.fillWidth: true }

                LuminousGlassButton {
                    objectName: "searchButton"
                    visible: !room.isSearching && room.roomState.searchText.length === 0
                    text: qsTr("Search apps")
                    contentItem: LuminousSymbol { name: "magnifyingglass"; size: 15 }
                    Accessible.name: qsTr("Search apps")
                    onClicked: room.isSearching = true
                    LuminousHover { id: searchHover }
                    LuminousToolTip { text: qsTr("Search apps"); visible: searchHover.hovered }
                }

                LuminousGlass {
                    objectName: "searchField"
                    visible: room.isSearching || room.roomState.searchText.length > 0
                    Layout.minimumWidth: 140
                    Layout.maximumWidth: 260
                    Layout.fillWidth: true
                    Layout.minimumHeight: 44
                    prominence: GlassProminence.standard
                    cornerRadius: 22
                    leftPadding: 16
                    rightPadding: 0
                    topPadding: 0
                    bottomPadding: 0

                    RowLayout {
                        anchors.fill: parent
                        spacing: 8
                        LuminousSymbol {
                            name: "magnifyingglass"
                            size: 15
                            color: Qt.rgba(1, 1, 1, 0.85)
                            Accessible.ignored: true
                        }
                        TextInput {
                            id: searchInput
                            objectName: "searchInput"
                            Layout.fillWidth: true
                            text: room.roomState.searchText
                            font: LuminousFonts.body
                            color: "white"
                            selectionColor: Qt.rgba(1, 1, 1, 0.3)
                            clip: true
                            Accessible.role: Accessible.EditableText
                            Accessible.name: qsTr("Search apps...")
                            onTextEdited: room.viewModel.searchText = text
                            Keys.onEscapePressed: room.closeSearch()
                            onActiveFocusChanged: {
                                if (!activeFocus && room.roomState.searchText.length === 0)
                                    room.isSearching = false
                            }
                            onVisibleChanged: if (visible) forceActiveFocus()

                            Text {
                                anchors.fill: parent
                                visible: searchInput.text.length === 0
                                text: qsTr("Search apps...")
                                textFormat: Text.PlainText
                                font: searchInput.font
                                color: Qt.rgba(1, 1, 1, 0.5)
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                        Item {
                            objectName: "clearSearch"
                            Layout.preferredWidth: 44
                            Layout.preferredHeight: 44
                            Accessible.role: Accessible.Button
                            Accessible.name: qsTr("Clear search")
                            LuminousSymbol {
                                anchors.centerIn: parent
                                name: "xmark.circle.fill"
                                size: 15
                                color: Qt.rgba(1, 1, 1, 0.85)
                            }
                            TapHandler { onTapped: room.closeSearch() }
                        }
                    }
                }
            }

            // The work area: the list card and the related-files pane.
            Item {
                id: workArea
                objectName: "workArea"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: room.working

                readonly property real paneWidth: Math.min(Math.max(Math.round(0.4 * width), 280), 440)

                LuminousGlass {
                    id: listCard
                    objectName: "appList"
                    width: Math.max(0, workArea.width - workArea.paneWidth - 16)
                    height: Math.min(workArea.height, Math.max(appRows.count, 1) * 72 + 16)
                    prominence: GlassProminence.light
                    cornerRadius: 20
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 8
                    bottomPadding: 8
                    focusPolicy: Qt.StrongFocus
                    activeFocusOnTab: true
                    Accessible.role: Accessible.List
                    Accessible.name: qsTr("Applications")

                    Keys.onUpPressed: event => event.accepted = room.viewModel.moveSelection(-1)
                    Keys.onDownPressed: event => event.accepted = room.viewModel.moveSelection(1)

                    Item {
                        anchors.fill: parent
                        ListView {
                            id: appRows
                            objectName: "appRows"
                            anchors.fill: parent
                            clip: true
                            interactive: room.scrolls
                            boundsBehavior: Flickable.StopAtBounds
                            reuseItems: true
                            model: room.viewModel.rows
                            ScrollBar.vertical: LuminousScrollBar { id: appRowsBar; scrolls: room.scrolls }

                            delegate: Item {
                                id: rowItem
                                required property string appID
                                required property string name
                                required property string path
                                required property string detail
                                required property string toolTip
                                required property bool isUnused
                                required property bool isSelected
                                required property bool isFirst
                                // Clear of the scroll bar while it shows.
                                width: ListView.view.width - appRowsBar.reserve
                                height: 72

                                AppsRow {
                                    width: parent.width
                                    appID: rowItem.appID
                                    name: rowItem.name
                                    path: rowItem.path
                                    detail: rowItem.detail
                                    toolTip: rowItem.toolTip
                                    isUnused: rowItem.isUnused
                                    isSelected: rowItem.isSelected
                                    focusPolicy: Qt.NoFocus
                                    onSelectionRequested: selected => {
                                        listCard.forceActiveFocus()
                                        if (selected)
                                            room.viewModel.select(rowItem.appID)
                                        else
                                            room.viewModel.deselect()
                                    }
                                }
                                LuminousHairline {
                                    objectName: "rowHairline"
                                    width: parent.width
                                    anchors.top: parent.top
                                    visible: !rowItem.isFirst
                                }
                            }
                        }

                        Text {
                            objectName: "noMatch"
                            width: parent.width
                            height: 72
                            visible: appRows.count === 0
                            text: qsTr("No apps match.")
                            textFormat: Text.PlainText
                            font: LuminousFonts.body
                            color: Qt.rgba(1, 1, 1, 0.85)
                            verticalAlignment: Text.AlignVCenter
                        }
                    }

                    // A new selection scrolls into view; clearing it scrolls nothing.
                    property string shownSelection: ""
                    Connections {
                        target: room.viewModel
                        function onStateChanged() {
                            const selected = room.viewModel.selectedID
                            if (selected === listCard.shownSelection)
                                return
                            listCard.shownSelection = selected
                            if (selected.length > 0 && room.viewModel.selectedRow >= 0)
                                appRows.positionViewAtIndex(room.viewModel.selectedRow, ListView.Contain)
                        }
                    }
                }

                AppsRelatedFiles {
                    id: relatedFiles
                    x: workArea.width - width
                    width: workArea.paneWidth
                    height: Math.min(implicitHeight, workArea.height)
                    scrolls: room.scrolls
                    searching: room.roomState.isFindingRemnants
                    app: room.viewModel.selectedInfo ?? null
                    remnants: room.viewModel.remnants
                }
            }

            // The bottom bar: what is selected, and "Move to Trash".
            LuminousGlass {
                id: bottomBar
                objectName: "bottomBar"
                Layout.fillWidth: true
                visible: room.working
                prominence: GlassProminence.light
                cornerRadius: 20
                leftPadding: 24
                rightPadding: 12
                topPadding: 12
                bottomPadding: 12

                RowLayout {
                    anchors.fill: parent
                    spacing: 16
                    Text {
                        objectName: "selectionText"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        text: room.viewModel.selectionText
                        textFormat: Text.PlainText
                        font: LuminousFonts.font(20, Font.Bold)
                        color: "white"
                        maximumLineCount: 1
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 14
                        elide: Text.ElideRight
                    }
                    Item { Layout.preferredWidth: 8 }
                    LuminousPrimaryButton {
                        objectName: "moveToTrash"
                        text: qsTr("Move to Trash")
                        enabled: room.viewModel.canUninstall
                        onClicked: {
                            room.viewModel.requestUninstall()
                            confirmation.open()
                        }
                    }
                }
            }
        }
    }

    LuminousConfirmation {
        id: confirmation
        objectName: "uninstallConfirmation"
        family: LuminousFamily.apps
        title: qsTr("Confirm Uninstall")
        message: room.viewModel.confirmationMessage
        confirmLabel: qsTr("Move to Trash")
        holdSentence: room.roomState.removalHold
        onConfirmed: room.viewModel.confirmUninstall()
        onProtectedItemsRequested: room.protectedItemsRequested()
    }
}
