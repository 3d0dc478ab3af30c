import QtQuick
import Brimvel
import BrimvelGallery

// The Clean room of the classic shell over the fixture home, on the window's own
// background: every category found, the Trash and the device backups unticked, dark and
// light; the room right after a clean, its Trash (what it just moved) unticked; after it
// emptied the Trash and cleaned beside it, also at its size in the smallest window (980 ×
// 640); after it could delete nothing of the Trash it was to empty, dark and light; after
// the Home room's removal over the same home went in part; and the room before its first
// scan.
Column {
    id: page

    width: 1100
    spacing: 0

    Repeater {
        model: [
            { variant: "clean", dark: true, height: 820, caption: "Categories found" },
            { variant: "clean", dark: false, height: 820, caption: "Light appearance" },
            { variant: "cleanAfterCleaning", dark: true, height: 820, caption: "After a clean" },
            { variant: "cleanAfterEmptying", dark: true, height: 820, caption: "After emptying the Trash and a clean" },
            { variant: "cleanAfterEmptying", dark: false, width: 760, height: 530,
              caption: "After emptying the Trash and a clean, 980 × 640" },
            { variant: "cleanTrashRefused", dark: true, height: 820,
              caption: "After a clean that could delete nothing of the Trash" },
            { variant: "cleanTrashRefused", dark: false, width: 760, height: 530,
              caption: "After a clean that could delete nothing of the Trash, light, 980 × 640" },
            { variant: "cleanBesideHomeInPart", dark: true, height: 820,
              caption: "After the Home room's removal that could not move one folder of the logs" },
            { variant: "", dark: true, height: 420, caption: "Not scanned" },
        ]

        Rectangle {
            id: frame
            required property var modelData
            width: modelData.width || page.width
            height: modelData.height
            color: frame.modelData.dark ? Qt.rgba(0.118, 0.118, 0.125, 1) : Qt.rgba(0.965, 0.965, 0.97, 1)

            Loader {
                anchors.fill: parent
                sourceComponent: frame.modelData.variant.length > 0 ? withModel : fresh
            }
            Component {
                id: withModel
                CleanView { model: CleaningGalleryFixture[frame.modelData.variant]; dark: frame.modelData.dark }
            }
            Component {
                id: fresh
                CleanView { dark: frame.modelData.dark }
            }

            GalleryCaption { x: 8; y: 4; text: frame.modelData.caption }
        }
    }
}
