import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brimvel

// The review pile as a list with check boxes: each candidate's name, path, size and a
// button that shows it in the file manager; under the rows one button that hands the
// ticked candidates to the caller. It removes nothing and asks nothing itself.
ColumnLayout {
    id: list

    // A ReviewListModel: the candidates with their ticks.
    property var items: null
    // The button's words: what the caller's confirmation will do with the ticked ones.
    property string actionText: qsTr("Move selected to Trash")
    signal trashRequested()
    signal revealRequested(string path)

    spacing: 10

    Text {
        objectName: "reviewEmpty"
        visible: !list.items || list.items.count === 0
        text: qsTr("Nothing to review")
        textFormat: Text.PlainText
        font: LuminousFonts.body
        color: Qt.rgba(1, 1, 1, 0.85)
    }

    Repeater {
        model: list.items

        delegate: RowLayout {
            id: row
            objectName: "reviewRow"

            required property int index
            required property string displayName
            required property string path
            required property string shownPath
            required property string sizeText
            required property bool selected

            Layout.fillWidth: true
            Layout.minimumHeight: 44
            spacing: 12

            LuminousCheckbox {
                id: box
                objectName: "reviewCheck"
                Layout.fillWidth: true
                text: row.displayName
                checked: row.selected
                onToggled: list.items.setSelected(row.index, checked)

                // The row gives the labels their width; they shorten in the middle to fit.
                contentItem: Item {
                    implicitWidth: box.indicator.width + box.spacing
                    implicitHeight: labels.implicitHeight

                    Column {
                        id: labels
                        x: box.indicator.width + box.spacing
                        width: parent.width - x
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2

                        Text {
                            objectName: "reviewName"
                            width: parent.width
                            text: row.displayName
                            textFormat: Text.PlainText
                            font: LuminousFonts.font(13, Font.Medium)
                            color: "white"
                            maximumLineCount: 1
                            elide: Text.ElideMiddle
                        }
                        Text {
                            objectName: "reviewPath"
                            width: parent.width
                            text: row.shownPath
                            textFormat: Text.PlainText
                            font: LuminousFonts.caption
                            color: Qt.rgba(1, 1, 1, 0.85)
                            maximumLineCount: 1
                            elide: Text.ElideMiddle
                        }
                    }
                }
            }

            Text {
                objectName: "reviewSize"
                Layout.leftMargin: 8
                text: row.sizeText
                textFormat: Text.PlainText
                font: LuminousFonts.font(13, Font.DemiBold)
                color: "white"
            }

            T.AbstractButton {
                id: reveal
                objectName: "revealButton"
                implicitWidth: 44
                implicitHeight: 44
                opacity: pressed ? 0.6 : 1
                contentItem: LuminousSymbol { name: "folder"; size: 15; color: Qt.rgba(1, 1, 1, 0.85) }
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Reveal in Finder")
                Accessible.description: row.shownPath
                onClicked: list.revealRequested(row.path)
                // The button is as tall as its row: its tip opens by the pointer, below it,
                // never over the row above, whose item it would then seem to reveal.
                LuminousHover { id: revealHover }
                LuminousToolTip { hover: revealHover; text: qsTr("Reveal in Finder"); visible: revealHover.hovered }
            }
        }
    }

    LuminousGlassButton {
        objectName: "reviewTrashButton"
        Layout.fillWidth: true
        visible: list.items && list.items.count > 0
        enabled: list.items && list.items.selectedCount > 0
        text: list.actionText
        onClicked: list.trashRequested()
    }
}
