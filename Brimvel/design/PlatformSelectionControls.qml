import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brimvel

// Over a plain room's list: "Select All" and "Deselect All" as plain buttons in the accent
// colour, then whatever the room adds at the trailing end (the children).
RowLayout {
    id: controls

    property PlatformPalette colors: PlatformPalette {}
    default property alias trailing: end.data

    signal selectAll()
    signal deselectAll()

    objectName: "selectionControls"
    Layout.fillWidth: true
    Layout.leftMargin: 24
    Layout.rightMargin: 24
    Layout.bottomMargin: 8
    spacing: 12

    Button {
        objectName: "selectAllButton"
        flat: true
        text: qsTr("Select All")
        palette.buttonText: controls.colors.purple
        onClicked: controls.selectAll()
    }
    Button {
        objectName: "deselectAllButton"
        flat: true
        text: qsTr("Deselect All")
        palette.buttonText: controls.colors.purple
        onClicked: controls.deselectAll()
    }
    Item { Layout.fillWidth: true }
    RowLayout {
        id: end
        spacing: 12
    }
}
