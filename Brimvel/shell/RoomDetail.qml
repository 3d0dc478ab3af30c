import QtQuick
import Brimvel

// The detail area of a window shell: the selected room's view from the routing table.
// Rooms of one row share one view (and its room-long model); moving to another row
// builds the new row's view and drops the old one. The classic shell draws five of its
// rooms inside the family backdrop.
Item {
    id: detail

    // The window's ContentViewModel.
    property var content
    property RoomRoutes routes: RoomRoutes { content: detail.content }
    // The item of the room view on screen.
    readonly property alias roomItem: loader.item

    function reload() {
        loader.sourceComponent = null
        loader.sourceComponent = content ? routes.component(content.detailView) : null
        if (content && content.classicShell && content.detailView === "protection")
            content.protectionRoomShown()
    }

    Connections {
        target: detail.content
        function onDetailRowChanged() { detail.reload() }
    }
    Component.onCompleted: reload()

    readonly property bool inChrome: content ? content.classicShell && content.detailInChrome : false

    ConsumerChrome {
        id: chrome
        objectName: "classicRoomChrome"
        anchors.fill: parent
        visible: detail.inChrome
        family: detail.content ? detail.content.family : LuminousFamily.status
    }

    Loader {
        id: loader
        objectName: "roomLoader"
        parent: detail.inChrome ? chrome.contentItem : detail
        anchors.fill: parent
    }
}
