import QtQuick
import Brimvel

// A glass card of a Settings page holding a column of rows, as wide as the page.
LuminousGlass {
    id: card

    default property alias rows: column.data

    width: parent ? parent.width : implicitWidth
    prominence: GlassProminence.light
    cornerRadius: 20
    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    bottomPadding: 8

    Column {
        id: column
        width: card.availableWidth
        spacing: 2
    }
}
