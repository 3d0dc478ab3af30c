import QtQuick
import Brimvel

// The disk gauge of the Home room: a glass disc carrying a ring of the disk in use, a
// large label in its middle and a caption under it. While the junk scan runs the ring
// shows the scan's progress faintly, with a short bright arc circling once every 0.9 s
// (standing still under reduce motion). Every measure is a fraction of `size`.
Item {
    id: ring

    property real usedFraction: 0
    property bool isScanning: false
    property real scanProgress: 0
    property string centerLabel
    property string caption
    property real size: 240

    readonly property real stroke: 0.07 * size
    // The stroke's outer edge lies 5 % of the size inside the disc.
    readonly property real ringDiameter: size - 2 * (0.05 * size + stroke / 2)
    readonly property color familyColor: LuminousStyle.end(Luminous.family)
    readonly property real usedExtent: Math.min(1, Math.max(0.02, usedFraction))
    readonly property real progressExtent: Math.min(1, Math.max(0.03, scanProgress))
    readonly property bool spins: isScanning && !LuminousAccessibility.reduceMotion
    // Degrees clockwise from twelve o'clock where the spinner arc starts.
    readonly property real spin: spins ? (timeline.time % 0.9) / 0.9 * 360 : 0

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    Accessible.role: Accessible.Indicator
    Accessible.name: centerLabel + ", " + caption

    LuminousTimeline {
        id: timeline
        running: ring.spins && ring.visible && !ring.Luminous.paused
    }

    LuminousGlass {
        objectName: "ringDisc"
        anchors.fill: parent
        prominence: GlassProminence.standard
        cornerRadius: ring.size / 2
    }

    // The strokes begin at three o'clock; turned a quarter back they begin at twelve.
    component Arc: LuminousRingStroke {
        anchors.centerIn: parent
        width: implicitWidth
        height: implicitHeight
        ringDiameter: ring.ringDiameter
        lineWidth: ring.stroke
        rotation: -90
    }

    Arc {
        objectName: "ringTrack"
        color: Qt.rgba(1, 1, 1, 0.12)
    }

    Arc {
        objectName: "ringGlow"
        visible: !ring.isScanning
        trim: ring.usedExtent
        blurRadius: 0.6 * ring.stroke
        color: ring.familyColor
        opacity: 0.6
    }

    Arc {
        objectName: "ringUsed"
        visible: !ring.isScanning
        trim: ring.usedExtent
        color: ring.familyColor
    }

    Arc {
        objectName: "ringProgress"
        visible: ring.isScanning
        trim: ring.progressExtent
        color: ring.familyColor
        opacity: 0.35
    }

    Arc {
        objectName: "ringSpinner"
        visible: ring.isScanning
        trim: 0.22
        color: ring.familyColor
        rotation: -90 + ring.spin
        // The software renderer turns painted items without filtering.
        layer.enabled: GraphicsInfo.api === GraphicsInfo.Software && ring.spins
        layer.smooth: true
    }

    Column {
        anchors.centerIn: parent
        width: ring.size - 2 * 0.155 * ring.size
        spacing: 0.02 * ring.size

        Text {
            objectName: "ringLabel"
            width: parent.width
            text: ring.centerLabel
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font: LuminousFonts.font(Math.max(1, 0.11 * ring.size), Font.Bold)
            color: "white"
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.max(1, Math.floor(0.055 * ring.size))
            elide: Text.ElideRight
        }

        Text {
            objectName: "ringCaption"
            width: parent.width
            text: ring.caption
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font: LuminousFonts.body
            color: "white"
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.max(1, Math.floor(LuminousFonts.body.pixelSize * 0.7))
            elide: Text.ElideRight
        }
    }
}
