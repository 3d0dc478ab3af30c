import QtQuick
import Brimvel

// The full-window backdrop of a room's family: a deep base colour, a bloom just above the
// centre, a darkening veil over the top and three slowly swaying light ribbons (one cycle
// every 10 seconds). Under increased contrast it is the flat base colour alone; under
// reduce motion the ribbons rest at phase 0; while Luminous.paused holds, or while the
// window is left alone (LuminousIdle), they stay where they are and later sway on from
// there. Decoration only: no clicks, nothing for assistive technologies.
//
// Everything above the base is soft, so it is drawn at a third of its size as one opaque
// picture and scaled up smoothly, and the ribbons move a frame only once some point of
// them has moved a texel of that drawing (about 14 frames a second in a 1440 by 900
// window; never over 30).
Item {
    id: scene

    property int family: Luminous.family
    // A phase to draw without animating; undefined lets the ribbons sway.
    property var fixedPhase: undefined

    readonly property bool flat: LuminousAccessibility.increasedContrast
    readonly property bool reduceMotion: LuminousAccessibility.reduceMotion
    readonly property real phase: fixedPhase !== undefined ? fixedPhase
                                : reduceMotion ? 0 : LuminousStyle.scenePhase(timeline.time)
    readonly property alias animating: timeline.running
    readonly property color deepColor: LuminousStyle.deepColor(family)

    clip: true
    enabled: false
    Accessible.ignored: true
    // Glass in front of the scene frosts it, taking it again at each of its frames.
    LuminousBackdrop.role: LuminousBackdrop.Base
    onPhaseChanged: LuminousBackdrop.markChanged()
    onDeepColorChanged: LuminousBackdrop.markChanged()
    onFlatChanged: LuminousBackdrop.markChanged()
    onWidthChanged: LuminousBackdrop.markChanged()
    onHeightChanged: LuminousBackdrop.markChanged()

    LuminousTimeline {
        id: timeline
        running: scene.visible && scene.fixedPhase === undefined && !scene.flat
                 && !scene.reduceMotion && !scene.Luminous.paused && !LuminousIdle.resting
        continuous: true
        interval: LuminousStyle.sceneFrameInterval(scene.width, scene.height)
    }

    // Under increased contrast the scene is its base colour alone.
    Rectangle {
        objectName: "sceneBase"
        anchors.fill: parent
        visible: scene.flat
        color: scene.deepColor
    }

    // The base, the bloom, the veil over the top and the ribbons, as one opaque picture.
    LuminousSceneCanvas {
        id: layers
        objectName: "sceneLayers"
        anchors.fill: parent
        visible: !scene.flat
        family: scene.family
        baseColor: scene.deepColor
        ribbonColor: LuminousStyle.ribbonColor(scene.family)
        phase: scene.phase
    }

    // Over the scene's first frames a small glass surface with a picture on it is drawn, all
    // but transparent, so that the first real card (often shown by a scan's results while
    // the scan's work goes on) finds its drawing ready. The pieces lie beside the scene, not
    // in it, since glass only frosts a backdrop drawn before it.
    LuminousWarmUp {
        active: !scene.flat
        parentItem: scene.parent
        initialProperties: ({ x: scene.x, y: scene.y, z: scene.z })
        pieces: Component {
            Item {
                objectName: "sceneWarmUp"
                width: 64
                height: 64
                opacity: 0.01
                enabled: false
                Accessible.ignored: true

                LuminousGlass {
                    anchors.fill: parent
                }
                LuminousIcon {
                    anchors.centerIn: parent
                    size: 32
                }
            }
        }
    }
}
