import QtQuick
import Brimvel

// The Large & Old tab's two filter menus: size, then last opened.
Row {
    id: filters

    property ClutterViewModel model
    property bool compact: false

    spacing: compact ? 8 : 12

    LuminousFilterMenu {
        objectName: "sizeMenu"
        compact: filters.compact
        title: qsTr("Size")
        label: filters.model.sizeMenuLabel
        selection: filters.model.sizeFilter
        options: filters.model.sizeLabels.map((text, index) => ({ text: text, value: index }))
        onActivated: value => filters.model.sizeFilter = value
    }
    LuminousFilterMenu {
        objectName: "ageMenu"
        compact: filters.compact
        title: qsTr("Last opened")
        label: filters.model.ageMenuLabel
        selection: filters.model.ageFilter
        options: filters.model.ageLabels.map((text, index) => ({ text: text, value: index }))
        onActivated: value => filters.model.ageFilter = value
    }
}
