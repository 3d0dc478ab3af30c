import QtQuick
import Brimvel

// The full-window backdrop of a room's family: a deep base colour, a bloom just above the
// centre, a darkening veil over the top and three slowly swaying light ribbons (one cycle
// every 10 seconds, at most 30 frames a second). Under increased contrast it is the flat
// base colour alone; under reduce motion the ribbons rest at phase 0; while
// Luminous.paused holds they stay where they are. Decoration only: no clicks, nothing
// for assistive technologies.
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
    // Glass in front of the scene frosts it.
    LuminousBackdrop.role: LuminousBackdrop.Base

    LuminousTimeline {
        id: timeline
        running: scene.visible && scene.fixedPhase === undefined && !scene.flat
                 && !scene.reduceMotion && !scene.Luminous.paused
    }

    Rectangle {
        objectName: "sceneBase"
        anchors.fill: parent
        color: scene.deepColor
    }

    Item {
        id: layers
        objectName: "sceneLayers"
        anchors.fill: parent
        visible: !scene.flat

        LuminousBloom {
            objectName: "sceneBloom"
            anchors.fill: parent
            family: scene.family
            radius: Math.min(scene.width, scene.height)
        }

        Rectangle {
            objectName: "sceneAurora"
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.0; color: Qt.rgba(scene.deepColor.r, scene.deepColor.g, scene.deepColor.b, 0.9) }
                GradientStop { position: 0.17; color: Qt.rgba(scene.deepColor.r, scene.deepColor.g, scene.deepColor.b, 0.82) }
                GradientStop { position: 0.30; color: Qt.rgba(scene.deepColor.r, scene.deepColor.g, scene.deepColor.b, 0.78) }
                GradientStop { position: 0.42; color: Qt.rgba(scene.deepColor.r, scene.deepColor.g, scene.deepColor.b, 0.39) }
                GradientStop { position: 0.55; color: Qt.rgba(scene.deepColor.r, scene.deepColor.g, scene.deepColor.b, 0) }
                GradientStop { position: 1.0; color: Qt.rgba(scene.deepColor.r, scene.deepColor.g, scene.deepColor.b, 0) }
            }
        }

        LightRibbons {
            objectName: "sceneRibbons"
            anchors.fill: parent
            color: LuminousStyle.ribbonColor(scene.family)
            phase: scene.phase
        }
    }
}
