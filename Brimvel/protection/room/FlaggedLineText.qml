import QtQuick
import Brimvel

// The line a finding is about, verbatim on one line in a monospaced face, shortened in
// the middle; hovering shows it whole.
Text {
    id: line

    objectName: "flaggedLine"
    textFormat: Text.PlainText
    font.family: "monospace"
    font.pixelSize: 12
    color: Qt.rgba(1, 1, 1, 0.85)
    maximumLineCount: 1
    elide: Text.ElideMiddle

    LuminousHover { id: lineHover }
    LuminousToolTip {
        hover: lineHover
        text: line.text
        visible: lineHover.hovered
    }
}
