import QtQuick
import QtQuick.Layouts
import Brimvel

// What a plain room shows before its first scan and while a scan runs, centred in the
// space it is given: a large symbol in the accent colour (or a large spinner while
// `spinning`), a title and an optional caption under it.
Item {
    id: panel

    property PlatformPalette colors: PlatformPalette {}
    property string symbol
    property bool spinning: false
    property string title
    property string caption

    Layout.fillWidth: true
    Layout.fillHeight: true

    Column {
        anchors.centerIn: parent
        width: Math.max(0, panel.width - 48)
        spacing: 16

        LuminousSpinner {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: panel.spinning
            size: 32
            color: panel.colors.secondary
        }
        LuminousSymbol {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !panel.spinning && panel.symbol.length > 0
            name: panel.symbol
            size: 48
            color: Qt.rgba(panel.colors.purple.r, panel.colors.purple.g, panel.colors.purple.b, 0.5)
        }
        Text {
            objectName: "stateTitle"
            width: parent.width
            text: panel.title
            textFormat: Text.PlainText
            font: LuminousFonts.font(15, Font.Normal)
            color: panel.colors.secondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "stateCaption"
            width: parent.width
            visible: panel.caption.length > 0
            text: panel.caption
            textFormat: Text.PlainText
            font: LuminousFonts.caption
            color: panel.colors.tertiary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
