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

    // The Duplicates tab in the smallest window after a removal that moved one chosen copy
    // and found the other protected: the room's line says both, and the protected copy's row
    // says why it stayed, whole, in the tab's narrow name column.
    Item {
        width: 760
        height: 612
        Luminous.family: LuminousFamily.cleanup

        LuminousScene { anchors.fill: parent; family: LuminousFamily.cleanup }
        ClutterView {
            anchors.fill: parent
            model: ClutterGalleryFixture.mixed
        }
        GalleryCaption { x: 8; y: 4; text: "Duplicates after a removal: one copy moved, one protected, 980 × 640" }
    }

    // The Downloads tab likewise, its list scrolling, as wide as each shell leaves the room
    // in the smallest window and in a 1440 × 900 one: the protected file's row says why it
    // stayed, whole, beside the scroll bar.
    Repeater {
        model: [{ width: 760, height: 612, caption: "Downloads after a removal: one file moved, one protected, 980 × 640, consumer shell" },
                { width: 911, height: 612, caption: "The same, 980 × 640, classic shell" },
                { width: 1220, height: 872, caption: "The same, 1440 × 900, consumer shell" },
                { width: 1371, height: 872, caption: "The same, 1440 × 900, classic shell" }]

        Item {
            id: mixedDownloads
            required property var modelData
            width: modelData.width
            height: modelData.height
            Luminous.family: LuminousFamily.cleanup

            LuminousScene { anchors.fill: parent; family: LuminousFamily.cleanup }
            ClutterView {
                anchors.fill: parent
                model: ClutterGalleryFixture.mixedDownloads
            }
            GalleryCaption { x: 8; y: 4; text: mixedDownloads.modelData.caption }
        }
    }

    // Large & Old in the smallest window below the window's settings notice, three and five
    // lines tall: the room drops its artwork, so the list keeps two whole rows and the bar
    // with Move to Trash stays within the room.
    Row {
        Repeater {
            model: [
                { caption: "Large & Old below a three-line settings notice, 980 × 640",
                  text: "Brimvel couldn't read its settings, so the file was set aside at "
                        + "/Users/ada/.config/brimvel/defaults.json.unreadable-20261216T074835 and the settings start "
                        + "from their defaults. Check your protected items in Settings." },
                { caption: "Large & Old below a five-line settings notice, 980 × 640",
                  text: "Brimvel couldn't read its settings, so the file was set aside at "
                        + "/Users/ada/.config/brimvel/defaults.json.unreadable-20261216T074835 and the settings start "
                        + "from their defaults. Its protected items /Users/ada/Taxes were kept; the rest of it could "
                        + "not be read. Check your protected items in Settings; Brimvel cleans nothing until you "
                        + "dismiss this notice." },
            ]

            Item {
                id: noticed
                required property var modelData
                width: 760
                height: 612
                Luminous.family: LuminousFamily.cleanup

                LuminousScene { anchors.fill: parent; family: LuminousFamily.cleanup }
                SettingsNotice {
                    id: notice
                    x: 16
                    y: 12
                    width: parent.width - 32
                    height: implicitHeight
                    text: noticed.modelData.text
                }
                ClutterView {
                    y: notice.y + notice.height
                    width: parent.width
                    height: parent.height - y
                    model: ClutterGalleryFixture.large
                }
                GalleryCaption { x: 8; y: 4; text: noticed.modelData.caption }
            }
        }
    }
}
