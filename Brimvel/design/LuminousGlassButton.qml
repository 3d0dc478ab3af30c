import QtQuick
import QtQuick.Templates as T
import Brimvel

// Secondary actions: a translucent capsule with a white hairline rim, opaque under
// reduce transparency and increased contrast. The compact size draws at least 32 by 32
// points but takes clicks over 44 by 44 around its centre.
T.Button {
    id: control

    property bool compact: false

    readonly property bool opaque: LuminousAccessibility.increasedContrast || LuminousAccessibility.reduceTransparency
    readonly property color tint: LuminousStyle.end(Luminous.family)
    // The drawn capsule; the control itself is never smaller than 44 by 44.
    readonly property real capsuleWidth: Math.max(compact ? 32 : 44, implicitContentWidth + leftPadding + rightPadding)
    readonly property real capsuleHeight: Math.max(compact ? 32 : 44, implicitContentHeight + 8)

    font: LuminousFonts.font(13, Font.DemiBold)
    leftPadding: compact ? 9 : 20
    rightPadding: compact ? 9 : 20
    implicitWidth: Math.max(44, capsuleWidth)
    implicitHeight: Math.max(44, capsuleHeight)
    leftInset: (width - Math.min(width, capsuleWidth)) / 2
    rightInset: leftInset
    topInset: (height - Math.min(height, capsuleHeight)) / 2
    bottomInset: topInset

    opacity: enabled ? 1 : 0.4
    scale: pressed ? 0.96 : 1
    Behavior on scale {
        enabled: !LuminousAccessibility.reduceMotion
        NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
    }

    // The compact button answers anywhere in its 44 by 44 frame; the regular one in its capsule.
    containmentMask: LuminousHitShape {
        x: control.compact ? 0 : control.leftInset
        y: control.compact ? 0 : control.topInset
        width: control.compact ? control.width : control.capsuleWidth
        height: control.compact ? control.height : control.capsuleHeight
        cornerRadius: control.compact ? 0 : -1
    }

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: "white"
        elide: Text.ElideRight
        maximumLineCount: 1
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        objectName: "glassButtonCapsule"
        radius: height / 2
        color: control.opaque ? LuminousStyle.opaqueGlass(Luminous.family, GlassProminence.standard)
                              : Qt.rgba(1, 1, 1, 0.1)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, LuminousAccessibility.increasedContrast ? 0.4 : 0.3)

        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: height / 2
            color: "transparent"
            border.width: 2
            border.color: control.tint
            visible: control.visualFocus
        }
    }
}
