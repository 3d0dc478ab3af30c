import QtQuick
import QtQuick.Shapes
import Brimvel
import "LuminousShapes.js" as Shapes

// The two rims over a glass surface: a one-point white edge (stronger under increased
// contrast) and a faint highlight along the inside of its top half. Takes no clicks.
Item {
    id: rims

    property real cornerRadius: 20
    property int prominence: GlassProminence.standard

    readonly property real rimOpacity: LuminousStyle.glassAppearance(prominence,
                                                                     LuminousAccessibility.increasedContrast,
                                                                     LuminousAccessibility.reduceTransparency).rimOpacity
    enabled: false

    Rectangle {
        objectName: "glassRim"
        anchors.fill: parent
        radius: rims.cornerRadius
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, rims.rimOpacity)
    }

    Shape {
        objectName: "glassHighlight"
        anchors.fill: parent
        visible: rims.width > 4 && rims.height > 4
        ShapePath {
            strokeWidth: -1
            fillRule: ShapePath.OddEvenFill
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: 0; y2: rims.height / 2
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.08) }
                GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
            }
            PathSvg { path: Shapes.innerRing(rims.width, rims.height, rims.cornerRadius, 1, 1) }
        }
    }
}
