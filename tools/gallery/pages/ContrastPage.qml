import QtQuick
import Brimvel
import BrimvelGallery

// Increased contrast: the backdrop is flat, glass and glass buttons are opaque with
// stronger rims, the primary fill is one flat colour.
Column {
    id: page

    width: 1320
    Component.onCompleted: LuminousAccessibility.increasedContrast = true

    Repeater {
        model: [LuminousFamily.smartCare, LuminousFamily.protection, LuminousFamily.speed]

        Item {
            required property int modelData
            width: page.width
            height: controls.implicitHeight + 64
            Luminous.family: modelData

            LuminousScene { anchors.fill: parent }
            GalleryCaption { x: 24; y: 12; text: LuminousStyle.familyName(modelData) + " · increased contrast" }
            GalleryControlSet { id: controls; x: 24; y: 40 }
        }
    }
}
