import QtQuick
import QtQuick.Templates as T
import Brimvel

// An inline text link ("Open", "Review") in the link tint, with an optional chevron.
// Give it the name of what it acts on in `target`: a link that reads "Open" is then
// announced as "Open Login Items".
T.Button {
    id: control

    property bool chevron: false
    property string target
    // How a label that does not fit is cut (a path reads best cut in its middle).
    property int elide: Text.ElideRight

    readonly property color linkColor: LuminousStyle.textTint(LuminousTextTint.link)
    // The tint inside the link: the family's end colour.
    readonly property color tint: LuminousStyle.end(Luminous.family)

    font: LuminousFonts.font(13, Font.DemiBold)
    leftPadding: 4
    rightPadding: 4
    topPadding: 0
    bottomPadding: 0
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(24, implicitContentHeight)
    opacity: (pressed ? 0.7 : 1) * (enabled ? 1 : 0.4)
    Behavior on opacity {
        enabled: !LuminousAccessibility.reduceMotion
        NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
    }
    Accessible.name: LuminousStyle.linkLabel(text, target)

    contentItem: Item {
        implicitWidth: label.implicitWidth + (control.chevron ? 4 + chevronGlyph.implicitWidth : 0)
        implicitHeight: Math.max(label.implicitHeight, chevronGlyph.implicitHeight)

        Text {
            id: label
            objectName: "linkLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - (control.chevron ? 4 + chevronGlyph.implicitWidth : 0))
            text: control.text
            textFormat: Text.PlainText
            font: control.font
            color: control.linkColor
            maximumLineCount: 1
            elide: control.elide
        }

        LuminousSymbol {
            id: chevronGlyph
            objectName: "linkChevron"
            anchors.verticalCenter: parent.verticalCenter
            x: label.width + 4
            visible: control.chevron
            name: "chevron.right"
            size: 11
            color: control.linkColor
        }
    }

    background: Rectangle {
        radius: 6
        color: "transparent"
        border.width: control.visualFocus ? 2 : 0
        border.color: control.tint
    }
}
