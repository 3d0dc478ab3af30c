import QtQuick
import Brimvel

// A busy mark for the rooms' long work: a faint track with a short arc in the room's
// colour circling once every 0.9 s; standing still under reduce motion.
Item {
    id: spinner

    property real size: 32
    readonly property real stroke: Math.max(2, size / 10)
    readonly property bool spins: visible && !LuminousAccessibility.reduceMotion && !Luminous.paused

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("Working")

    LuminousTimeline { id: timeline; running: spinner.spins }

    LuminousRingStroke {
        anchors.centerIn: parent
        width: implicitWidth
        height: implicitHeight
        ringDiameter: spinner.size - spinner.stroke
        lineWidth: spinner.stroke
        color: Qt.rgba(1, 1, 1, 0.15)
    }

    LuminousRingStroke {
        objectName: "spinnerArc"
        anchors.centerIn: parent
        width: implicitWidth
        height: implicitHeight
        ringDiameter: spinner.size - spinner.stroke
        lineWidth: spinner.stroke
        color: LuminousStyle.end(Luminous.family)
        trim: 0.25
        rotation: -90 + (spinner.spins ? (timeline.time % 0.9) / 0.9 * 360 : 0)
        layer.enabled: GraphicsInfo.api === GraphicsInfo.Software && spinner.spins
        layer.smooth: true
    }
}
