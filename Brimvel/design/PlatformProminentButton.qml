import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brimvel

// The bordered prominent button of the plain rooms: purple with a white label of a
// symbol and a text. While `busy` a small spinner stands in for the symbol (and for the
// text too when `busyText` is empty). `labelWidth` fixes the label's width.
//
//   PlatformProminentButton { symbol: "trash"; text: qsTr("Purge"); busy: vm.isPurging
//       busyText: qsTr("Purging..."); labelWidth: 140; onClicked: … }
Button {
    id: button

    property PlatformPalette colors: PlatformPalette {}
    property string symbol
    property bool busy: false
    property string busyText
    // The label's width, or -1 for its own.
    property real labelWidth: -1

    readonly property string shownText: busy ? busyText : text

    padding: 6
    leftPadding: 14
    rightPadding: 14
    implicitWidth: (labelWidth >= 0 ? labelWidth : implicitContentWidth) + leftPadding + rightPadding
    opacity: enabled ? 1 : 0.45
    Accessible.name: busy && busyText.length === 0 ? text : shownText

    background: Rectangle {
        implicitHeight: 28
        radius: 6
        color: button.down ? Qt.darker(button.colors.prominent, 1.15) : button.colors.prominent
        border.width: button.colors.dark ? 0 : 1
        border.color: Qt.darker(button.colors.prominent, 1.2)
    }

    contentItem: RowLayout {
        spacing: button.busy && button.busyText.length > 0 ? 8 : 6
        Item { Layout.fillWidth: true }
        LuminousSpinner {
            objectName: "buttonSpinner"
            visible: button.busy
            size: button.busyText.length > 0 ? 12 : 14
            color: "white"
        }
        LuminousSymbol {
            visible: !button.busy && button.symbol.length > 0
            name: button.symbol
            size: 13
            color: "white"
        }
        Text {
            visible: button.shownText.length > 0
            text: button.shownText
            textFormat: Text.PlainText
            font: LuminousFonts.font(13, Font.Medium)
            color: "white"
        }
        Item { Layout.fillWidth: true }
    }
}
