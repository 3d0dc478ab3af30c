import QtQuick
import Brimvel

Text {
    textFormat: Text.PlainText
    font: LuminousFonts.caption
    color: Qt.rgba(1, 1, 1, 0.62)
}
