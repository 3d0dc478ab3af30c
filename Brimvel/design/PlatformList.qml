import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brimvel

// The list of a plain room, inset from the window's edges, with a scroll bar whenever
// its rows do not all fit.
ListView {
    id: list

    property PlatformPalette colors: PlatformPalette {}

    Layout.fillWidth: true
    Layout.fillHeight: true
    Layout.leftMargin: 16
    Layout.rightMargin: 16
    clip: true
    reuseItems: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: LuminousScrollBar { id: bar; thumbColor: list.colors.secondary }

    // The width a row takes: the list's, less the scroll bar while it shows.
    readonly property real rowWidth: width - bar.reserve
}
