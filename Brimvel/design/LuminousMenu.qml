import QtQuick
import QtQuick.Templates as T
import Brimvel

// The pop-up menu of the filter and more menus: an opaque glass panel of the family in
// force where the menu was opened.
T.Menu {
    id: menu

    property int family: Luminous.family

    padding: 6
    margins: 8
    implicitWidth: Math.max(180, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    modal: false
    focus: true

    delegate: LuminousMenuItem {}

    contentItem: ListView {
        implicitHeight: contentHeight
        implicitWidth: {
            let widest = 0
            for (let i = 0; i < count; ++i) {
                const item = itemAtIndex(i)
                if (item)
                    widest = Math.max(widest, item.implicitWidth)
            }
            return widest
        }
        model: menu.contentModel
        interactive: contentHeight + menu.topPadding + menu.bottomPadding > menu.height
        clip: true
        currentIndex: menu.currentIndex
        T.ScrollBar.vertical: LuminousScrollBar {}
    }

    background: Rectangle {
        implicitWidth: 180
        radius: 12

        LuminousShadow {
            anchors.centerIn: parent
            anchors.verticalCenterOffset: 6
            z: -1
            width: implicitWidth
            height: implicitHeight
            shapeWidth: parent.width
            shapeHeight: parent.height
            cornerRadius: 12
            radius: 24
            color: Qt.rgba(0, 0, 0, 0.45)
        }

        color: LuminousStyle.opaqueGlass(menu.family, GlassProminence.standard)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, LuminousAccessibility.increasedContrast ? 0.4 : 0.18)
    }

    T.Overlay.modal: Rectangle { color: "transparent" }
}
