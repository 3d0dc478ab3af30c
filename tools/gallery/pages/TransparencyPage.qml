import QtQuick
import Brimvel
import BrimvelGallery

// Reduce transparency: glass surfaces and glass buttons turn opaque; the backdrop stays.
Column {
    id: page

    width: 1320
    Component.onCompleted: LuminousAccessibility.reduceTransparency = true

    Repeater {
        model: [LuminousFamily.cleanup, LuminousFamily.apps, LuminousFamily.status]

        Item {
            required property int modelData
            width: page.width
            height: controls.implicitHeight + 64
            Luminous.family: modelData

            LuminousScene { anchors.fill: parent; fixedPhase: 0.3 }
            GalleryCaption { x: 24; y: 12; text: LuminousStyle.familyName(modelData) + " · reduce transparency" }
            GalleryControlSet { id: controls; x: 24; y: 40 }
        }
    }
}
