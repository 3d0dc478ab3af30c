import QtQuick
import QtQuick.Layouts
import Brimvel

// A folding card of what the user took off the findings lists ("Trusted (3)",
// "Dismissed (1)"): one row per item with the button that puts it back. It starts folded.
LuminousGlass {
    id: card

    // The label's start; the count and ")" follow.
    property string title
    property int count: 0
    property var rows: null
    property string buttonLabel
    property bool expanded: false

    // The button of a row: { key, itemID, host, text, isHost }.
    signal actionRequested(var row)

    prominence: GlassProminence.light
    cornerRadius: 20
    leftPadding: 20
    rightPadding: 20
    topPadding: 14
    bottomPadding: 14

    Column {
        width: card.availableWidth
        spacing: 0

        MouseArea {
            id: header
            objectName: "disclosureHeader"
            width: parent.width
            implicitHeight: Math.max(28, headerRow.implicitHeight)
            cursorShape: Qt.PointingHandCursor
            Accessible.role: Accessible.Button
            Accessible.name: headerText.text
            Accessible.checkable: true
            Accessible.checked: card.expanded
            Accessible.onPressAction: card.expanded = !card.expanded
            onClicked: card.expanded = !card.expanded

            Row {
                id: headerRow
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                LuminousSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron.right"
                    size: 11
                    color: "white"
                    rotation: card.expanded ? 90 : 0
                }
                Text {
                    id: headerText
                    objectName: "disclosureLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.title + card.count + ")"
                    textFormat: Text.PlainText
                    font: LuminousFonts.body
                    color: Qt.rgba(1, 1, 1, 0.85)
                }
            }
        }

        Column {
            objectName: "disclosureContent"
            width: parent.width
            visible: card.expanded
            topPadding: 8
            spacing: 8

            Repeater {
                model: card.rows
                RowLayout {
                    id: itemRow
                    required property var model
                    required property string key
                    required property string text
                    objectName: "trustRow:" + key
                    width: card.availableWidth
                    Text {
                        Layout.fillWidth: true
                        text: itemRow.text
                        textFormat: Text.PlainText
                        font: LuminousFonts.body
                        color: "white"
                        elide: Text.ElideMiddle
                    }
                    LuminousGlassButton {
                        objectName: "trustRowButton"
                        text: card.buttonLabel
                        onClicked: card.actionRequested({ itemID: itemRow.model.itemID,
                                                          host: itemRow.model.host || "",
                                                          isHost: itemRow.model.isHost === true })
                    }
                }
            }
        }
    }
}
