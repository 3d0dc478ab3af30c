import QtQuick
import Brimvel
import BrimvelGallery

// A settings file that could not be read, said above the rooms: the consumer shell over
// Smart Care, then the classic shell over its Home; then a file that still named six long
// protected paths, in both shells in the smallest window (980 × 640) and in a large one
// (1440 × 900): the notice names what fits and counts the rest, and ends with what lifts
// the hold on removals; then, in the smallest window in both shells, what the last quit lost,
// and a file an editor saved in UTF-16 with the classic shell's choice commented out.
Column {
    width: 1440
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

    Row {
        ContentView {
            width: 980
            height: 640
            model: ShellFixtures.windowOverLongNotice(false, "uninstall")
        }
        ContentView {
            width: 980
            height: 640
            model: ShellFixtures.windowOverLongNotice(true, "uninstall")
        }
    }

    ContentView {
        width: 1440
        height: 900
        model: ShellFixtures.windowOverLongNotice(false, "clutter")
    }

    ContentView {
        width: 1440
        height: 900
        model: ShellFixtures.windowOverLongNotice(true, "installer")
    }

    Row {
        ContentView {
            width: 980
            height: 640
            model: ShellFixtures.windowOverLostChanges(false, "smartCare")
        }
        ContentView {
            width: 980
            height: 640
            model: ShellFixtures.windowOverLostChanges(true, "home")
        }
    }

    Row {
        ContentView {
            width: 980
            height: 640
            model: ShellFixtures.windowOverEditedSettings(false, "smartCare")
        }
        ContentView {
            width: 980
            height: 640
            model: ShellFixtures.windowOverEditedSettings(true, "home")
        }
    }
}
