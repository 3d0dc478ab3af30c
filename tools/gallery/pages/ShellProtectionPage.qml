import QtQuick
import Brimvel
import BrimvelGallery

// The consumer shell on Protection, and on Activity below the rail's divider.
Column {
    width: 1100
    spacing: 0

    ContentView {
        width: 1100
        height: 700
        model: ShellFixtures.window(false, false, "protection")
    }
    ContentView {
        width: 1100
        height: 700
        model: ShellFixtures.window(false, false, "activity")
    }
}
