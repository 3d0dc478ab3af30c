import QtQuick
import Brimvel
import BrimvelGallery

// The Startup room over the fixture of launch agents: every section with broken,
// disabled and unreadable items, two protection flags, a cancelled prompt and a busy
// item; the room as wide as each shell leaves it in the smallest window and in a 1440 ×
// 900 one, with an agent of a long name and an updater whose app is still installed; a
// system daemon root's check refused to switch; then the note without launchctl, the System card of a copy that runs no administrator
// steps, a first scan, and a scan that found nothing.
Column {
    id: page

    width: 1371
    spacing: 0

    // The item of that name under `item`, or null.
    function found(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const inside = found(item.children[i], name)
            if (inside)
                return inside
        }
        return null
    }

    Repeater {
        model: [
            { variant: "items", height: 1500, caption: "Sections of the fixture" },
            { variant: "narrow", width: 760, height: 612, caption: "980 × 640, consumer shell: a long name and sentence (scrolls)" },
            { variant: "narrow", width: 760, height: 612, scrollTo: 150, caption: "980 × 640, consumer shell, scrolled to the updater whose app is still installed" },
            { variant: "narrow", width: 911, height: 612, caption: "980 × 640, classic shell, the same items" },
            { variant: "narrow", width: 1220, height: 872, caption: "1440 × 900, consumer shell, the same items" },
            { variant: "narrow", width: 1371, height: 872, caption: "1440 × 900, classic shell, the same items" },
            { variant: "notRoots", width: 760, height: 1500, caption: "980 × 640: a system daemon whose property list is not the system's alone" },
            { variant: "noLaunchctl", height: 560, caption: "launchctl missing" },
            { variant: "withoutSteps", height: 1500, caption: "A copy that runs no administrator steps" },
            { variant: "scanning", height: 380, caption: "First scan" },
            { variant: "empty", height: 380, caption: "Nothing found" },
        ]

        Item {
            id: frame
            required property var modelData
            width: modelData.width || 1100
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
                // The list brought down by `scrollTo` points, where the frame names it.
                onLoaded: {
                    if (!frame.modelData.scrollTo)
                        return
                    const scroller = page.found(item, "sectionScroller")
                    if (scroller)
                        scroller.contentItem.contentY = frame.modelData.scrollTo
                }
            }

            GalleryCaption { x: 8; y: 4; text: frame.modelData.caption }
        }
    }
}
