import QtQuick
import QtQuick.Templates as T
import Brimvel

// The "…" button of a row: a 44-point icon disc that opens a menu of further actions.
// Only the circle takes clicks. Put LuminousMenuItems (or MenuItems) inside it.
//
//   LuminousMoreMenu { name: item.displayName
//       LuminousMenuItem { text: qsTr("Reveal in Finder"); onTriggered: … } }
T.AbstractButton {
    id: control

    property string name
    default property alias content: menu.contentData
    readonly property alias menu: menu

    implicitWidth: 44
    implicitHeight: 44
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: qsTr("More for %1").arg(name)

    containmentMask: LuminousHitShape { width: control.width; height: control.height; circle: true }

    contentItem: LuminousIconDisc {
        symbol: "ellipsis"
        size: 44
        symbolSize: 13
        borderOpacity: 0.3
        opacity: control.pressed ? 0.7 : 1
    }

    onClicked: menu.visible ? menu.close() : menu.popup(control, 0, control.height + 4)

    LuminousMenu {
        id: menu
        objectName: "moreMenuPopup"
        family: Luminous.family
    }
}
