import QtQuick
import Brimvel
import BrimvelGallery

// The status-bar panel in the consumer shell (with "Run Smart Care") and in the classic
// shell (without).
Row {
    spacing: 16
    padding: 16

    Column {
        spacing: 6
        GalleryCaption { text: "Consumer shell" }
        MenuBarPanel { width: 380; height: 600; model: ShellFixtures.menuBarPanel(this, false) }
    }
    Column {
        spacing: 6
        GalleryCaption { text: "Classic shell, window inactive" }
        MenuBarPanel { width: 380; height: 600; appearsActive: false; model: ShellFixtures.menuBarPanel(this, true) }
    }
}
