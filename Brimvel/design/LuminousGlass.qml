import QtQuick
import QtQuick.Templates as T
import Brimvel

// The glass card every room's cards, panels and sheets sit on: the fill behind the
// content, the rims over it. Size it by its content and padding (like a Pane: the
// implicit size of its one child), or by anchors. Clicks on the card that no control
// takes pass through to what lies beneath.
//
//   LuminousGlass { prominence: GlassProminence.light; cornerRadius: 20; padding: 20
//       Text { … } }
T.Control {
    id: glass

    property int prominence: GlassProminence.standard
    property real cornerRadius: 20
    property int family: -1
    // The surface floats over other content (a dialog, a sheet): opaque where its blur is
    // not drawn, so nothing beneath shows through its text.
    property bool floating: false
    default property alias content: holder.data

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    contentItem: Item {
        id: holder
        readonly property Item only: children.length > 0 ? children[0] : null
        implicitWidth: only ? only.implicitWidth : 0
        implicitHeight: only ? only.implicitHeight : 0
    }

    background: LuminousGlassFill {
        prominence: glass.prominence
        cornerRadius: glass.cornerRadius
        family: glass.family
        floating: glass.floating
    }

    LuminousGlassRims {
        parent: glass
        anchors.fill: parent
        z: 2
        prominence: glass.prominence
        cornerRadius: glass.cornerRadius
    }
}
