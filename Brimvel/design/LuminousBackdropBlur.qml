import QtQuick
import Brimvel

// The blur material of standard and quiet glass: what lies behind the surface (the room's
// backdrop and any glass drawn over it), blurred and cut to the surface's rounded shape.
// Drawn only where the scene graph runs on the GPU, a backdrop lies behind the surface
// and the surface shows; under the software renderer the surface keeps its flat layers.
//
// The backdrop is taken around the surface out to the blur's reach, at a resolution that
// matches the blur, blurred across and down at that resolution and laid under the
// surface; four small textures per surface, brought up to date only when what lies
// behind changes (the backdrop says when it draws a new frame) and the surface is on
// screen.
Item {
    id: blur

    property real cornerRadius: 20
    // The surface asks for the material (translucent standard or quiet glass).
    property bool active: false
    // The blur is drawn.
    readonly property bool drawn: tracker.drawing

    enabled: false

    LuminousBackdropTracker {
        id: tracker
        objectName: "glassBlurTracker"
        anchors.fill: parent
        requested: blur.active
    }

    Loader {
        anchors.fill: parent
        active: tracker.drawing
        sourceComponent: Item {
            id: material

            // The textures are taken again when what lies behind changes, all in the frame
            // that shows the change (following the backdrop live would draw every change
            // twice: once with the new backdrop, once more with the new blur).
            function takeAgain() {
                for (let i = 0; i < overlayCaptures.count; ++i) {
                    const capture = overlayCaptures.itemAt(i)
                    if (capture)
                        capture.scheduleUpdate()
                }
                backdropCapture.scheduleUpdate()
                behindTexture.scheduleUpdate()
                acrossTexture.scheduleUpdate()
                blurred.scheduleUpdate()
            }

            Connections {
                target: tracker
                function onBehindChanged() { material.takeAgain() }
            }

            // What lies behind: the backdrop, with the overlays laid over it.
            Item {
                id: behind
                width: tracker.captureRect.width
                height: tracker.captureRect.height

                ShaderEffectSource {
                    id: backdropCapture
                    anchors.fill: parent
                    sourceItem: tracker.backdrop
                    sourceRect: tracker.captureRect
                    textureSize: tracker.textureSize
                    live: false
                }

                Repeater {
                    id: overlayCaptures
                    model: tracker.overlays.length

                    ShaderEffectSource {
                        required property int index
                        readonly property var overlay: tracker.overlays[index]
                        x: overlay.x
                        y: overlay.y
                        width: overlay.width
                        height: overlay.height
                        sourceItem: overlay.item
                        sourceRect: overlay.sourceRect
                        textureSize: overlay.textureSize
                        live: false
                    }
                }
            }

            ShaderEffectSource {
                id: behindTexture
                visible: false
                sourceItem: behind
                hideSource: true
                textureSize: tracker.textureSize
                live: false
            }

            ShaderEffect {
                id: across
                visible: false
                width: behind.width
                height: behind.height
                property var source: behindTexture
                property size texel: Qt.size(1 / tracker.textureSize.width, 0)
                property real sigma: tracker.sigma.width
                fragmentShader: "qrc:/qt/qml/Brimvel/design/shaders/GlassBlur.frag.qsb"
            }

            ShaderEffectSource {
                id: acrossTexture
                visible: false
                sourceItem: across
                hideSource: true
                textureSize: tracker.textureSize
                live: false
            }

            ShaderEffect {
                id: down
                visible: false
                width: behind.width
                height: behind.height
                property var source: acrossTexture
                property size texel: Qt.size(0, 1 / tracker.textureSize.height)
                property real sigma: tracker.sigma.height
                fragmentShader: "qrc:/qt/qml/Brimvel/design/shaders/GlassBlur.frag.qsb"
            }

            ShaderEffectSource {
                id: blurred
                visible: false
                sourceItem: down
                hideSource: true
                textureSize: tracker.textureSize
                live: false
            }

            ShaderEffect {
                objectName: "glassBlurEffect"
                anchors.fill: parent
                property var source: blurred
                property rect area: tracker.area
                property size pixels: Qt.size(width * tracker.devicePixelRatio, height * tracker.devicePixelRatio)
                property real radius: blur.cornerRadius * tracker.devicePixelRatio
                fragmentShader: "qrc:/qt/qml/Brimvel/design/shaders/GlassBlurCut.frag.qsb"
            }
        }
    }
}
