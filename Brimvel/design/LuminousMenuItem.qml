import QtQuick
import QtQuick.Templates as T
import Brimvel

// One entry of a LuminousMenu; a checkable entry shows a check mark when chosen.
T.MenuItem {
    id: item

    font: LuminousFonts.body
    leftPadding: 10
    rightPadding: 14
    topPadding: 5
    bottomPadding: 5
    spacing: 8
    implicitWidth: 26 + implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(28, implicitContentHeight + topPadding + bottomPadding)

    indicator: LuminousSymbol {
        x: item.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        visible: item.checkable && item.checked
        name: "checkmark"
        size: 12
        color: "white"
    }

    contentItem: Text {
        leftPadding: 18 + item.spacing
        text: item.text
        textFormat: Text.PlainText
        font: item.font
        color: item.enabled ? "white" : Qt.rgba(1, 1, 1, 0.4)
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: 7
        color: item.highlighted || item.down ? Qt.rgba(1, 1, 1, 0.14) : "transparent"
    }
}
