import QtQuick
import Brimvel
import BrimvelGallery

// The classic shell's Dashboard over this machine's live readings and over fixture
// figures, light and dark; before its first measure of the caches ends, and without Full
// Disk Access.
Column {
    id: page

    width: 900
    spacing: 0

    Repeater {
        model: [
            { variant: "live", dark: false, caption: "Live readings, light" },
            { variant: "fixture", dark: true, caption: "Fixture figures, dark" },
            { variant: "looking", dark: false, caption: "Before the first measure of the caches ends" },
            { variant: "withoutAccess", dark: true, caption: "Without Full Disk Access" },
        ]

        Rectangle {
            id: frame
            required property var modelData
            width: page.width
            height: 620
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
