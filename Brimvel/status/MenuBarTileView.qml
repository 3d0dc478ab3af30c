import QtQuick
import QtQuick.Templates as T
import Brimvel

// One tile of the menu-bar panel: artwork, title and value line on glass. A tile with a
// destination and no inline link is a button as a whole; a tile with a link ("Free Up")
// sends only from its link; the battery tile does nothing.
Item {
    id: tile

    // One map of MenuBarLiveModel.tiles.
    required property var tileData
    // Sends (action, room) of the tile's destination.
    signal send(string action, string room)

    readonly property bool hasLink: tileData.actionTitle.length > 0 && tileData.action.length > 0
    readonly property bool wholeButton: tileData.actionTitle.length === 0 && tileData.action.length > 0

    objectName: "menuBarTile_" + tileData.kind
    implicitHeight: Math.max(88, content.implicitHeight + 24)

    LuminousGlass {
        anchors.fill: parent
        prominence: GlassProminence.light
        cornerRadius: 14
    }

    T.AbstractButton {
        objectName: "tileButton"
        anchors.fill: parent
        visible: tile.wholeButton
        Accessible.role: Accessible.Button
        Accessible.name: tile.tileData.accessibilityLabel
        onClicked: tile.send(tile.tileData.action, tile.tileData.room)
        background: Rectangle {
            radius: 14
            color: "white"
            opacity: parent.pressed ? 0.08 : 0
        }
    }

    Column {
        id: content
        x: 10
        y: 12
        width: parent.width - 20
        height: parent.height - 24
        spacing: 0

        Row {
            width: parent.width
            spacing: 8

            LuminousIcon {
                anchors.verticalCenter: parent.verticalCenter
                asset: tile.tileData.icon
                size: 36
                Accessible.ignored: true
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 44
                spacing: 3
                Accessible.role: tile.wholeButton ? Accessible.NoRole : Accessible.StaticText
                Accessible.name: tile.tileData.title + ", " + tile.tileData.value
                Accessible.ignored: tile.wholeButton

                Text {
                    objectName: "tileTitle"
                    width: parent.width
                    text: tile.tileData.title
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(14, Font.DemiBold)
                    color: "white"
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 11
                    Accessible.ignored: true
                }
                Text {
                    objectName: "tileValue"
                    width: parent.width
                    text: tile.tileData.value
                    textFormat: Text.PlainText
                    font: LuminousFonts.body
                    color: tile.tileData.tone === LuminousStateKind.good ? LuminousStyle.textTint(LuminousTextTint.mint)
                         : tile.tileData.tone === LuminousStateKind.attention ? LuminousStyle.textTint(LuminousTextTint.amber)
                         : tile.tileData.tone === LuminousStateKind.danger ? LuminousStyle.textTint(LuminousTextTint.coral)
                         : "white"
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 9
                    Accessible.ignored: true
                }
            }
        }
    }

    LuminousLink {
        objectName: "tileLink"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        visible: tile.hasLink
        text: tile.tileData.actionTitle
        Accessible.name: tile.tileData.actionAccessibilityLabel
        onClicked: tile.send(tile.tileData.action, tile.tileData.room)
    }
}
