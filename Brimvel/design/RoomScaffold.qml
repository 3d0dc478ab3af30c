import QtQuick
import Brimvel

// The common page of a room: the title, an optional subtitle and, on pages at least 720
// points wide with height to spare, the room's artwork in the top right corner; the
// room's content fills the rest. Everything inside takes the room's colour family.
//
//   RoomScaffold { title: qsTr("Protection"); subtitle: …; subtitleTint: LuminousTextTint.amber
//       family: LuminousFamily.protection; object: LuminousAsset.shield
//       ColumnLayout { anchors.fill: parent; … } }
Item {
    id: room

    property string title
    // Empty: no subtitle line.
    property string subtitle
    // A LuminousTextTint, or -1 for the default subtitle colour; the cleanup and speed
    // rooms always use the default.
    property int subtitleTint: -1
    property int family: LuminousFamily.smartCare
    // A LuminousAsset, or -1 for none.
    property int object: -1
    // A LuminousStateKind the artwork shows (its attention or danger form), or -1.
    property int objectState: -1
    // The least height the content needs to stay of use (0: no such need). Where the
    // artwork's tall header would leave the content less, the header drops the artwork and
    // is only as tall as its titles.
    property real contentMinimumHeight: 0
    default property alias content: contentArea.data

    // A binding on the room's height as it is laid out: a notice above the room, or the
    // content's own notices, take their height only as the window lays them out, and the
    // frame drawn then already follows it. The content's least height must not follow the
    // content area's height (which this decides), nor a width its layouts set on the way.
    readonly property bool roomForObject: contentMinimumHeight <= 0
                                          || height - (24 + 156 + 20 + 32) >= contentMinimumHeight
    readonly property bool showsObject: LuminousStyle.roomShowsObject(object >= 0, width) && roomForObject
    readonly property int storedSubtitleTint: LuminousStyle.roomSubtitleTint(family, subtitleTint)
    readonly property alias contentItem: contentArea
    readonly property alias header: header

    Luminous.family: family

    LuminousIcon {
        objectName: "roomObject"
        visible: room.showsObject
        asset: room.object >= 0 ? room.object : LuminousAsset.heroBubble
        stateKind: room.objectState
        size: 180
        x: room.width - 40 - 180
        y: 12
        enabled: false
    }

    Item {
        id: header
        objectName: "roomHeader"
        x: 40
        y: 24
        width: Math.max(0, room.width - 80)
        height: Math.max(titleBlock.implicitHeight, room.showsObject ? 156 : 0)

        Column {
            id: titleBlock
            objectName: "roomTitleBlock"
            width: Math.max(0, header.width - (room.showsObject ? 196 : 0))
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Accessible.role: Accessible.Heading
            Accessible.name: room.subtitle.length > 0 ? room.title + ", " + room.subtitle : room.title

            Text {
                objectName: "roomTitle"
                width: parent.width
                text: room.title
                textFormat: Text.PlainText
                font: LuminousFonts.roomTitle
                color: "white"
                maximumLineCount: 1
                elide: Text.ElideRight
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.ceil(LuminousFonts.roomTitle.pixelSize * 0.6)
                style: Text.Raised
                styleColor: LuminousStyle.titleShadowColor
                Accessible.ignored: true
            }

            Text {
                objectName: "roomSubtitle"
                width: parent.width
                visible: room.subtitle.length > 0
                text: room.subtitle
                textFormat: Text.PlainText
                font: LuminousFonts.roomSubtitle
                color: room.storedSubtitleTint >= 0 ? LuminousStyle.textTint(room.storedSubtitleTint) : "white"
                wrapMode: Text.Wrap
                style: Text.Raised
                styleColor: LuminousStyle.titleShadowColor
                Accessible.ignored: true
            }
        }
    }

    Item {
        id: contentArea
        objectName: "roomContent"
        x: 40
        y: header.y + header.height + 20
        width: Math.max(0, room.width - 80)
        height: Math.max(0, room.height - y - 32)
    }
}
