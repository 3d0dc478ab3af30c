import QtQuick
import QtQuick.Templates as T
import Brimvel

// The on/off switch: a 40 by 24 capsule with an 18-point knob, inside a click target of
// at least 44 by 44 points. Its text is never drawn (callers put their title beside it)
// but is what assistive technologies announce, with the on/off state.
T.Switch {
    id: control

    readonly property color familyColor: LuminousStyle.end(Luminous.family)
    readonly property int motion: LuminousAccessibility.reduceMotion ? 0 : 150

    padding: 0
    implicitWidth: 44
    implicitHeight: 44
    opacity: enabled ? 1 : 0.4
    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked

    indicator: Item {
        objectName: "switchTrack"
        anchors.centerIn: parent
        width: 40
        height: 24

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: control.checked ? Qt.rgba(LuminousStyle.ink.r, LuminousStyle.ink.g, LuminousStyle.ink.b, 0.6)
                                   : Qt.rgba(1, 1, 1, 0.08)
            border.width: control.checked ? 1.5 : 1
            border.color: control.checked ? control.familyColor : Qt.rgba(1, 1, 1, 0.65)
            Behavior on color { ColorAnimation { duration: control.motion; easing.type: Easing.OutQuad } }
            Behavior on border.color { ColorAnimation { duration: control.motion; easing.type: Easing.OutQuad } }
        }

        Rectangle {
            objectName: "switchKnob"
            width: 18
            height: 18
            radius: 9
            y: 3
            x: control.checked ? parent.width - width - 3 : 3
            color: "white"
            opacity: control.checked ? 1 : 0.75
            Behavior on x {
                enabled: control.motion > 0
                NumberAnimation { duration: control.motion; easing.type: Easing.OutQuad }
            }
            Behavior on opacity {
                enabled: control.motion > 0
                NumberAnimation { duration: control.motion; easing.type: Easing.OutQuad }
            }
        }
    }

    contentItem: Item {}
}
