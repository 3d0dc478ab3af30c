import QtQuick
import Brimvel

// The busy mark of the rooms' long work ("Scanning…", a running operation, a button
// that works): a faint track with a short arc circling once every 0.9 s, standing still
// under reduce motion and while the room is paused. White unless told otherwise; a room
// on the window's own background passes its text colour, a room on its backdrop may pass
// its family colour for the arc.
Item {
    id: spinner

    property real size: 16
    // The arc, and the track under it.
    property color color: "white"
    property color trackColor: Qt.rgba(color.r, color.g, color.b, 0.25)

    readonly property real stroke: Math.max(1.5, size / 9)
    readonly property bool spins: visible && !LuminousAccessibility.reduceMotion && !Luminous.paused

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("In progress")

    LuminousTimeline { id: timeline; running: spinner.spins }

    LuminousRingStroke {
        objectName: "spinnerTrack"
        anchors.centerIn: parent
        width: implicitWidth
        height: implicitHeight
        ringDiameter: spinner.size - spinner.stroke
        lineWidth: spinner.stroke
        color: spinner.trackColor
    }

    LuminousRingStroke {
        objectName: "spinnerArc"
        anchors.centerIn: parent
        width: implicitWidth
        height: implicitHeight
        ringDiameter: spinner.size - spinner.stroke
        lineWidth: spinner.stroke
        color: spinner.color
        trim: 0.27
        // The stroke begins at three o'clock; turned a quarter back it begins at twelve.
        rotation: -90 + (spinner.spins ? (timeline.time % 0.9) / 0.9 * 360 : 0)
        // The software renderer turns painted items without filtering.
        layer.enabled: GraphicsInfo.api === GraphicsInfo.Software && spinner.spins
        layer.smooth: true
    }
}
