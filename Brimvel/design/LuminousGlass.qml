import QtQuick
import QtQuick.Templates as T
import Brimvel

// The glass card every room's cards, panels and sheets sit on: the fill behind the
// content, the rims over it (clicks pass through the rims). Size it like a Pane: by its
// content and padding, or by anchors.
//
//   LuminousGlass { prominence: GlassProminence.light; cornerRadius: 20; padding: 20
//       Text { … } }
T.Pane {
    id: glass

    property int prominence: GlassProminence.standard
    property real cornerRadius: 20
    property int family: -1

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    background: LuminousGlassFill {
        prominence: glass.prominence
        cornerRadius: glass.cornerRadius
        family: glass.family
    }

    LuminousGlassRims {
        parent: glass
        anchors.fill: parent
        z: 2
        prominence: glass.prominence
        cornerRadius: glass.cornerRadius
    }
}
