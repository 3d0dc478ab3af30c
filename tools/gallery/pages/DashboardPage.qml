import QtQuick
import Brimvel
import BrimvelGallery

// The classic shell's Dashboard over this machine's live readings and over fixture
// figures, light and dark; before its first measure of the caches ends, and without Full
// Disk Access, as wide as the shell leaves the room in the smallest window and in a 1440 ×
// 900 one.
Column {
    id: page

    width: 1371
    spacing: 0

    Repeater {
        model: [
            { variant: "live", dark: false, caption: "Live readings, light" },
            { variant: "fixture", dark: true, caption: "Fixture figures, dark" },
            { variant: "looking", dark: false, width: 911, height: 612, caption: "Before the first measure of the caches ends, 980 × 640" },
            { variant: "looking", dark: true, width: 1371, height: 872, caption: "Before the first measure of the caches ends, 1440 × 900" },
            { variant: "withoutAccess", dark: false, width: 911, height: 612, caption: "Without Full Disk Access, 980 × 640" },
            { variant: "withoutAccess", dark: true, width: 1371, height: 872, caption: "Without Full Disk Access, 1440 × 900" },
        ]

        Rectangle {
            id: frame
            required property var modelData
            width: modelData.width || 900
            height: modelData.height || 620
            color: modelData.dark ? Qt.rgba(0.118, 0.118, 0.125, 1) : Qt.rgba(0.965, 0.965, 0.97, 1)

            DashboardView {
                anchors.fill: parent
                live: false
                darkMode: frame.modelData.dark
                viewModel: StatusFixtures.dashboard(frame, frame.modelData.variant)
            }
            GalleryCaption { x: 8; y: 4; text: frame.modelData.caption }
        }
    }
}
