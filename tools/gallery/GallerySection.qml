import QtQuick
import Brimvel

// A titled block of a gallery page.
Column {
    id: section

    property string title
    default property alias content: body.data

    spacing: 12

    Text {
        text: section.title
        textFormat: Text.PlainText
        font: LuminousFonts.cardTitle
        color: "white"
    }

    Column {
        id: body
        spacing: 12
    }
}
