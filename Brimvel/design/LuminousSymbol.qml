import QtQuick
import Brimvel

// A system symbol by name ("sparkles", "chevron.right") at a size and colour. An unknown
// name draws a boxed question mark, so a missing entry shows instead of vanishing.
// Decorative: hidden from assistive technologies unless given a name.
Text {
    id: symbol

    property string name
    // The size of the text the symbol stands in for, in points.
    property real size: 13

    readonly property var glyph: LuminousFonts.glyph(name)
    readonly property bool known: glyph.known

    text: glyph.text
    textFormat: Text.PlainText
    font.family: glyph.family
    // The icon fonts draw on a 24-unit grid with a margin; this matches a symbol's size
    // to the text it stands beside.
    font.pixelSize: Math.max(1, Math.round(size * 1.15))
    color: "white"
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
