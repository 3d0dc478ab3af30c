import QtQuick
import QtQuick.Templates as T
import Brimvel

// The rail down the left edge of the consumer shell: one row per consumer room, then
// Activity below a divider and the Settings row. The selected row wears the colour
// family of the chrome around the rail; a room the rail does not list (clean, purge,
// installer) leaves every row plain. The rows' Ctrl-digit keys are the Navigate menu's.
Item {
    id: rail

    // The selected room's case name.
    property string selection
    // The rail's rows: [{room, title, symbol}] of the consumer rooms, then Activity.
    property var rooms: []
    property var activity: ({ room: "activity", title: qsTr("Activity"), symbol: "waveform.path.ecg" })

    signal selected(string room)
    signal settingsRequested()

    readonly property int family: Luminous.family
    // 44-point rows when they fit the rail's height, else 38-point rows.
    readonly property real rowHeight: 125 + 11 * 44 <= height ? 44 : 38

    implicitWidth: 220
    width: 220
    clip: true

    LuminousGlassSurface {
        anchors.fill: parent
        anchors.margins: -2
        prominence: GlassProminence.quiet
        cornerRadius: 0
    }

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Qt.rgba(1, 1, 1, 0.14)
        Accessible.ignored: true
    }

    component RailRow: T.AbstractButton {
        id: row

        property string room
        property string title
        property string symbol
        property bool isSelected: false

        width: rail.width
        height: rail.rowHeight
        leftInset: 10
        rightInset: 10
        leftPadding: 20
        rightPadding: 20
        focusPolicy: Qt.TabFocus
        text: title
        Accessible.role: Accessible.Button
        Accessible.name: title
        Accessible.checkable: true
        Accessible.checked: isSelected
        containmentMask: LuminousHitShape { x: 10; width: row.width - 20; height: row.height }

        contentItem: Row {
            spacing: 12
            LuminousSymbol {
                width: 28
                height: 28
                anchors.verticalCenter: parent.verticalCenter
                name: row.symbol
                size: 15
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.title
                textFormat: Text.PlainText
                font: LuminousFonts.font(13, row.isSelected ? Font.DemiBold : Font.Normal)
                color: "white"
                maximumLineCount: 1
                Accessible.ignored: true
            }
        }

        background: Rectangle {
            radius: 12
            visible: row.isSelected || row.visualFocus
            color: row.isSelected ? LuminousStyle.endAt(rail.family, 0.24) : "transparent"
            border.width: 1
            border.color: row.isSelected ? LuminousStyle.endAt(rail.family, 0.45) : Qt.rgba(1, 1, 1, 0.6)
        }
    }

    Column {
        id: rows
        objectName: "railRows"
        y: 52
        width: parent.width
        height: parent.height - 52 - 16
        spacing: 4

        Repeater {
            model: rail.rooms
            RailRow {
                required property var modelData
                objectName: "railRow_" + modelData.room
                room: modelData.room
                title: modelData.title
                symbol: modelData.symbol
                isSelected: rail.selection === modelData.room
                onClicked: rail.selected(room)
            }
        }
    }

    Column {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: parent.width
        spacing: 4

        Rectangle {
            x: 18
            width: parent.width - 36
            height: 1
            color: Qt.rgba(1, 1, 1, 0.14)
            Accessible.ignored: true
        }

        Item { width: 1; height: 4 }

        RailRow {
            objectName: "railRow_activity"
            room: rail.activity.room
            title: rail.activity.title
            symbol: rail.activity.symbol
            isSelected: rail.selection === room
            onClicked: rail.selected(room)
        }

        RailRow {
            objectName: "railSettings"
            title: qsTr("Settings")
            symbol: "gearshape"
            onClicked: rail.settingsRequested()
        }
    }
}
