import QtQuick
import QtQuick.Layouts
import Brimvel

// A plain room's line for a removal that was held (RemovalHold): an amber warning sign and
// the sentence that says why nothing was removed, wrapped, never marked as a success. The
// room gives it the held sentence until the hold lifts, and nothing otherwise (hidden).
//
//   PlatformHeldLine { colors: room.colors; text: room.model.heldNote }
RowLayout {
    id: line

    property PlatformPalette colors: PlatformPalette {}
    property string text

    objectName: "heldLine"
    Layout.fillWidth: true
    visible: text.length > 0
    spacing: 6

    LuminousSymbol {
        objectName: "heldMark"
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 2
        name: "exclamationmark.triangle.fill"
        size: 13
        color: line.colors.attention
    }
    Text {
        objectName: "heldText"
        Layout.fillWidth: true
        text: line.text
        textFormat: Text.PlainText
        font: LuminousFonts.font(13, Font.Medium)
        color: line.colors.attention
        wrapMode: Text.WordWrap
    }
}
