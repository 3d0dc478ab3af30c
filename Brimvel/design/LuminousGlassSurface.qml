import QtQuick
import Brimvel

// A whole glass surface, fill and rims, for use as the background of another control.
Item {
    id: surface

    property int prominence: GlassProminence.standard
    property real cornerRadius: 20
    property int family: -1

    LuminousGlassFill {
        anchors.fill: parent
        prominence: surface.prominence
        cornerRadius: surface.cornerRadius
        family: surface.family
    }

    LuminousGlassRims {
        anchors.fill: parent
        prominence: surface.prominence
        cornerRadius: surface.cornerRadius
    }
}
