import QtQuick
import Brimvel

// A short explanatory sentence led by a 20-point state disc whose centre sits 4 points
// above the first line's baseline. The sentence wraps onto as many lines as it needs, or
// at most `maximumLineCount` lines, cut with an ellipsis (a row's note keeps to one).
Item {
    id: note

    property string text
    property int stateKind: LuminousStateKind.good
    // 0: as many lines as the sentence needs.
    property int maximumLineCount: 0

    implicitWidth: 28 + sentence.implicitWidth
    implicitHeight: Math.max(sentence.implicitHeight, disc.y + disc.height)

    LuminousStateDisc {
        id: disc
        objectName: "noteDisc"
        size: 20
        stateKind: note.stateKind
        y: Math.max(0, sentence.baselineOffset - 4 - size / 2)
    }

    Text {
        id: sentence
        objectName: "noteText"
        x: 28
        y: Math.max(0, 4 + disc.size / 2 - baselineOffset)
        width: Math.max(0, note.width - x)
        text: note.text
        textFormat: Text.PlainText
        font: LuminousFonts.font(12, Font.Normal)
        color: Qt.rgba(1, 1, 1, 0.85)
        wrapMode: Text.Wrap
        maximumLineCount: note.maximumLineCount > 0 ? note.maximumLineCount : 2147483647
        elide: note.maximumLineCount > 0 ? Text.ElideRight : Text.ElideNone
    }
}
