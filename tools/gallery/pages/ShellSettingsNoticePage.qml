import QtQuick
import Brimvel
import BrimvelGallery

// A settings file that could not be read, said above the rooms: the consumer shell over
// Smart Care, then the classic shell over its Home.
Column {
    width: 1100
    spacing: 0

    ContentView {
        width: 1100
        height: 700
        model: ShellFixtures.windowOverUnreadableSettings(false, "smartCare")
    }

    ContentView {
        width: 1100
        height: 700
        model: ShellFixtures.windowOverUnreadableSettings(true, "home")
    }
}
