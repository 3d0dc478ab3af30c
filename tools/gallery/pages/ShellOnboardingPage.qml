import QtQuick
import Brimvel
import BrimvelGallery

// The Full Disk Access onboarding over the consumer shell, at the default and the
// smallest window size.
Column {
    width: 1100
    spacing: 0

    ContentView {
        width: 1100
        height: 700
        onboardingSettled: true
        model: ShellFixtures.window(false, true, "smartCare")
    }
    ContentView {
        width: 980
        height: 640
        onboardingSettled: true
        model: ShellFixtures.window(true, true, "home")
    }
}
