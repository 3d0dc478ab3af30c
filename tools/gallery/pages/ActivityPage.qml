import QtQuick
import Brimvel
import BrimvelGallery

// The Activity room over a fixture history (Smart Care runs, a cleaning, a Clutter removal
// and a protection removal), then with no history at all.
Column {
    id: page

    width: 1100
    spacing: 0

    Repeater {
        model: [
            { variant: "history", height: 900, caption: "A fixture history" },
            { variant: "empty", height: 560, caption: "No care yet" },
        ]

        Item {
            id: frame
            required property var modelData
            width: page.width
            height: modelData.height
            Luminous.family: LuminousFamily.status

            ActivityRoomFixture {
                id: fixture
                variant: frame.modelData.variant
            }

            LuminousScene { anchors.fill: parent; family: LuminousFamily.status; fixedPhase: 0.3 }

            Loader {
                anchors.fill: parent
                active: fixture.viewModel !== null
                sourceComponent: ActivityView { model: fixture.viewModel; scrolls: false }
            }

            GalleryCaption { x: 8; y: 4; text: frame.modelData.caption }
        }
    }
}
