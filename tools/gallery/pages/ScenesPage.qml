import QtQuick
import Brimvel
import BrimvelGallery

// The animated backdrop of every family at a fixed phase, and one family through a sway cycle.
Rectangle {
    id: page

    implicitWidth: 3 * 440 + 4 * 24
    implicitHeight: content.implicitHeight + 48
    color: "#0c0a18"

    Column {
        id: content
        x: 24
        y: 24
        spacing: 24

        Grid {
            columns: 3
            spacing: 24

            Repeater {
                model: LuminousStyle.familyCount

                Column {
                    required property int index
                    spacing: 6
                    LuminousScene { width: 440; height: 275; family: index; fixedPhase: 0.2 }
                    GalleryCaption { text: LuminousStyle.familyName(index) + ", phase 0.2" }
                }
            }
        }

        Row {
            spacing: 24

            Repeater {
                model: [0, 0.25, 0.5, 0.75]

                Column {
                    required property real modelData
                    spacing: 6
                    LuminousScene { width: 318; height: 200; family: LuminousFamily.apps; fixedPhase: modelData }
                    GalleryCaption { text: "apps, phase " + modelData }
                }
            }
        }

        Row {
            spacing: 24

            Column {
                spacing: 6
                LuminousScene { width: 440; height: 180; family: LuminousFamily.protection; fixedPhase: 0 }
                GalleryCaption { text: "wider than tall: bloom radius = height" }
            }
            Column {
                spacing: 6
                LuminousScene { width: 180; height: 300; family: LuminousFamily.protection; fixedPhase: 0 }
                GalleryCaption { text: "taller than wide" }
            }
        }
    }
}
