import QtQuick
import Brimvel

// A round disc marking a state: a check mark for good, an exclamation mark for attention
// and danger, in the state's colour on dark ink. Decorative: the text beside it speaks.
Item {
    id: disc

    property int stateKind: LuminousStateKind.good
    property real size: 24

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(LuminousStyle.ink.r, LuminousStyle.ink.g, LuminousStyle.ink.b, 0.6)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.25)
    }

    LuminousSymbol {
        objectName: "stateGlyph"
        anchors.centerIn: parent
        name: disc.stateKind === LuminousStateKind.good ? "checkmark" : "exclamationmark"
        size: disc.size * 22 / 48
        color: LuminousStyle.stateColor(disc.stateKind)
    }
}
