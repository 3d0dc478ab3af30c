import QtQuick
import QtQuick.Shapes
import Brimvel

// The small turning arc of the maintenance rooms' busy states ("Scanning startup
// items...", a running operation). It rests under reduce motion and while the room is
// paused.
Item {
    id: spinner

    property real size: 16
    property color color: "white"

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("In progress")

    LuminousTimeline {
        id: timeline
        running: spinner.visible && !LuminousAccessibility.reduceMotion && !spinner.Luminous.paused
    }

    Shape {
        anchors.fill: parent
        rotation: (timeline.time * 300) % 360
        layer.enabled: true
        layer.samples: 4

        ShapePath {
            strokeColor: Qt.rgba(spinner.color.r, spinner.color.g, spinner.color.b, 0.25)
            strokeWidth: Math.max(1.5, spinner.size / 8)
            fillColor: "transparent"
            PathAngleArc {
                centerX: spinner.size / 2
                centerY: spinner.size / 2
                radiusX: spinner.size / 2 - spinner.size / 12
                radiusY: radiusX
                startAngle: 0
                sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: spinner.color
            strokeWidth: Math.max(1.5, spinner.size / 8)
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: spinner.size / 2
                centerY: spinner.size / 2
                radiusX: spinner.size / 2 - spinner.size / 12
                radiusY: radiusX
                startAngle: -90
                sweepAngle: 100
            }
        }
    }
}
