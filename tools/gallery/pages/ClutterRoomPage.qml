import QtQuick
import Brimvel
import BrimvelGallery

// The Clutter room over the fixture home, one picture per tab: large and old files with
// two chosen, the Downloads groups with the installers chosen, and the duplicate groups
// with every extra copy chosen and the copies that stay marked.
Column {
    width: 1980
    spacing: 0

    Repeater {
        model: [
            { key: "large", caption: "Large & Old, two chosen" },
            { key: "downloads", caption: "Downloads, one group chosen" },
            { key: "duplicates", caption: "Duplicates, extra copies chosen" },
        ]

        Item {
            id: frame
            required property var modelData
            width: 1100
            height: 760
            Luminous.family: LuminousFamily.cleanup

            LuminousScene { anchors.fill: parent; family: LuminousFamily.cleanup }
            ClutterView {
                anchors.fill: parent
                model: ClutterGalleryFixture[frame.modelData.key]
            }
            GalleryCaption { x: 8; y: 4; text: frame.modelData.caption }
        }
    }

    // The Duplicates tab as the smallest window (980 × 640) and a large one (1440 × 900)
    // show it beside the consumer shell's rail: short names beside the "Keep" mark.
    Row {
        Repeater {
            model: [{ width: 760, height: 612, caption: "Duplicates, 980 × 640" },
                    { width: 1220, height: 872, caption: "Duplicates, 1440 × 900" }]

            Item {
                id: sized
                required property var modelData
                width: modelData.width
                height: modelData.height
                Luminous.family: LuminousFamily.cleanup

                LuminousScene { anchors.fill: parent; family: LuminousFamily.cleanup }
                ClutterView {
                    anchors.fill: parent
                    model: ClutterGalleryFixture.duplicates
                }
                GalleryCaption { x: 8; y: 4; text: sized.modelData.caption }
            }
        }
    }
}
