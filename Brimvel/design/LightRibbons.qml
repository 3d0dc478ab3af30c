import QtQuick
import Brimvel

// Three soft bands of light sweeping from the lower left to the upper right, swaying
// with `phase` (one cycle per unit). Each band is drawn once for the size and colour and
// only rocked and moved as the phase changes.
Item {
    id: ribbons

    property color color: "white"
    property real phase: 0

    enabled: false
    Accessible.ignored: true

    Repeater {
        model: LuminousStyle.ribbonCount()

        LightRibbonBand {
            required property int index
            readonly property var sway: LuminousStyle.ribbonSway(index, ribbons.phase, ribbons.width, ribbons.height)

            objectName: "ribbon" + index
            ribbon: index
            color: ribbons.color
            frameWidth: ribbons.width
            frameHeight: ribbons.height
            width: 1.2 * ribbons.width
            height: 1.2 * ribbons.height
            x: -0.1 * ribbons.width + sway.dx
            y: -0.1 * ribbons.height + sway.dy
            rotation: sway.rotation
            // The software renderer turns painted items without filtering; a smooth layer
            // keeps the turned band soft.
            layer.enabled: GraphicsInfo.api === GraphicsInfo.Software
            layer.smooth: true
        }
    }
}
