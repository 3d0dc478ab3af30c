import QtQuick
import QtQuick.Shapes
import QtQuick.Templates as T
import Brimvel
import "LuminousShapes.js" as Shapes

// The one main action of a screen: a capsule filled with the family gradient, a white
// hairline rim and a soft glow in the family colour. Pressed it shrinks to 96 %;
// disabled it fades to 40 %.
T.Button {
    id: control

    // An explicit family; -1 takes the one in force here.
    property int family: -1
    property bool compact: false

    readonly property int effectiveFamily: family >= 0 ? family : Luminous.family
    readonly property bool increaseContrast: LuminousAccessibility.increasedContrast
    // The tint inside the button: the family's end colour.
    readonly property color tint: LuminousStyle.end(effectiveFamily)
    readonly property var fillColors: LuminousStyle.primaryFill(effectiveFamily, increaseContrast)

    font: compact ? LuminousFonts.font(13, Font.DemiBold) : LuminousFonts.font(18, Font.Bold)
    leftPadding: compact ? 12 : 22
    rightPadding: compact ? 12 : 22
    topPadding: 4
    bottomPadding: 4
    implicitWidth: Math.max(compact ? 44 : 120, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(compact ? 30 : 44, implicitContentHeight + topPadding + bottomPadding)

    opacity: enabled ? 1 : 0.4
    scale: pressed ? 0.96 : 1
    Behavior on scale {
        enabled: !LuminousAccessibility.reduceMotion
        NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
    }

    containmentMask: LuminousHitShape { width: control.width; height: control.height }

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

    background: Item {
        implicitWidth: control.compact ? 44 : 120
        implicitHeight: control.compact ? 30 : 44

        LuminousShadow {
            objectName: "primaryGlow"
            anchors.centerIn: parent
            width: implicitWidth
            height: implicitHeight
            shapeWidth: parent.width
            shapeHeight: parent.height
            cornerRadius: parent.height / 2
            radius: control.compact ? 10 : 24
            color: LuminousStyle.endAt(control.effectiveFamily, 0.4)
        }

        Shape {
            objectName: "primaryFill"
            anchors.fill: parent
            ShapePath {
                strokeWidth: -1
                fillGradient: LinearGradient {
                    x1: 0; y1: 0
                    x2: control.width; y2: control.height
                    GradientStop { position: 0; color: control.fillColors[0] }
                    GradientStop {
                        position: 1
                        color: control.fillColors[control.fillColors.length - 1]
                    }
                }
                PathSvg { path: Shapes.roundedRect(0, 0, control.width, control.height, control.height / 2) }
            }
        }

        Rectangle {
            objectName: "primaryRim"
            anchors.fill: parent
            radius: height / 2
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.3)
        }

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
