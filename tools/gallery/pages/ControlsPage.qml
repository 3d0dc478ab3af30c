import QtQuick
import Brimvel
import BrimvelGallery

// Every control in every colour family, each on its family's backdrop.
Column {
    id: page

    width: 1320
    spacing: 0

    Repeater {
        model: LuminousStyle.familyCount

        Item {
            required property int index
            width: page.width
            height: controls.implicitHeight + 64
            Luminous.family: index

            LuminousScene {
                anchors.fill: parent
                fixedPhase: 0.15 * index
            }

            GalleryCaption {
                x: 24
                y: 12
                text: LuminousStyle.familyName(index)
            }

            GalleryControlSet {
                id: controls
                x: 24
                y: 40
            }
        }
    }
}
