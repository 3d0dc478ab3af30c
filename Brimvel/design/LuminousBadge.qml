import QtQuick
import Brimvel

// A short capsule label ("Broken", "At login"), coloured by a state or neutral. The label
// is white where white reaches 4.5:1 on the state colour, else dark ink; a state badge
// wears a thin dark halo.
Item {
    id: badge

    property string label
    // A LuminousStateKind, or -1 for a neutral badge.
    property int stateKind: -1

    readonly property bool hasState: stateKind >= 0
    readonly property real halo: hasState ? 1.5 : 0

    implicitWidth: capsule.implicitWidth + 2 * halo
    implicitHeight: capsule.implicitHeight + 2 * halo

    Rectangle {
        objectName: "badgeHalo"
        anchors.fill: parent
        visible: badge.hasState
        radius: height / 2
        color: Qt.rgba(LuminousStyle.ink.r, LuminousStyle.ink.g, LuminousStyle.ink.b, 0.6)
    }

    Rectangle {
        id: capsule
        objectName: "badgeCapsule"
        anchors.centerIn: parent
        implicitWidth: text.implicitWidth + 20
        implicitHeight: text.implicitHeight + 8
        width: implicitWidth
        height: implicitHeight
        radius: height / 2
        color: badge.hasState ? LuminousStyle.stateColor(badge.stateKind)
                              : Qt.rgba(LuminousStyle.ink.r, LuminousStyle.ink.g, LuminousStyle.ink.b, 0.3)
        border.width: badge.hasState ? 0 : 1
        border.color: Qt.rgba(1, 1, 1, 0.3)

        Text {
            id: text
            objectName: "badgeLabel"
            anchors.centerIn: parent
            text: badge.label
            textFormat: Text.PlainText
            font: LuminousFonts.font(11, Font.DemiBold)
            color: badge.hasState ? LuminousStyle.badgeLabelColor(badge.stateKind) : "white"
            maximumLineCount: 1
            wrapMode: Text.NoWrap
        }
    }
}
