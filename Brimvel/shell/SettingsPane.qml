import QtQuick
import QtQuick.Controls as Controls
import Brimvel

// The page of one Settings tab: the status family's backdrop, a 20-point margin, white
// text, and either vertical scrolling or the content cut off at the bottom.
ConsumerChrome {
    id: pane

    property bool scrolls: true
    // Room kept clear above the content (the window's tab bar lies there).
    property real topInset: 0
    default property alias paneContent: padded.data
    readonly property alias padded: padded

    family: LuminousFamily.status
    clip: true

    Flickable {
        id: flick
        objectName: "settingsScroll"
        anchors.fill: parent
        anchors.topMargin: pane.topInset
        interactive: pane.scrolls
        clip: true
        contentWidth: width
        contentHeight: pane.scrolls ? padded.childrenRect.height + 40 : height
        boundsBehavior: Flickable.StopAtBounds
        Controls.ScrollBar.vertical: LuminousScrollBar { scrolls: pane.scrolls }

        Item {
            id: padded
            objectName: "settingsPadded"
            x: 20
            y: 20
            width: flick.width - 40
            height: pane.scrolls ? childrenRect.height : flick.height - 40
        }
    }
}
