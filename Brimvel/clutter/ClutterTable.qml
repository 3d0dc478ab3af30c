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
    // Duplicates: the name column has a set width and the folder column takes the rest.
    readonly property real nameWidth: tab === 2 ? Math.max(120, Math.round((rowsWidth - 366) * 0.35)) : -1
    readonly property real fullHeight: 52 + 52 * (rows ? rows.fileCount : 0) + 44 * (rows ? rows.groupCount : 0)
    readonly property string dateTitle: tab === 0 ? qsTr("Last opened") : tab === 1 ? qsTr("Added") : qsTr("Created")

    objectName: "clutterTable"
    prominence: GlassProminence.light
    cornerRadius: 20
    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    bottomPadding: 8
    implicitHeight: fullHeight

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
                Layout.fillWidth: table.nameWidth < 0
                Layout.preferredWidth: table.nameWidth < 0 ? -1 : table.nameWidth
                text: qsTr("Name"); textFormat: Text.PlainText
                font: LuminousFonts.font(12, Font.Medium); color: Qt.rgba(1, 1, 1, 0.85)
            }
            Text {
                Layout.fillWidth: table.nameWidth >= 0
                Layout.preferredWidth: table.nameWidth >= 0 ? -1 : 124
                text: qsTr("Folder"); textFormat: Text.PlainText
                font: LuminousFonts.font(12, Font.Medium); color: Qt.rgba(1, 1, 1, 0.85)
            }
            Text {
                Layout.preferredWidth: 80
                text: qsTr("Size"); textFormat: Text.PlainText
                font: LuminousFonts.font(12, Font.Medium); color: Qt.rgba(1, 1, 1, 0.85)
            }
            Text {
                objectName: "dateTitle"
                Layout.preferredWidth: 170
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
                    onToggled: table.model.toggleRow(table.tab, entry.index)
                    onRevealRequested: table.model.reveal(entry.path)
                }
            }
        }
    }
}
