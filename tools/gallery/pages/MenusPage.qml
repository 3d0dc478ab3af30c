import QtQuick
import Brimvel
import BrimvelGallery

// The filter menu and the more menu, opened.
Item {
    id: page

    implicitWidth: 900
    implicitHeight: 420
    Luminous.family: LuminousFamily.apps

    LuminousScene { anchors.fill: parent; fixedPhase: 0.4 }

    LuminousFilterMenu {
        id: filter
        x: 40
        y: 40
        title: qsTr("Sort")
        label: qsTr("Largest first")
        options: [
            { text: qsTr("Largest first"), value: "size" },
            { text: qsTr("Name"), value: "name" },
            { text: qsTr("Last used"), value: "lastUsed" },
        ]
        selection: "size"
    }

    LuminousMoreMenu {
        id: more
        x: 480
        y: 40
        name: "Dropbox Helper"
        LuminousMenuItem { text: qsTr("Reveal in Finder") }
        LuminousMenuItem { text: qsTr("Disable") }
        LuminousMenuItem { text: qsTr("Move to Trash") }
    }

    Component.onCompleted: {
        filter.menu.popup(filter, 0, filter.height + 4)
        more.menu.popup(more, 0, more.height + 4)
    }
}
