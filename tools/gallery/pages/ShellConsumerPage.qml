import QtQuick
import Brimvel
import BrimvelGallery

// The consumer shell: the rail over Smart Care at the default window size, and over the
// Clean room reached by a command (status family, no rail row marked) at the smallest
// window size.
Column {
    width: 1100
    spacing: 0

    ContentView {
        width: 1100
        height: 700
        model: ShellFixtures.window(false, false, "smartCare")
    }

    Row {
        ContentView {
            width: 980
            height: 640
            model: ShellFixtures.window(false, false, "clean")
        }
        Item {
            width: 120
            height: 640
            GalleryCaption { x: 12; y: 12; text: "980 × 640" }
        }
    }
}
