import QtQuick
import Brimvel
import BrimvelGallery

// The classic shell ("brimvel.powerUser"): the sidebar over Home (Clean and Purge busy),
// and over Protection, one of the five rooms drawn on their family's backdrop.
Column {
    width: 1100
    spacing: 0

    ContentView {
        width: 1100
        height: 700
        model: ShellFixtures.window(true, false, "home")
    }
    ContentView {
        width: 1100
        height: 700
        model: ShellFixtures.window(true, false, "protection")
    }
}
