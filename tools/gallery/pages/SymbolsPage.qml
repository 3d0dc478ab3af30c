import QtQuick
import Brimvel
import BrimvelGallery

// Every system symbol name the rooms use, with the glyph that draws it; the last entry is
// an unknown name showing the fallback glyph.
Rectangle {
    id: page

    readonly property var names: LuminousFonts.symbolNames().concat(["no.such.symbol"])

    implicitWidth: 5 * 236 + 48
    implicitHeight: grid.implicitHeight + 48
    color: "#16132a"

    Grid {
        id: grid
        x: 24
        y: 24
        columns: 5
        rowSpacing: 6

        Repeater {
            model: page.names

            Row {
                required property string modelData
                width: 236
                height: 30
                spacing: 10

                LuminousSymbol {
                    width: 26
                    anchors.verticalCenter: parent.verticalCenter
                    name: modelData
                    size: 18
                    color: known ? "white" : "#ff9a9a"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 200
                    text: modelData
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: LuminousFonts.caption
                    color: Qt.rgba(1, 1, 1, 0.75)
                }
            }
        }
    }
}
