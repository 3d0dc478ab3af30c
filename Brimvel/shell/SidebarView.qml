import QtQuick
import QtQuick.Templates as T
import Brimvel

// The classic shell's room list: the application's glyph, one button per classic room
// (a pulsing orange dot while the room is busy), the room shown when it is none of them,
// and the Settings button at the bottom.
// It follows the system's light or dark appearance.
Item {
    id: sidebar

    // The selected room's case name.
    property string selection
    // [{room, title, symbol}] of the classic rooms, in order.
    property var rooms: []
    // The busy rooms' case names.
    property var busyRooms: []

    signal selected(string room)
    signal settingsRequested()

    readonly property bool dark: LuminousAccessibility.darkMode
    readonly property color purple: dark ? Qt.rgba(191 / 255, 90 / 255, 242 / 255, 1) : Qt.rgba(175 / 255, 82 / 255, 222 / 255, 1)
    readonly property color secondary: dark ? Qt.rgba(235 / 255, 235 / 255, 245 / 255, 0.6) : Qt.rgba(60 / 255, 60 / 255, 67 / 255, 0.6)
    readonly property color orange: dark ? Qt.rgba(1, 159 / 255, 10 / 255, 1) : Qt.rgba(1, 149 / 255, 0, 1)

    implicitWidth: 68
    width: 68

    // The system's ultra-thin material.
    Rectangle {
        anchors.fill: parent
        color: sidebar.dark ? Qt.rgba(0.16, 0.16, 0.18, 0.82) : Qt.rgba(0.96, 0.96, 0.97, 0.82)
    }

    component ActivityDot: Rectangle {
        id: dot
        width: 6
        height: 6
        radius: 3
        color: sidebar.orange
        Accessible.ignored: true
        SequentialAnimation on scale {
            loops: Animation.Infinite
            running: dot.visible
            NumberAnimation { from: 1; to: 1.3; duration: 800; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 1.3; to: 1; duration: 800; easing.type: Easing.InOutQuad }
        }
        SequentialAnimation on opacity {
            loops: Animation.Infinite
            running: dot.visible
            NumberAnimation { from: 1; to: 0.7; duration: 800; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 0.7; to: 1; duration: 800; easing.type: Easing.InOutQuad }
        }
    }

    component SidebarButton: T.AbstractButton {
        id: button

        property string room
        property string title
        property string symbol
        property bool isSelected: false
        property bool isActive: false

        width: 48
        height: 48
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.Button
        Accessible.name: title
        Accessible.checkable: true
        Accessible.checked: isSelected

        background: Rectangle {
            radius: 8
            color: button.isSelected ? Qt.rgba(sidebar.purple.r, sidebar.purple.g, sidebar.purple.b, 0.2) : "transparent"
            border.width: button.visualFocus ? 2 : 0
            border.color: sidebar.purple
        }

        contentItem: Column {
            spacing: 2
            topPadding: 6
            Item {
                width: 48
                height: 20
                LuminousSymbol {
                    anchors.centerIn: parent
                    name: button.symbol
                    size: 16
                    color: button.isSelected ? sidebar.purple : sidebar.secondary
                }
                ActivityDot {
                    objectName: "activityDot"
                    visible: button.isActive
                    x: parent.width / 2 + 8 + 4 - width / 2
                    y: -4
                }
            }
            Text {
                width: 48
                horizontalAlignment: Text.AlignHCenter
                text: button.title
                textFormat: Text.PlainText
                font: LuminousFonts.font(9, Font.Medium)
                color: button.isSelected ? sidebar.purple : sidebar.secondary
                maximumLineCount: 1
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
    }

    Column {
        id: roomColumn
        anchors.horizontalCenter: parent.horizontalCenter
        // 40 points down, less where a room shown beyond the eight (Protection) would
        // otherwise meet Settings in the smallest window: 8 points stay between them.
        y: Math.max(8, Math.min(40, settingsButton.y - 8 - implicitHeight))
        spacing: 4

        LuminousSymbol {
            objectName: "sidebarGlyph"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 32
            height: 32
            name: "sparkles"
            size: 20
            font.bold: true
            color: sidebar.purple
        }

        Item { width: 1; height: 8 }

        Repeater {
            model: sidebar.rooms
            SidebarButton {
                required property var modelData
                objectName: "sidebarButton_" + modelData.room
                room: modelData.room
                title: modelData.title
                symbol: modelData.symbol
                isSelected: sidebar.selection === modelData.room
                isActive: sidebar.busyRooms.indexOf(modelData.room) >= 0
                onClicked: sidebar.selected(room)
            }
        }
    }

    T.AbstractButton {
        id: settingsButton
        objectName: "sidebarSettings"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        width: 48
        height: 48
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Settings")
        onClicked: sidebar.settingsRequested()

        contentItem: Column {
            spacing: 2
            topPadding: 6
            LuminousSymbol {
                width: 48
                height: 20
                name: "gearshape.fill"
                size: 16
                color: sidebar.secondary
            }
            Text {
                width: 48
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Settings")
                textFormat: Text.PlainText
                font: LuminousFonts.font(9, Font.Medium)
                color: sidebar.secondary
                Accessible.ignored: true
            }
        }
        background: Rectangle {
            radius: 8
            color: "transparent"
            border.width: settingsButton.visualFocus ? 2 : 0
            border.color: sidebar.purple
        }
    }
}
