import QtQuick
import QtQuick.Layouts
import Brimvel

// The Large & Old tab: the large files that pass the size and age filters, largest
// first; a message when a finished scan left nothing under the filters.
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
        visible: list.model.largeRows.count > 0
        tab: 0
        rows: list.model.largeRows
        model: list.model
        scrolls: list.scrolls
    }
    ClutterMessage {
        objectName: "largeEmpty"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        visible: list.model.largeRows.count === 0 && list.model.hasScanned
        text: qsTr("No files match these filters.")
    }
    Item { Layout.fillHeight: true; visible: list.model.largeRows.count === 0 }
}
