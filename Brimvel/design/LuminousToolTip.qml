import QtQuick
import QtQuick.Templates as T
import Brimvel

// A short hint above a control: a small opaque glass label of the family in force, with
// white text that wraps past 360 points. The text is always plain text, so a file name,
// an application name or a program's error output shows exactly as written (the tool tip
// of the standard style would read text that looks like markup as rich text).
//
//   Text { id: name; text: item.name; LuminousHover { id: hover }
//       LuminousToolTip { text: item.name; visible: hover.hovered } }
//
// Whether the pointer is over the control comes from a LuminousHover, not a HoverHandler,
// which can stay hovered over a row that a list moved away (see LuminousHover.h).
T.ToolTip {
    id: tip

    property int family: Luminous.family

    x: parent ? (parent.width - width) / 2 : 0
    y: -height - 6
    margins: 6
    leftPadding: 10
    rightPadding: 10
    topPadding: 6
    bottomPadding: 6
    delay: 600
    font: LuminousFonts.font(12, Font.Normal)
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent
    implicitWidth: Math.min(360 + leftPadding + rightPadding, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    contentItem: Text {
        objectName: "toolTipText"
        text: tip.text
        textFormat: Text.PlainText
        font: tip.font
        color: "white"
        wrapMode: Text.Wrap
    }

    // A tip opens only in a window that is there: should its control leave the window
    // while the tip waits out its delay (a row of a list taken away under the pointer), the
    // wait ends, and the tip opens again only when its control asks again.
    Connections {
        target: tip.parent
        function onWindowChanged(window) {
            if (!window)
                tip.close()
        }
    }

    background: Rectangle {
        radius: 8
        color: LuminousStyle.opaqueGlass(tip.family, GlassProminence.standard)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, LuminousAccessibility.increasedContrast ? 0.4 : 0.18)
    }
}
