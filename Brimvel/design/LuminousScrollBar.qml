import QtQuick
import QtQuick.Controls

// The vertical scroll bar of a list: shown whenever its rows overflow the space they
// are given (never only while scrolling, so a list never hides rows below the fold), and
// hidden while everything fits or the list does not scroll. Attach it as a list's
// `ScrollBar.vertical` and keep `reserve` points free beside the rows.
ScrollBar {
    id: bar

    // False: the list does not scroll (its rows are cut off instead) and shows no bar.
    property bool scrolls: true
    // The thumb's colour: white on the rooms' glass; the classic rooms pass their own.
    property color thumbColor: Qt.rgba(1, 1, 1, 0.45)

    readonly property bool overflows: size < 1
    // What the rows leave free at the trailing edge while the bar shows.
    readonly property real reserve: visible ? width + 4 : 0

    objectName: "scrollBar"
    orientation: Qt.Vertical
    policy: scrolls && overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    minimumSize: 0.08

    contentItem: Rectangle {
        implicitWidth: 6
        implicitHeight: 24
        radius: width / 2
        color: bar.thumbColor
        opacity: bar.pressed ? 1 : bar.hovered ? 0.9 : 0.75
    }
    background: Item {}
}
