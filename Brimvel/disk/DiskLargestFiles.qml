import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brimvel

// The Largest Files tab: the scan's ten largest files, each with its icon, name and size,
// a button that reveals it and one that asks to move it to the Trash, or, for a protected
// file (no move takes it), a lock that says so in its place. A line over them,
// which scrolls with them, names what they are the largest of: the whole scan, whichever
// folder is open.
Item {
    id: list

    // FileNodes, largest first.
    property var files: []
    // The name of the scan's root, as its crumb shows it.
    property string scopeName
    property bool scrolls: true
    property AnalyzeViewModel model
    // Said instead of the list when the scan found no file; "" while there are files.
    property string emptyNote

    signal trashRequested(var node)

    objectName: "diskLargestFiles"

    component IconButton: AbstractButton {
        id: iconButton
        property string symbol
        property string help
        implicitWidth: 44
        implicitHeight: 44
        Accessible.name: text
        contentItem: Item {
            LuminousSymbol {
                anchors.centerIn: parent
                name: iconButton.symbol
                size: 13
                color: Qt.rgba(1, 1, 1, 0.85)
            }
        }
        background: Item {}
        LuminousHover { id: buttonHover }
        LuminousToolTip { text: iconButton.help; visible: buttonHover.hovered }
    }

    // No file to list: a sentence where the list would be, not a heading over nothing.
    Text {
        objectName: "largestFilesEmpty"
        anchors.fill: parent
        visible: list.files.length === 0 && list.emptyNote.length > 0
        text: list.emptyNote
        textFormat: Text.PlainText
        font: LuminousFonts.body
        color: Qt.rgba(1, 1, 1, 0.85)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }

    ListView {
        id: rows
        objectName: "largestFilesList"
        anchors.fill: parent
        visible: list.files.length > 0
        clip: true
        interactive: list.scrolls
        model: list.files
        ScrollBar.vertical: LuminousScrollBar { id: rowsBar; scrolls: list.scrolls }

        // The line that names the scope scrolls with the rows, so no row ever slides
        // beneath it.
        header: Text {
            objectName: "largestScope"
            // Clear of the scroll bar without asking it (its showing depends on this line).
            width: rows.width
            rightPadding: 12
            text: qsTr("Largest files in %1").arg(list.scopeName)
            textFormat: Text.PlainText
            font: LuminousFonts.font(12, Font.DemiBold)
            color: Qt.rgba(1, 1, 1, 0.85)
            maximumLineCount: 1
            elide: Text.ElideMiddle
            bottomPadding: 4
        }

        delegate: Column {
            id: row
            required property var modelData
            required property int index
            readonly property bool isProtected: {
                list.model ? list.model.protectedPass : 0
                return list.model ? list.model.isProtected(row.modelData) : false
            }
            width: rows.width - rowsBar.reserve

            RowLayout {
                objectName: "fileRow:" + row.modelData.name
                width: parent.width
                height: Math.max(44, implicitHeight)
                spacing: 12

                LuminousFileIcon {
                    path: row.modelData.path
                    isDirectory: row.modelData.isDirectory
                    size: 28
                }
                Text {
                    objectName: "fileName"
                    Layout.fillWidth: true
                    text: row.modelData.name
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(13, Font.Medium)
                    color: "white"
                    maximumLineCount: 1
                    elide: Text.ElideMiddle
                    LuminousHover { id: nameHover }
                    LuminousToolTip {
                        hover: nameHover
                        text: list.model ? list.model.shownPath(row.modelData.path) : ""
                        visible: nameHover.hovered
                    }
                }
                Text {
                    objectName: "fileSize"
                    text: { row.modelData.size; return list.model ? list.model.sizeText(row.modelData) : "" }
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(13, Font.DemiBold)
                    color: "white"
                }
                IconButton {
                    objectName: "revealButton"
                    symbol: "folder"
                    help: qsTr("Reveal in Finder")
                    text: qsTr("Reveal in Finder") + ": " + row.modelData.name
                    onClicked: if (list.model) list.model.reveal(row.modelData)
                }
                IconButton {
                    objectName: "trashButton"
                    visible: !row.isProtected
                    symbol: "trash"
                    help: qsTr("Move to Trash")
                    text: qsTr("Move to Trash") + ": " + row.modelData.name
                    onClicked: list.trashRequested(row.modelData)
                }
                Item {
                    objectName: "protectedMark"
                    visible: row.isProtected
                    implicitWidth: 44
                    implicitHeight: 44
                    Accessible.role: Accessible.StaticText
                    Accessible.name: qsTr("Protected: stays in place") + ": " + row.modelData.name
                    LuminousSymbol {
                        anchors.centerIn: parent
                        name: "lock.fill"
                        size: 13
                        color: Qt.rgba(1, 1, 1, 0.85)
                    }
                    LuminousHover { id: lockHover }
                    LuminousToolTip {
                        hover: lockHover
                        text: qsTr("A protected item: Brimvel leaves it in place. Protected items are listed in Settings.")
                        visible: lockHover.hovered
                    }
                }
            }

            Rectangle {
                objectName: "rowDivider"
                visible: row.index < list.files.length - 1
                width: parent.width
                height: 1
                color: Qt.rgba(1, 1, 1, 0.12)
            }
        }
    }
}
