import QtQuick
import QtQuick.Templates as T
import Brimvel

// The selection box of list rows: an 18-point rounded box beside the caller's label; a
// click anywhere on the row flips it. Ticked, the box is dark ink with a white check and
// a white rim, or, with accentRim, a thicker rim in the family colour. Announced as an
// ordinary check box with the label and its state.
T.CheckBox {
    id: control

    property bool accentRim: false
    // An explicit family for the accent rim; -1 takes the one in force here.
    property int family: -1
    // The label's look; the rooms' rows pass their own.
    property color labelColor: "white"

    readonly property int effectiveFamily: family >= 0 ? family : Luminous.family
    readonly property color rimColor: !checked ? Qt.rgba(1, 1, 1, 0.6)
                                               : accentRim ? LuminousStyle.end(effectiveFamily) : "white"
    readonly property real rimWidth: checked && accentRim ? 1.5 : 1

    font: LuminousFonts.body
    spacing: 10
    padding: 0
    implicitWidth: implicitIndicatorWidth + (text.length > 0 ? spacing + implicitContentWidth : 0)
    implicitHeight: Math.max(implicitIndicatorHeight, implicitContentHeight)
    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked

    indicator: Rectangle {
        objectName: "checkboxBox"
        x: control.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 18
        implicitHeight: 18
        radius: 5
        color: control.checked ? Qt.rgba(LuminousStyle.ink.r, LuminousStyle.ink.g, LuminousStyle.ink.b, 0.6)
                               : Qt.rgba(1, 1, 1, 0.08)
        border.width: control.rimWidth
        border.color: control.rimColor

        LuminousSymbol {
            objectName: "checkboxMark"
            anchors.centerIn: parent
            visible: control.checked
            name: "checkmark"
            size: 11
            color: "white"
        }
    }

    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.labelColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
