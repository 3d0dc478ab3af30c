import QtQuick
import Brimvel
import BrimvelGallery

// The Smart Care room in each state of its hero: ready with junk to free, scanning, running
// the maintenance step, done, done after a failure, nothing to do (both steps off), done
// while removals were held (the cleanup moved nothing: its card says why), and the same
// once the hold lifted. The held run also at the room's size in the smallest window with
// the settings notice above it (980 × 640), and there as this computer has it, with no
// speed task to run: a run that changed nothing. With "Empty Trash after cleaning" on, the
// run done while the Trash keeps its earlier items, also at the room's size in the smallest
// window, and there with one deletion from the Trash refused (its confirmation is on the
// Confirmation page); and with every deletion refused, as over a Trash that cannot be read:
// nothing freed. Last, ready, as wide as each shell leaves the room in the smallest
// window and in a 1440 × 900 one: the recommendations tell a startup item whose app is gone
// from one whose app is still installed.
Column {
    id: page

    width: 1371
    spacing: 0

    Repeater {
        model: [
            { variant: "ready", caption: "Ready for care" },
            { variant: "scanning", caption: "Scanning" },
            { variant: "running", caption: "Running the maintenance step" },
            { variant: "done", caption: "Done" },
            { variant: "attention", caption: "Done, needs attention" },
            { variant: "nothing", caption: "Nothing to do" },
            { variant: "held", caption: "Done while removals were held" },
            { variant: "heldLifted", caption: "Done while removals were held, the hold lifted since" },
            { variant: "held", caption: "Done while removals were held, 980 × 640 with the notice", width: 760, height: 530 },
            { variant: "heldWithoutTools", caption: "Held, and no speed task on this computer: nothing changed", width: 760, height: 530 },
            { variant: "doneEmptying", caption: "Done, emptying after cleaning, earlier items in the Trash" },
            { variant: "doneEmptying", caption: "Done, emptying after cleaning, 980 × 640", width: 760, height: 530 },
            { variant: "doneEmptyingPartly", caption: "Done, emptying after cleaning, one deletion refused, 980 × 640", width: 760, height: 530 },
            { variant: "doneEmptyingRefused", caption: "Done, emptying after cleaning, every deletion refused" },
            { variant: "doneEmptyingRefused", caption: "Done, emptying after cleaning, every deletion refused, 980 × 640", width: 760, height: 530 },
            { variant: "ready", caption: "Ready, the consumer shell at 980 × 640", width: 760, height: 612 },
            { variant: "ready", caption: "Ready, the classic shell at 980 × 640", width: 911, height: 612 },
            { variant: "ready", caption: "Ready, the consumer shell at 1440 × 900", width: 1220, height: 872 },
            { variant: "ready", caption: "Ready, the classic shell at 1440 × 900", width: 1371, height: 872 },
        ]

        Item {
            id: frame
            required property var modelData
            width: modelData.width || 1100
            height: modelData.height || 700
            Luminous.family: LuminousFamily.smartCare

            SmartCareRoomFixture {
                id: fixture
                variant: frame.modelData.variant
            }

            LuminousScene { anchors.fill: parent; family: LuminousFamily.smartCare; fixedPhase: 0.3 }

            Loader {
                anchors.fill: parent
                active: fixture.viewModel !== null
                sourceComponent: SmartCareView { model: fixture.viewModel; heroTime: 4.0 }
            }

            GalleryCaption { x: 8; y: 4; text: frame.modelData.caption }
        }
    }
}
