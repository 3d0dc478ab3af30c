import QtQuick
import QtQuick.Layouts
import Brimvel

// The Downloads tab: the top-level items of Downloads that pass the age filter, grouped
// by kind, oldest first, each group with a checkbox for all of it.
ColumnLayout {
    id: list

    property ClutterViewModel model
    property bool scrolls: true
    // What the room must leave the tab so it still shows two whole rows.
    readonly property real minimumHeight: table.visible ? table.minimumHeight : 0

    spacing: 12

    ClutterTable {
        id: table
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        Layout.fillHeight: true
        Layout.maximumHeight: implicitHeight
        visible: list.model.downloadRows.count > 0
        tab: 1
        rows: list.model.downloadRows
        model: list.model
        scrolls: list.scrolls
    }
    ClutterMessage {
        objectName: "downloadsEmpty"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        visible: list.model.downloadRows.count === 0 && list.model.hasScanned
        text: qsTr("Nothing in Downloads matches this filter.")
    }
    Item { Layout.fillHeight: true; visible: list.model.downloadRows.count === 0 }
}
