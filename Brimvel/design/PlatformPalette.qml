import QtQuick
import Brimvel

// The colours of the classic shell's plain rooms (Clean, Installers, Purge), which look
// like the platform's standard controls on the window's own background: text in the
// appearance's own colours, purple as the accent, green for what a removal freed and
// amber for what waits for the user.
//
//   readonly property PlatformPalette colors: PlatformPalette { dark: room.dark }
QtObject {
    // The window's appearance: light or dark.
    property bool dark: LuminousAccessibility.darkMode

    readonly property color foreground: dark ? "white" : Qt.rgba(0.1, 0.1, 0.12, 1)
    readonly property color secondary: dark ? Qt.rgba(1, 1, 1, 0.6) : Qt.rgba(0, 0, 0, 0.55)
    readonly property color tertiary: dark ? Qt.rgba(1, 1, 1, 0.4) : Qt.rgba(0, 0, 0, 0.35)
    readonly property color purple: dark ? "#a57bf0" : "#7c4dcc"
    readonly property color green: dark ? "#5fd38d" : "#1f9d55"
    readonly property color danger: dark ? "#ffb4a8" : "#b3261e"
    // What waits for the user (a removal held until the settings notice is seen).
    readonly property color attention: dark ? "#ffc56b" : "#9a5b00"
    // The bar material behind a bottom bar, and every other row of a list.
    readonly property color barColor: dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.04)
    readonly property color stripe: dark ? Qt.rgba(1, 1, 1, 0.035) : Qt.rgba(0, 0, 0, 0.03)
    // A bordered prominent button: the same purple in both appearances.
    readonly property color prominent: "#7c4dcc"
}
