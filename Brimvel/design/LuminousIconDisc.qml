import QtQuick
import Brimvel

// A symbol centred in a faintly filled circle with a thin white rim; the face of the more
// button. Under increased contrast the rim is never fainter than 40 % white.
Item {
    id: disc

    property string symbol: "ellipsis"
    property real size: 44
    property real symbolSize: 13
    property real borderOpacity: 0.3

    readonly property real rimOpacity: LuminousAccessibility.increasedContrast && borderOpacity <= 0.4
                                       ? 0.4 : borderOpacity

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        objectName: "iconDiscFill"
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(1, 1, 1, 0.1)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, disc.rimOpacity)
    }

    LuminousSymbol {
        anchors.centerIn: parent
        name: disc.symbol
        size: disc.symbolSize
        color: "white"
    }
}
