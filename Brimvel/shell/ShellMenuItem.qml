import QtQuick
import QtQuick.Layouts
import Brimvel

// An entry of the window's menus: the design system's menu entry with its key shortcut
// at the trailing edge.
LuminousMenuItem {
    id: item

    // The shortcut as shown ("Ctrl+3"); empty for none.
    property string shortcutText: action && typeof action.shortcut === "string" ? action.shortcut : ""

    implicitWidth: 26 + row.implicitWidth + leftPadding + rightPadding

    contentItem: RowLayout {
        id: row
        spacing: 24
        Text {
            Layout.fillWidth: true
            leftPadding: 18 + item.spacing
            text: item.text
            textFormat: Text.PlainText
            font: item.font
            color: item.enabled ? "white" : Qt.rgba(1, 1, 1, 0.4)
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        Text {
            visible: item.shortcutText.length > 0
            text: item.shortcutText
            textFormat: Text.PlainText
            font: item.font
            color: item.enabled ? Qt.rgba(1, 1, 1, 0.55) : Qt.rgba(1, 1, 1, 0.3)
            verticalAlignment: Text.AlignVCenter
        }
    }
}
