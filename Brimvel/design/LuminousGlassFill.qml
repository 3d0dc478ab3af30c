import QtQuick
import Brimvel

// The layers behind a glass surface: translucent black, white and the family tint over
// whatever lies beneath, or one opaque tinted colour under reduce transparency and
// increased contrast. A floating surface (a dialog over a room) is opaque too wherever its
// blur is not drawn (the software renderer, or nothing behind to blur): its flat layers
// alone would let the list beneath show through and run into its text. Keeps no state;
// follows the family and the accessibility settings.
Item {
    id: fill

    property int prominence: GlassProminence.standard
    property real cornerRadius: 20
    // An explicit family; -1 takes the one in force here.
    property int family: -1
    // The surface floats over other content (a dialog, a sheet).
    property bool floating: false

    readonly property int effectiveFamily: family >= 0 ? family : Luminous.family
    readonly property var appearance: LuminousStyle.glassAppearance(prominence,
                                                                    LuminousAccessibility.increasedContrast,
                                                                    LuminousAccessibility.reduceTransparency)
    readonly property var weights: LuminousStyle.glassWeights(prominence)
    readonly property bool opaque: appearance.opaque || (floating && !material.drawn)

    // Glass in front of this one frosts it along with the backdrop.
    LuminousBackdrop.role: LuminousBackdrop.Overlay

    Rectangle {
        objectName: "glassOpaqueFill"
        anchors.fill: parent
        radius: fill.cornerRadius
        visible: fill.opaque
        color: LuminousStyle.opaqueGlass(fill.effectiveFamily, fill.prominence)
    }

    LuminousBackdropBlur {
        id: material
        objectName: "glassMaterial"
        anchors.fill: parent
        cornerRadius: fill.cornerRadius
        active: !fill.appearance.opaque && fill.appearance.material
    }

    Rectangle {
        objectName: "glassBlack"
        anchors.fill: parent
        radius: fill.cornerRadius
        visible: !fill.opaque
        color: Qt.rgba(0, 0, 0, fill.weights.darkening)
    }

    Rectangle {
        objectName: "glassWhite"
        anchors.fill: parent
        radius: fill.cornerRadius
        visible: !fill.opaque && fill.weights.whitening > 0
        color: Qt.rgba(1, 1, 1, fill.weights.whitening)
    }

    Rectangle {
        objectName: "glassTint"
        anchors.fill: parent
        radius: fill.cornerRadius
        visible: !fill.opaque
        color: LuminousStyle.glassTint(fill.effectiveFamily, fill.prominence)
        opacity: fill.appearance.tintOpacity
    }
}
