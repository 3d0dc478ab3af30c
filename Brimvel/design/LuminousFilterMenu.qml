import QtQuick
import Brimvel

// A pull-down menu on a glass button that picks one value: a sort order, a filter, a
// volume. The button shows the current choice (`label`) and a chevron; the menu lists
// `options` and marks the selected one. Choosing an entry sets `selection` and emits
// `activated` with the chosen value.
//
//   LuminousFilterMenu { title: qsTr("Sort"); label: sortName; selection: vm.sort
//       options: [{ text: qsTr("Size"), value: 0 }, { text: qsTr("Name"), value: 1 }]
//       onActivated: value => vm.sort = value }
LuminousGlassButton {
    id: control

    property string label
    property string title
    property var selection
    // Entries: objects { text, value }, or plain values shown as text.
    property var options: []

    signal activated(var value)

    readonly property alias menu: menu

    function optionText(option) {
        return option !== null && typeof option === "object" ? String(option.text) : String(option)
    }
    function optionValue(option) {
        return option !== null && typeof option === "object" ? option.value : option
    }
    function choose(value) {
        selection = value
        activated(value)
    }

    Accessible.name: title
    Accessible.description: label

    contentItem: Item {
        implicitWidth: face.implicitWidth + 6 + chevron.implicitWidth
        implicitHeight: Math.max(face.implicitHeight, chevron.implicitHeight)

        Text {
            id: face
            objectName: "filterMenuLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - 6 - chevron.implicitWidth)
            text: control.label
            textFormat: Text.PlainText
            font: control.font
            color: "white"
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        LuminousSymbol {
            id: chevron
            anchors.verticalCenter: parent.verticalCenter
            x: face.width + 6
            name: "chevron.down"
            size: 11
        }
    }

    onClicked: menu.visible ? menu.close() : menu.popup(control, 0, control.height + 4)

    LuminousMenu {
        id: menu
        objectName: "filterMenuPopup"
        family: Luminous.family

        Instantiator {
            model: control.options
            delegate: LuminousMenuItem {
                required property var modelData
                text: control.optionText(modelData)
                checkable: true
                checked: control.optionValue(modelData) === control.selection
                onTriggered: control.choose(control.optionValue(modelData))
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
