import QtQuick
import QtQuick.Layouts
import Brimvel

// A notice line of the Clutter room: an attention disc, the whole sentence, as many lines
// as it takes (the room's notices scroll where they would take the list's rows), and an
// optional action at the trailing end, on a light glass card.
LuminousGlass {
    id: notice

    property string text
    // The label of a button at the trailing end; none when empty.
    property string actionText

    signal actionTriggered()

    prominence: GlassProminence.light
    cornerRadius: 20
    leftPadding: 14
    rightPadding: 14
    topPadding: 8
    bottomPadding: 8
    implicitHeight: Math.max(52, row.implicitHeight + topPadding + bottomPadding)

    RowLayout {
        id: row
        width: parent.width
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14

        LuminousStateDisc { stateKind: LuminousStateKind.attention; size: 28 }
        Text {
            objectName: "noticeText"
            Layout.fillWidth: true
            text: notice.text
            textFormat: Text.PlainText
            font: LuminousFonts.body
            color: "white"
            wrapMode: Text.Wrap
        }
        LuminousGlassButton {
            objectName: "noticeAction"
            visible: notice.actionText.length > 0
            text: notice.actionText
            onClicked: notice.actionTriggered()
        }
    }
}
