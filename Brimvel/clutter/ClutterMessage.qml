import QtQuick
import Brimvel

// A plain message of the Clutter room on a light glass card.
LuminousGlass {
    id: message

    property string text

    prominence: GlassProminence.light
    cornerRadius: 20
    padding: 18

    Text {
        objectName: "messageText"
        width: parent.width
        text: message.text
        textFormat: Text.PlainText
        font: LuminousFonts.body
        color: Qt.rgba(1, 1, 1, 0.85)
        wrapMode: Text.Wrap
    }
}
