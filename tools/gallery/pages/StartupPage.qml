import QtQuick
import Brimvel
import BrimvelGallery

// The Startup room over the fixture of launch agents: every section with broken,
// disabled and unreadable items, two protection flags, a cancelled prompt and a busy
// item; the room as wide as the smallest window leaves it (and as a 1440 × 900 window
// does), with an agent of a long name and an updater whose app is still installed;
// then the note without launchctl, the System card of a copy that runs no administrator
// steps, a first scan, and a scan that found nothing.
Column {
    id: page

    width: 1100
    spacing: 0

    Repeater {
        model: [
            { variant: "items", height: 1500, caption: "Sections of the fixture" },
            { variant: "narrow", width: 760, height: 640, caption: "Smallest window, a long name and sentence (scrolls)" },
            { variant: "narrow", width: 1220, height: 872, caption: "1440 × 900, the same items" },
            { variant: "noLaunchctl", height: 560, caption: "launchctl missing" },
            { variant: "withoutSteps", height: 1500, caption: "A copy that runs no administrator steps" },
            { variant: "scanning", height: 380, caption: "First scan" },
            { variant: "empty", height: 380, caption: "Nothing found" },
        ]

        Item {
            id: frame
            required property var modelData
            width: modelData.width || page.width
            height: modelData.height
            Luminous.family: LuminousFamily.speed

            StartupRoomFixture {
                id: fixture
                variant: frame.modelData.variant
            }

            LuminousScene { anchors.fill: parent; fixedPhase: 0.3 }

            Loader {
                anchors.fill: parent
                active: fixture.viewModel !== null
                sourceComponent: StartupView { model: fixture.viewModel; scrolls: frame.modelData.variant === "narrow" }
            }

            GalleryCaption { x: 8; y: 4; text: frame.modelData.caption }
        }
    }
}
