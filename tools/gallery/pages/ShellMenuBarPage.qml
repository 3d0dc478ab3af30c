import QtQuick
import Brimvel
import BrimvelGallery

// The status-bar panel: this machine's live readings, a laptop low on battery with a
// nearly full disk, a desktop whose care is due (consumer shell, with "Run Smart Care"),
// the same desktop in the classic shell with the window inactive, the desktop with new
// protection findings, and with findings seen while dangerous items remain.
Grid {
    columns: 2
    spacing: 16
    padding: 16

    Column {
        spacing: 6
        GalleryCaption { text: "Live readings of this machine" }
        MenuBarPanel { width: 380; height: 600; model: ShellFixtures.menuBarPanel(this)
                       live: StatusFixtures.menuBarLive(this, "live") }
    }
    Column {
        spacing: 6
        GalleryCaption { text: "Laptop on battery, disk nearly full" }
        MenuBarPanel { width: 380; height: 600; model: ShellFixtures.menuBarPanel(this)
                       live: StatusFixtures.menuBarLive(this, "laptop") }
    }
    Column {
        spacing: 6
        GalleryCaption { text: "Desktop, care due (consumer shell)" }
        MenuBarPanel { width: 380; height: 600; model: ShellFixtures.menuBarPanel(this)
                       live: StatusFixtures.menuBarLive(this, "desktop") }
    }
    Column {
        spacing: 6
        GalleryCaption { text: "Classic shell, window inactive" }
        MenuBarPanel { width: 380; height: 600; appearsActive: false; model: ShellFixtures.menuBarPanel(this)
                       live: StatusFixtures.menuBarLive(this, "classic") }
    }
    Column {
        spacing: 6
        GalleryCaption { text: "Desktop, new protection findings" }
        MenuBarPanel { width: 380; height: 600; model: ShellFixtures.menuBarPanel(this)
                       live: StatusFixtures.menuBarLive(this, "findings") }
    }
    Column {
        spacing: 6
        GalleryCaption { text: "Desktop, findings seen, 8 dangerous items remain" }
        MenuBarPanel { width: 380; height: 600; model: ShellFixtures.menuBarPanel(this)
                       live: StatusFixtures.menuBarLive(this, "remaining") }
    }
}
