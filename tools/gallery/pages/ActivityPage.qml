import QtQuick
import Brimvel
import BrimvelGallery

// The Activity room over a fixture history (Smart Care runs, a cleaning, a Clutter removal
// and a protection removal), then with no history at all; last, the history at the room's
// size in the smallest window (980 × 640).
Column {
    id: page

    width: 1100
    spacing: 0

    Repeater {
        model: [
            { variant: "history", height: 900, caption: "A fixture history" },
            { variant: "empty", height: 560, caption: "No care yet" },
            { variant: "history", width: 760, height: 530, caption: "A fixture history, 980 × 640" },
        ]

        Item {
            id: frame
            required property var modelData
            width: modelData.width ?? page.width
            height: modelData.height
            clip: true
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
