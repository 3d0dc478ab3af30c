import QtQuick
import QtQuick.Templates as T
import Brimvel

// A segmented control: pill segments on a glass capsule, the selected one marked with an
// ink pill, a family-coloured rim and a soft glow. Left and Right step the selection
// while a segment has keyboard focus, stopping at both ends. Choosing a segment (or
// stepping) sets `selection` and emits `activated`; clicking the selected segment emits
// it again.
//
//   LuminousSegmentedPicker { title: qsTr("Sort processes"); options: [0, 1]
//       label: o => o === 0 ? qsTr("By CPU") : qsTr("By Memory")
//       selection: vm.sort; onActivated: value => vm.sort = value }
Item {
    id: control

    property string title
    property var options: []
    property var selection
    property var label: option => String(option)
    // Narrower segments (less padding beside each label) for a toolbar short of room.
    property bool compact: false

    signal activated(var value)

    readonly property int selectedIndex: indexOf(selection)
    readonly property color familyColor: LuminousStyle.end(Luminous.family)

    function indexOf(value) {
        for (let i = 0; i < options.length; ++i) {
            if (options[i] === value)
                return i
        }
        return -1
    }
    function choose(value) {
        selection = value
        activated(value)
    }
    // Moves the selection by an offset; false when the step is ignored.
    function move(offset) {
        const next = LuminousStyle.segmentStep(selectedIndex, offset, options.length)
        if (next < 0)
            return false
        choose(options[next])
        return true
    }

    implicitWidth: glass.implicitWidth
    implicitHeight: glass.implicitHeight
    width: implicitWidth
    height: implicitHeight
    opacity: enabled ? 1 : 0.4
    Accessible.role: Accessible.PageTabList
    Accessible.name: title

    Keys.onLeftPressed: event => event.accepted = control.move(-1)
    Keys.onRightPressed: event => event.accepted = control.move(1)

    LuminousGlass {
        id: glass
        anchors.fill: parent
        prominence: GlassProminence.standard
        cornerRadius: 26
        padding: 4

        Row {
            spacing: 4

            Repeater {
                model: control.options

                T.AbstractButton {
                    id: segment

                    required property var modelData
                    required property int index
                    readonly property bool selected: index === control.selectedIndex

                    objectName: "segment" + index
                    focusPolicy: Qt.StrongFocus
                    font: LuminousFonts.font(13, Font.DemiBold)
                    leftPadding: control.compact ? 14 : 24
                    rightPadding: control.compact ? 14 : 24
                    text: control.label(modelData)
                    implicitWidth: Math.max(control.compact ? 88 : 120, implicitContentWidth + leftPadding + rightPadding)
                    implicitHeight: 44
                    Accessible.role: Accessible.PageTab
                    Accessible.name: text
                    Accessible.checkable: true
                    Accessible.checked: selected

                    containmentMask: LuminousHitShape { width: segment.width; height: segment.height }

                    onClicked: control.choose(modelData)

                    contentItem: Text {
                        text: segment.text
                        textFormat: Text.PlainText
                        font: segment.font
                        color: "white"
                        maximumLineCount: 1
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }

                    background: Item {
                        visible: segment.selected
                        objectName: "selectedPill"

                        LuminousShadow {
                            anchors.centerIn: parent
                            width: implicitWidth
                            height: implicitHeight
                            shapeWidth: parent.width
                            shapeHeight: parent.height
                            cornerRadius: parent.height / 2
                            radius: 8
                            color: Qt.rgba(control.familyColor.r, control.familyColor.g, control.familyColor.b, 0.4)
                        }

                        Rectangle {
                            anchors.fill: parent
                            radius: height / 2
                            color: Qt.rgba(LuminousStyle.ink.r, LuminousStyle.ink.g, LuminousStyle.ink.b, 0.6)
                            border.width: 1.5
                            border.color: control.familyColor
                        }

                        Rectangle {
                            anchors.fill: parent
                            anchors.margins: -3
                            radius: height / 2
                            color: "transparent"
                            border.width: 2
                            border.color: Qt.rgba(1, 1, 1, 0.6)
                            visible: segment.visualFocus
                        }
                    }

                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: -3
                        z: -1
                        radius: height / 2
                        color: "transparent"
                        border.width: 2
                        border.color: Qt.rgba(1, 1, 1, 0.6)
                        visible: segment.visualFocus && !segment.selected
                    }
                }
            }
        }
    }
}
