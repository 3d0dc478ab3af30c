import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brimvel

// The table card of a Clutter tab: the column header, then the rows of `rows` (file
// rows, and a header line before each group in the grouped tabs). The card is as tall as
// its rows, up to the height it is given; with `scrolls` the rows scroll inside it, with a
// scroll bar while they overflow, else the rows that do not fit are cut off at its lower
// edge.
LuminousGlass {
    id: table

    // 0 Large & Old, 1 Downloads, 2 Duplicates.
    property int tab: 0
    property ClutterRowsModel rows
    property ClutterViewModel model
    property bool scrolls: true

    readonly property real innerWidth: width - leftPadding - rightPadding
    // The width of the header and the rows: the card's, less the scroll bar while it shows.
    readonly property real rowsWidth: innerWidth - rowsBar.reserve
    // Duplicates: the name column has a set width and the folder column takes the rest
    // (what the row leaves beside its check box, icon, size, date and gaps: 196 points and
    // the date column). Each gets what its widest text needs
    // where both fit, borrowing from the date column what its own texts leave free; where
    // they still do not fit, the one that needs less gets it whole and the other is cut
    // (see `duplicateNameWidth`).
    readonly property real sharedWidth: rowsWidth - 196 - dateWidth
    // (Weighed on that tab only, a removal's note on every tab; `textRevision` is read so the
    // widths are weighed again when the texts change; a text is given two points over its
    // measure, which the drawn text may take.) A name shares its column with the "Keep" mark,
    // and a removal's note below it ("Protected: left in place") takes the column with its
    // disc; a folder link adds
    // its padding, the chevron and its gap, less the margin it borrows from the gap before
    // it.
    // No note, no need: the columns stay as they are.
    readonly property real noteWidth: rows && rows.textRevision >= 0 ? rows.widestText(ClutterRowsModel.ErrorRole, noteFont) : 0
    readonly property real noteNeed: noteWidth > 0 ? Math.ceil(noteWidth) + 2 + 28 : 0
    readonly property real nameNeed: tab === 2 && rows && rows.textRevision >= 0
                                     ? Math.max(Math.ceil(rows.widestText(ClutterRowsModel.NameRole, nameFont)) + 2
                                                + 8 + Math.ceil(keepMetrics.advanceWidth) + 16,
                                                noteNeed)
                                     : 0
    readonly property real folderNeed: tab === 2 && rows && rows.textRevision >= 0 ? Math.ceil(rows.widestText(ClutterRowsModel.FolderRole, folderFont)) + 2
                                                            + 8 + 4 + 12 - 4 : 0
    readonly property real dateNeed: tab === 2 && rows && rows.textRevision >= 0 ? Math.ceil(rows.widestText(ClutterRowsModel.DetailRole, detailFont)) + 2 : 170
    // What the date column (170 points) can spare beyond its widest line, and what it lends.
    readonly property real dateSpare: Math.max(0, 170 - Math.max(dateNeed, dateTitleMetrics.advanceWidth))
    readonly property real dateWidth: tab === 2 ? 170 - Math.min(dateSpare, Math.max(0, nameNeed + folderNeed - (rowsWidth - 366)))
                                                : 170
    readonly property real nameWidth: tab === 2 ? duplicateNameWidth() : -1
    // The folder column: what the name leaves in Duplicates, else a set width, less what a
    // removal's note needs beyond what the name column has beside it (the name column
    // takes what the others leave; the folder keeps at least 60 points).
    readonly property real folderWidth: tab === 2 ? Math.max(60, sharedWidth - nameWidth)
                                                  : noteNeed > 0 ? Math.max(60, Math.min(124, sharedWidth - noteNeed)) : 124
    readonly property font nameFont: LuminousFonts.font(13, Font.Medium)
    readonly property font folderFont: LuminousFonts.font(13, Font.DemiBold)
    readonly property font detailFont: LuminousFonts.font(12, Font.Normal)
    // The font of a row's note (LuminousNote), after its 28-point disc.
    readonly property font noteFont: LuminousFonts.font(12, Font.Normal)
    readonly property real fullHeight: 52 + 52 * (rows ? rows.fileCount : 0) + 44 * (rows ? rows.groupCount : 0)
    // The least height that still shows two whole rows (and the header of their group).
    readonly property real minimumHeight: Math.min(fullHeight, 52 + 2 * 52 + (tab === 0 ? 0 : 44))
    readonly property string dateTitle: tab === 0 ? qsTr("Last opened") : tab === 1 ? qsTr("Added") : qsTr("Created")

    objectName: "clutterTable"
    prominence: GlassProminence.light
    cornerRadius: 20
    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    bottomPadding: 8
    implicitHeight: fullHeight

    // A removal's note ("Protected: left in place") is never cut while the folder column
    // keeps its least width: a name elides in its middle, the note would lose its word.
    function duplicateNameWidth() {
        return Math.max(duplicateNameShare(), Math.min(noteNeed, sharedWidth - 60))
    }
    function duplicateNameShare() {
        const share = Math.max(120, Math.round(sharedWidth * 0.35))
        if (sharedWidth < 2 * 120)
            return share
        if (nameNeed + folderNeed <= sharedWidth)
            return Math.min(Math.max(share, nameNeed), sharedWidth - folderNeed)
        // Neither fits beside the other: the one that needs less gets it whole while that
        // leaves the other a fair part (two fifths), else the name keeps about a third.
        if (nameNeed <= folderNeed && nameNeed <= sharedWidth * 0.6)
            return Math.ceil(nameNeed)
        if (folderNeed < nameNeed && folderNeed <= sharedWidth * 0.6)
            return Math.floor(sharedWidth - folderNeed)
        return share
    }

    TextMetrics {
        id: dateTitleMetrics
        text: table.dateTitle
        font: LuminousFonts.font(12, Font.Medium)
    }
    TextMetrics {
        id: keepMetrics
        text: qsTr("Keep")
        font: LuminousFonts.font(11, Font.DemiBold)
    }

    ColumnLayout {
        width: parent.width
        height: parent.height
        spacing: 0

        RowLayout {
            objectName: "tableHeader"
            Layout.fillWidth: true
            Layout.rightMargin: rowsBar.reserve
            Layout.preferredHeight: 36
            spacing: 12
            Accessible.ignored: true

            Item { Layout.preferredWidth: 68 }
            Text {
                objectName: "nameTitle"
                Layout.fillWidth: table.nameWidth < 0
                Layout.preferredWidth: table.nameWidth < 0 ? -1 : table.nameWidth
                Layout.maximumWidth: table.nameWidth < 0 ? 100000 : table.nameWidth
                text: qsTr("Name"); textFormat: Text.PlainText
                font: LuminousFonts.font(12, Font.Medium); color: Qt.rgba(1, 1, 1, 0.85)
            }
            Text {
                objectName: "folderTitle"
                Layout.preferredWidth: table.folderWidth
                Layout.maximumWidth: table.folderWidth
                text: qsTr("Folder"); textFormat: Text.PlainText
                font: LuminousFonts.font(12, Font.Medium); color: Qt.rgba(1, 1, 1, 0.85)
            }
            Text {
                objectName: "sizeTitle"
                Layout.preferredWidth: 80
                text: qsTr("Size"); textFormat: Text.PlainText
                font: LuminousFonts.font(12, Font.Medium); color: Qt.rgba(1, 1, 1, 0.85)
            }
            Text {
                objectName: "dateTitle"
                Layout.preferredWidth: table.dateWidth
                text: table.dateTitle; textFormat: Text.PlainText
                font: LuminousFonts.font(12, Font.Medium); color: Qt.rgba(1, 1, 1, 0.85)
            }
        }

        ListView {
            id: list
            objectName: "tableRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            interactive: table.scrolls
            boundsBehavior: Flickable.StopAtBounds
            model: table.rows
            reuseItems: true
            ScrollBar.vertical: LuminousScrollBar { id: rowsBar; scrolls: table.scrolls }

            // Rows built anew (a removal took some away, a scan brought them again) keep the
            // place the list was scrolled to, as far as the rows left reach: a row that
            // failed to move stays in sight instead of the list jumping to its top.
            property real keptY: 0
            Connections {
                target: table.rows
                function onModelAboutToBeReset() { list.keptY = list.contentY - list.originY }
                function onModelReset() { Qt.callLater(list.restorePlace) }
            }
            // Placed twice: the rows the first placement brings into sight correct the list's
            // estimate of where its rows begin, and the place is taken again from those.
            function restorePlace() {
                for (let pass = 0; pass < 2; ++pass) {
                    list.forceLayout()
                    list.contentY = list.originY + Math.max(0, Math.min(list.keptY, list.contentHeight - list.height))
                }
            }

            delegate: Item {
                id: entry

                required property int index
                required property string rowType
                required property string path
                required property string shownPath
                required property string name
                required property string folder
                required property string sizeText
                required property string detail
                required property bool isDirectory
                required property bool checked
                required property bool selectable
                required property bool keeps
                required property string error
                required property string title
                required property int groupIndex

                readonly property bool isGroup: rowType === "group"

                width: table.rowsWidth
                height: isGroup ? 44 : 52

                Item {
                    objectName: "groupHeader:" + entry.title
                    anchors.fill: parent
                    visible: entry.isGroup

                    LuminousHairline { width: parent.width }
                    LuminousCheckbox {
                        objectName: "groupCheckbox"
                        visible: table.tab === 1
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        text: entry.title
                        font: LuminousFonts.font(13, Font.DemiBold)
                        checked: entry.checked
                        onToggled: {
                            const wanted = checked
                            checked = Qt.binding(() => entry.checked)
                            table.model.setDownloadGroup(entry.groupIndex, wanted)
                        }
                    }
                    Text {
                        objectName: "groupTitle"
                        visible: table.tab !== 1
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        text: entry.title
                        textFormat: Text.PlainText
                        font: LuminousFonts.font(13, Font.DemiBold)
                        color: "white"
                        maximumLineCount: 1
                        elide: Text.ElideMiddle
                    }
                }

                ClutterRow {
                    anchors.fill: parent
                    visible: !entry.isGroup
                    path: entry.path
                    shownPath: entry.shownPath
                    name: entry.name
                    folder: entry.folder
                    sizeText: entry.sizeText
                    detail: entry.detail
                    isDirectory: entry.isDirectory
                    checked: entry.checked
                    checkEnabled: entry.selectable
                    keeps: entry.keeps
                    error: entry.error
                    nameWidth: table.nameWidth
                    folderWidth: table.folderWidth
                    dateWidth: table.dateWidth
                    onToggled: table.model.toggleRow(table.tab, entry.index)
                    onRevealRequested: table.model.reveal(entry.path)
                }
            }
        }
    }
}
