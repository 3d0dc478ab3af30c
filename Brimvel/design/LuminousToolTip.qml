import QtQuick
import QtQuick.Templates as T
import Brimvel

// A short hint by a control: a small opaque glass label of the family in force, with
// white text that wraps past 360 points. The text is always plain text, so a file name,
// an application name or a program's error output shows exactly as written (the tool tip
// of the standard style would read text that looks like markup as rich text).
//
//   Text { id: name; text: item.name; LuminousHover { id: hover }
//       LuminousToolTip { hover: hover; text: item.name; visible: hover.hovered } }
//
// Whether the pointer is over the control comes from a LuminousHover, not a HoverHandler,
// which can stay hovered over a row that a list moved away (see LuminousHover.h). Given
// that LuminousHover as `hover` (a row, or a line of one), the tip opens just below the
// pointer, where it was when the tip opened, so that it lies by the row under the pointer
// and never over the row above nor the line it explains; where the window ends too soon
// below, just above the pointer. Without one it stands centred above its control (a
// button's hint).
T.ToolTip {
    id: tip

    property int family: Luminous.family
    // The LuminousHover of the control, for a tip that opens by the pointer; null: above
    // the control.
    property LuminousHover hover: null

    // Where the pointer was when the tip opened, in the control's coordinates, and whether
    // the tip then went above it for want of room below.
    property point opening
    property bool aboveThePointer: false
    // Below the pointer's arrow, which reaches about 20 points down from its tip.
    readonly property real pointerDepth: 20

    x: hover ? opening.x - width / 2 : parent ? (parent.width - width) / 2 : 0
    y: !hover ? -height - 6 : aboveThePointer ? opening.y - height - 6 : opening.y + pointerDepth
    onAboutToShow: {
        if (!hover || !parent)
            return
        opening = hover.point
        const window = parent.Window.window
        const below = parent.mapToItem(null, opening.x, opening.y + pointerDepth + implicitHeight + margins)
        aboveThePointer = !!window && below.y > window.height
    }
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
