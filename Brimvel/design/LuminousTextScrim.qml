import QtQuick
import QtQuick.Shapes
import Brimvel

// The soft dark oval laid behind large white text on the backdrop, just dark enough for
// the text to keep `minimumContrast` over a light ribbon crossing the family's bloom.
// Lay it under the text with the text's frame; it reaches twice as wide and 3.2 times as
// tall, takes no clicks and is invisible to assistive technologies.
//
//   LuminousTextScrim { anchors.fill: status; minimumContrast: 3 }
//   Text { id: status; … }
Item {
    id: scrim

    property real minimumContrast: 3
    property int family: -1

    readonly property int effectiveFamily: family >= 0 ? family : Luminous.family
    readonly property real peak: LuminousStyle.scrimPeak(effectiveFamily, minimumContrast)
    readonly property var stops: LuminousStyle.scrimStops(peak)

    enabled: false
    Accessible.ignored: true

    // A circle of radius 50 in a 100-point square, stretched over 2 by 3.2 times the frame.
    Shape {
        objectName: "scrimOval"
        width: 100
        height: 100
        x: (scrim.width - width) / 2
        y: (scrim.height - height) / 2
        visible: scrim.peak > 0 && scrim.width > 0 && scrim.height > 0
        transform: Scale {
            origin.x: 50
            origin.y: 50
            xScale: scrim.width * 2.0 / 100
            yScale: scrim.height * 3.2 / 100
        }

        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: 50; centerY: 50; centerRadius: 50
                focalX: 50; focalY: 50; focalRadius: 0
                GradientStop { position: scrim.stops[0].location; color: Qt.rgba(0, 0, 0, scrim.stops[0].opacity) }
                GradientStop { position: scrim.stops[1].location; color: Qt.rgba(0, 0, 0, scrim.stops[1].opacity) }
                GradientStop { position: scrim.stops[2].location; color: Qt.rgba(0, 0, 0, scrim.stops[2].opacity) }
                GradientStop { position: scrim.stops[3].location; color: Qt.rgba(0, 0, 0, scrim.stops[3].opacity) }
                GradientStop { position: scrim.stops[4].location; color: Qt.rgba(0, 0, 0, scrim.stops[4].opacity) }
                GradientStop { position: scrim.stops[5].location; color: Qt.rgba(0, 0, 0, scrim.stops[5].opacity) }
                GradientStop { position: scrim.stops[6].location; color: Qt.rgba(0, 0, 0, scrim.stops[6].opacity) }
                GradientStop { position: scrim.stops[7].location; color: Qt.rgba(0, 0, 0, scrim.stops[7].opacity) }
            }
            startX: 0; startY: 0
            PathLine { x: 100; y: 0 }
            PathLine { x: 100; y: 100 }
            PathLine { x: 0; y: 100 }
            PathLine { x: 0; y: 0 }
        }
    }
}
