import QtQuick
import Brimvel
import BrimvelGallery

// The classic shell in the light appearance: Home follows it, Analyze keeps its backdrop.
Column {
    width: 1100
    spacing: 0

    Component.onCompleted: LuminousAccessibility.darkMode = false

    ContentView {
        width: 1100
        height: 700
        model: ShellFixtures.window(true, false, "clean")
    }
    ContentView {
        width: 1100
        height: 700
        model: ShellFixtures.window(true, false, "analyze")
    }
}
