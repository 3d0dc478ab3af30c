import QtQuick
import QtQuick.Templates as T
import Brimvel

// The platform's segmented control for a plain room: equal segments in a rounded frame,
// the chosen one filled. Left and Right step the selection while a segment has keyboard
// focus, stopping at both ends; choosing sets `selection` and emits `activated`.
//
//   PlatformSegmentedPicker { title: qsTr("Sort by"); options: [0, 1, 2]
//       label: o => labels[o]; selection: vm.sortBy; onActivated: value => vm.sortBy = value }
Item {
    id: control

    property PlatformPalette colors: PlatformPalette {}
    property string title
    property var options: []
    property var selection
    property var label: option => String(option)

    signal activated(var value)

    readonly property int selectedIndex: options.indexOf(selection)

    function choose(value) {
        selection = value
        activated(value)
    }
    function move(offset) {
        const next = LuminousStyle.segmentStep(selectedIndex, offset, options.length)
        if (next < 0)
            return false
        choose(options[next])
        return true
    }

    implicitWidth: 200
    implicitHeight: 24
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.PageTabList
    Accessible.name: title

    Keys.onLeftPressed: event => event.accepted = control.move(-1)
    Keys.onRightPressed: event => event.accepted = control.move(1)

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: control.colors.barColor
        border.width: 1
        border.color: control.colors.dark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(0, 0, 0, 0.12)
    }

    Row {
        anchors.fill: parent
        anchors.margins: 2

        Repeater {
            model: control.options

            T.AbstractButton {
                id: segment

                required property var modelData
                required property int index
                readonly property bool selected: index === control.selectedIndex

                objectName: "segment" + index
                width: (control.width - 4) / Math.max(1, control.options.length)
                height: parent.height
                focusPolicy: Qt.StrongFocus
                text: control.label(modelData)
                Accessible.role: Accessible.PageTab
                Accessible.name: text
                Accessible.checkable: true
                Accessible.checked: selected
                onClicked: control.choose(modelData)

                background: Rectangle {
                    radius: 5
                    visible: segment.selected || segment.visualFocus
                    color: segment.selected ? (control.colors.dark ? Qt.rgba(1, 1, 1, 0.18) : "white") : "transparent"
                    border.width: segment.visualFocus ? 2 : 0
                    border.color: control.colors.purple
                }
                contentItem: Text {
                    text: segment.text
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(12, segment.selected ? Font.DemiBold : Font.Normal)
                    color: control.colors.foreground
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
            }
        }
    }
}
