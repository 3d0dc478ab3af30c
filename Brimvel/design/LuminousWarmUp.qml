import QtQuick
import Brimvel

// Software OpenGL (Mesa's llvmpipe) turns each new kind of drawing into machine code the
// first time a window draws it, and the window stands still meanwhile: a few hundred
// milliseconds for glass's blur, a few tens for the first picture, clip or translucent
// fill. A warm-up has its `pieces` drawn over a few frames once the view it lies in has
// shown its first frame (nobody sees the pieces, so they hold back nothing the view shows
// first: a window's first frame compiles only what it shows), then takes them away, so
// that what shows later with the same drawing (a scan's results, its spinner) finds it
// ready. It warms once, and only where drawing is compiled (not on the software renderer).
//
//   LuminousWarmUp { pieces: Component { Item { opacity: 0.01; LuminousGlass { … } } } }
Item {
    id: warmUp

    // Made when the warm-up starts, in `parentItem` with `initialProperties`.
    property Component pieces
    property Item parentItem: parent
    property var initialProperties: ({})
    // False holds the warm-up back (it starts once this turns true).
    property bool active: true
    // How many frames draw the pieces.
    property int frames: 8

    QtObject {
        id: run

        property Item made: null
        property int framesLeft: warmUp.frames
        property bool done: false
        // A frame was synchronised with the view in it, and then one was shown.
        property bool viewSynced: false
        property bool viewShown: false
        readonly property bool ready: !done && warmUp.active && warmUp.visible && warmUp.pieces !== null
                                      && warmUp.parentItem !== null && warmUp.Window.window !== null
                                      && warmUp.GraphicsInfo.api !== GraphicsInfo.Unknown
                                      && warmUp.GraphicsInfo.api !== GraphicsInfo.Software
        readonly property bool wanted: ready && viewShown

        // A resting window draws no frame of its own: this one shows the view.
        onReadyChanged: {
            if (ready && !viewShown)
                warmUp.Window.window.update()
        }
        onWantedChanged: {
            if (wanted && !made) {
                made = warmUp.pieces.createObject(warmUp.parentItem, warmUp.initialProperties)
                warmUp.Window.window.update()
            }
        }

        function finish() {
            done = true
            if (made)
                made.destroy()
            made = null
        }
    }

    // The frames are told of from the render thread, in order, and only those begun once
    // the view is in the window: the first shown after a synchronisation showed the view.
    Connections {
        target: run.ready && !run.viewShown ? warmUp.Window.window : null
        function onAfterSynchronizing() { run.viewSynced = true }
        function onFrameSwapped() {
            if (run.viewSynced)
                run.viewShown = true
        }
    }

    Connections {
        target: run.made ? warmUp.Window.window : null
        // A resting window draws no frames of its own; these few it draws for the pieces.
        function onFrameSwapped() {
            run.framesLeft -= 1
            if (run.framesLeft <= 0)
                run.finish()
            else
                warmUp.Window.window.update()
        }
    }

    Component.onDestruction: run.finish()
}
