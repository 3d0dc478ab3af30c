import QtQuick
import Brimvel

// A titled glass card of the Protection room that holds one section (the malware files,
// the commands that ran).
LuminousGlass {
    id: card

    property string title
    default property alias content: body.data

    prominence: GlassProminence.light
    cornerRadius: 20
    padding: 20

    Column {
        width: card.availableWidth
        spacing: 4

        Text {
            objectName: "cardTitle"
            width: parent.width
            bottomPadding: 8
            text: card.title
            textFormat: Text.PlainText
            font: LuminousFonts.cardTitle
            color: "white"
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: card.title
        }

        Column {
            id: body
            width: parent.width
            spacing: 0
        }
    }
}
