import QtQuick
import Brimvel
import BrimvelGallery

// The Smart Care room in each state of its hero: ready with junk to free, scanning, running
// the maintenance step, done, done after a failure, and nothing to do (both steps off).
Column {
    id: page

    width: 1100
    spacing: 0

    Repeater {
        model: [
            { variant: "ready", caption: "Ready for care" },
            { variant: "scanning", caption: "Scanning" },
            { variant: "running", caption: "Running the maintenance step" },
            { variant: "done", caption: "Done" },
            { variant: "attention", caption: "Done, needs attention" },
            { variant: "nothing", caption: "Nothing to do" },
        ]

        Item {
            id: frame
            required property var modelData
            width: page.width
            height: 700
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
