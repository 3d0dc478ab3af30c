import QtQuick
import Brimvel

// The large animated graphic of the Smart Care room: the glossy bubble with a glowing
// ring whose look tells the care run's state. Ready breathes (8 s); scanning and running
// turn an iridescent sheen (5 s) and sweep an arc in the family's colours (2.4 s); done
// and attention hold still with a full ring in the good or attention colour. Reduce
// motion stills everything (the arc rests at twelve o'clock); Luminous.paused freezes
// the last frame. With `fixedTime` it draws that one frame and never animates.
Item {
    id: hero

    property int heroState: BubbleHeroState.ready
    property real size: 360
    // Seconds since 1 January 2001 to draw; undefined animates.
    property var fixedTime: undefined

    readonly property bool reduceMotion: LuminousAccessibility.reduceMotion
    readonly property real time: fixedTime !== undefined ? fixedTime : timeline.time
    readonly property real breathing: LuminousStyle.heroBreathingScale(heroState, time, reduceMotion)
    readonly property real sweep: LuminousStyle.heroSweep(time, reduceMotion)
    readonly property real spin: LuminousStyle.heroSpin(time)
    readonly property bool sweeping: LuminousStyle.heroSweepingArc(heroState)
    readonly property alias animating: timeline.running
    readonly property int family: Luminous.family
    readonly property color coreColor: heroState === BubbleHeroState.done ? LuminousStyle.stateColor(LuminousStateKind.good)
                                     : heroState === BubbleHeroState.attention ? LuminousStyle.stateColor(LuminousStateKind.attention)
                                     : LuminousStyle.heroLavender
    readonly property color glowColor: heroState === BubbleHeroState.done ? LuminousStyle.stateColor(LuminousStateKind.good)
                                     : heroState === BubbleHeroState.attention ? LuminousStyle.stateColor(LuminousStateKind.attention)
                                     : sweeping ? LuminousStyle.end(family) : LuminousStyle.heroLavenderGlow
    readonly property real ringDiameter: 0.925 * size
    readonly property var wideGlow: LuminousStyle.heroWideGlow(size)
    readonly property var narrowGlow: LuminousStyle.heroNarrowGlow(size)

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    LuminousTimeline {
        id: timeline
        continuous: hero.heroState === BubbleHeroState.ready
        running: hero.visible && hero.fixedTime === undefined
                 && LuminousStyle.heroAnimates(hero.heroState, hero.reduceMotion, hero.Luminous.paused)
                 && !(LuminousIdle.resting && hero.heroState === BubbleHeroState.ready)
        // A ready hero only breathes: like the backdrop it rests while the window is left
        // alone and breathes on from where it stopped. Breathing alone needs a frame only
        // every few hundred milliseconds.
        interval: LuminousStyle.heroFrameInterval(hero.heroState, hero.size, hero.reduceMotion)
    }

    Item {
        objectName: "heroBubble"
        anchors.centerIn: parent
        width: hero.size
        height: hero.size
        scale: hero.breathing

        LuminousIcon {
            anchors.fill: parent
            asset: LuminousAsset.heroBubble
            size: hero.size
        }

        LuminousSheen {
            objectName: "heroSheen"
            anchors.fill: parent
            visible: LuminousStyle.heroShowsSheen(hero.heroState, hero.reduceMotion)
            heroSize: hero.size
            rotation: hero.spin * 360
            opacity: 0.3
            layer.enabled: GraphicsInfo.api === GraphicsInfo.Software
            layer.smooth: true
        }
    }

    Rectangle {
        objectName: "heroTrack"
        anchors.centerIn: parent
        width: hero.ringDiameter
        height: hero.ringDiameter
        radius: width / 2
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.22)
    }

    Item {
        objectName: "heroRing"
        anchors.centerIn: parent
        // Wide enough for the blurred glow, which reaches beyond the ring.
        width: wide.implicitWidth
        height: wide.implicitHeight
        rotation: hero.sweeping ? LuminousStyle.heroArcRotation(hero.sweep) : 0
        // The software renderer turns painted items without filtering; a smooth layer
        // keeps the turned arc clean.
        layer.enabled: GraphicsInfo.api === GraphicsInfo.Software && hero.sweeping
        layer.smooth: true

        LuminousRingStroke {
            id: wide
            objectName: "heroWideGlow"
            anchors.centerIn: parent
            width: implicitWidth
            height: implicitHeight
            ringDiameter: hero.ringDiameter
            trim: hero.sweeping ? 0.3 : 1
            lineWidth: hero.wideGlow.lineWidth
            blurRadius: hero.wideGlow.blurRadius
            color: hero.glowColor
            opacity: hero.wideGlow.opacity
        }

        LuminousRingStroke {
            objectName: "heroNarrowGlow"
            anchors.centerIn: parent
            width: implicitWidth
            height: implicitHeight
            ringDiameter: hero.ringDiameter
            trim: hero.sweeping ? 0.3 : 1
            lineWidth: hero.narrowGlow.lineWidth
            blurRadius: hero.narrowGlow.blurRadius
            color: hero.glowColor
            opacity: hero.narrowGlow.opacity
        }

        LuminousRingStroke {
            objectName: "heroCore"
            anchors.centerIn: parent
            width: implicitWidth
            height: implicitHeight
            ringDiameter: hero.ringDiameter
            trim: hero.sweeping ? 0.3 : 1
            lineWidth: 3
            color: hero.coreColor
            gradient: hero.sweeping ? [Qt.rgba(LuminousStyle.start(hero.family).r, LuminousStyle.start(hero.family).g,
                                               LuminousStyle.start(hero.family).b, 0),
                                       LuminousStyle.start(hero.family), LuminousStyle.end(hero.family)]
                                    : []
        }
    }
}
