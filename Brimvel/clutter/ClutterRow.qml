import QtQuick
import QtQuick.Layouts
import Brimvel

// One file row of a Clutter table: checkbox, icon, name (with the "Keep" mark and any
// removal error), folder link, size and date. The checkbox follows the core's selection;
// a click only asks the core to change it.
Item {
    id: row

    property string path
    // The path as the user knows it ("~/Downloads/a.zip"), for the eyes; `path` for the file.
    property string shownPath
    property string name
    property string folder
    property string sizeText
    property string detail
    property bool isDirectory: false
    property bool checked: false
    property bool checkEnabled: true
    property bool keeps: false
    property string error
    // The name column's width; negative: the name takes what the fixed columns leave.
    property real nameWidth: -1
    // The folder column's width.
    property real folderWidth: 124
    // The date column's width.
    property real dateWidth: 170

    signal toggled()
    signal revealRequested()

    objectName: "clutterRow:" + name
    implicitHeight: 52

    // The "Keep" mark beside the name while both fit on the name's line; where the mark
    // would cut a name the column could show alone, it goes under the name instead.
    readonly property real keepWidth: keepMetrics.advanceWidth + 16
    readonly property bool keepBelow: keeps && nameText.implicitWidth + 8 + keepWidth > nameBlock.width

    TextMetrics {
        id: keepMetrics
        text: qsTr("Keep")
        font: LuminousFonts.font(11, Font.DemiBold)
    }

    component KeepMark: Rectangle {
        objectName: "keepMark"
        implicitWidth: row.keepWidth
        implicitHeight: keepText.implicitHeight + 4
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.15)
        Text {
            id: keepText
            anchors.centerIn: parent
            text: qsTr("Keep")
            textFormat: Text.PlainText
            font: LuminousFonts.font(11, Font.DemiBold)
            color: "white"
        }
    }

    LuminousHairline { width: row.width }

    RowLayout {
        anchors.fill: parent
        spacing: 12

        LuminousCheckbox {
            objectName: "rowCheckbox"
            Layout.preferredWidth: 28
            text: ""
            enabled: row.checkEnabled
            checked: row.checked
            Accessible.name: row.name
            onToggled: {
                checked = Qt.binding(() => row.checked)
                row.toggled()
            }
        }
        LuminousFileIcon {
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            path: row.path
            isDirectory: row.isDirectory
            size: 28
        }
        Column {
            id: nameBlock
            Layout.fillWidth: row.nameWidth < 0
            Layout.preferredWidth: row.nameWidth < 0 ? -1 : row.nameWidth
            Layout.maximumWidth: row.nameWidth < 0 ? 100000 : row.nameWidth
            Layout.minimumWidth: 60
            spacing: 3

            RowLayout {
                width: parent.width
                spacing: 8
                Text {
                    id: nameText
                    objectName: "rowName"
                    Layout.fillWidth: true
                    text: row.name
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(13, Font.Medium)
                    color: "white"
                    maximumLineCount: 1
                    elide: Text.ElideMiddle
                }
                KeepMark {
                    visible: row.keeps && !row.keepBelow
                    Layout.preferredWidth: implicitWidth
                    Layout.preferredHeight: implicitHeight
                }
            }
            KeepMark {
                visible: row.keepBelow
            }
            LuminousNote {
                objectName: "rowError"
                width: parent.width
                visible: row.error.length > 0
                text: row.error
                stateKind: LuminousStateKind.danger
                // One line: the row keeps its height, and the whole sentence is its tooltip.
                maximumLineCount: 1
                LuminousHover { id: errorHover }
                LuminousToolTip {
                    hover: errorHover
                    text: row.error
                    visible: errorHover.hovered && row.error.length > 0
                }
            }
        }
        LuminousLink {
            objectName: "folderLink"
            // Its padding reaches into the gap before it, so its text lines up with the title.
            // Exactly the column's width, also where a removal's note narrows it below the
            // link's own: the text elides, the column lines up with its title.
            Layout.minimumWidth: row.folderWidth + 4
            Layout.preferredWidth: row.folderWidth + 4
            Layout.maximumWidth: row.folderWidth + 4
            Layout.leftMargin: -4
            Layout.minimumHeight: 44
            chevron: true
            elide: Text.ElideMiddle
            text: row.folder
            target: row.path
            Accessible.name: qsTr("Reveal in Finder")
            Accessible.description: row.shownPath
            onClicked: row.revealRequested()
            LuminousHover { id: linkHover }
            LuminousToolTip { objectName: "folderToolTip"; hover: linkHover; text: row.shownPath; visible: linkHover.hovered }
        }
        Text {
            objectName: "rowSize"
            Layout.preferredWidth: 80
            text: row.sizeText
            textFormat: Text.PlainText
            font: LuminousFonts.font(13, Font.DemiBold)
            color: "white"
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        Text {
            objectName: "rowDetail"
            Layout.preferredWidth: row.dateWidth
            text: row.detail
            textFormat: Text.PlainText
            font: LuminousFonts.font(12, Font.Normal)
            color: Qt.rgba(1, 1, 1, 0.85)
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
}
