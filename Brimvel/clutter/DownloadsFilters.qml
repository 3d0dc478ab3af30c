import QtQuick
import Brimvel

// The Downloads tab's age menu.
LuminousFilterMenu {
    id: menu

    property ClutterViewModel model

    objectName: "downloadsMenu"
    title: qsTr("Added")
    label: menu.model.downloadsMenuLabel
    selection: menu.model.downloadsAgeFilter
    options: menu.model.downloadsAgeLabels.map((text, index) => ({ text: text, value: index }))
    onActivated: value => menu.model.downloadsAgeFilter = value
}
