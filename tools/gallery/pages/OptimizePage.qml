import QtQuick
import Brimvel
import BrimvelGallery

// The Optimize room: three operations chosen, a finished run with a failure and its
// log, a run waiting for the administrator prompt, and three chosen in a copy that runs
// no administrator steps.
Column {
    id: page

    width: 1100
    spacing: 0

    Repeater {
        model: [
            { variant: "fresh", caption: "Three chosen" },
            { variant: "finished", caption: "After a run" },
            { variant: "running", caption: "Waiting for the password" },
            { variant: "withoutSteps", caption: "A copy that runs no administrator steps" },
        ]

        Item {
            id: frame
            required property var modelData
            width: page.width
            height: 860
            Luminous.family: LuminousFamily.speed

            OptimizeRoomFixture {
                id: fixture
                variant: frame.modelData.variant
            }

            LuminousScene { anchors.fill: parent; fixedPhase: 0.5 }

            Loader {
                anchors.fill: parent
                active: fixture.viewModel !== null
                sourceComponent: OptimizeView { viewModel: fixture.viewModel; scrolls: false }
            }

            GalleryCaption { x: 8; y: 4; text: frame.modelData.caption }
        }
    }
}
