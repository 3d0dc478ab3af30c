import QtQuick
import Brimvel
import BrimvelGallery

// The 34 images of the artwork, large and small; a missing image shows its placeholder.
Item {
    id: page

    implicitWidth: 6 * 170 + 48
    implicitHeight: grid.implicitHeight + 80
    Luminous.family: LuminousFamily.status

    LuminousScene { anchors.fill: parent; fixedPhase: 0.5 }

    GalleryCaption {
        x: 24
        y: 16
        text: "Artwork: 96 pt, 32 pt and 20 pt. Missing images show a red dashed placeholder."
    }

    Grid {
        id: grid
        x: 24
        y: 44
        columns: 6
        columnSpacing: 0
        rowSpacing: 10

        Repeater {
            model: LuminousStyle.assetCount

            Column {
                required property int index
                width: 170
                spacing: 6

                LuminousIcon { anchors.horizontalCenter: parent.horizontalCenter; asset: index; size: 96 }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8
                    LuminousIcon { asset: index; size: 32 }
                    LuminousIcon { asset: index; size: 20; anchors.verticalCenter: parent.verticalCenter }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: LuminousStyle.assetName(index)
                    textFormat: Text.PlainText
                    font: LuminousFonts.caption
                    color: LuminousStyle.assetExists(index) ? Qt.rgba(1, 1, 1, 0.8) : "#ff9a9a"
                }
            }
        }
    }
}
