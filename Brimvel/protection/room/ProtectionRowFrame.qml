import QtQuick
import Brimvel

// The frame of a row in the Protection room's lists: the hairline above every row but
// the first, the mark shown for a moment after the room scrolled to the row, and the
// row's own content 12 points in from its top and bottom, as wide as the row. The room
// finds a row by its name, "findingRow:" and the finding's identifier.
Item {
    id: row

    required property string findingID
    required property bool isFirst
    // Marked for a moment after the room scrolled to it.
    property bool highlighted: false
    default property alias content: body.data

    objectName: "findingRow:" + findingID
    implicitHeight: body.implicitHeight + 24

    LuminousHairline {
        objectName: "rowHairline"
        visible: !row.isFirst
        width: row.width
    }

    Rectangle {
        objectName: "focusHighlight"
        anchors.fill: parent
        anchors.margins: -6
        radius: 12
        color: Qt.rgba(1, 1, 1, 0.12)
        border.color: Qt.rgba(1, 1, 1, 0.5)
        border.width: 1
        opacity: row.highlighted ? 1 : 0
        visible: row.highlighted || opacity > 0
        Behavior on opacity {
            enabled: !LuminousAccessibility.reduceMotion
            NumberAnimation { duration: 400 }
        }
    }

    Column {
        id: body
        y: 12
        width: row.width
    }
}
