import QtQuick
import Brimvel
import BrimvelGallery

// The Status room over this machine's live readings, a busy 20-core machine, nothing read
// yet, and readings that cannot be taken.
Column {
    id: page

    width: 1100
    spacing: 0

    Repeater {
        model: [
            { variant: "live", caption: "Live readings of this machine" },
            { variant: "busy", caption: "Busy, 20 cores, disk nearly full" },
            { variant: "empty", caption: "Nothing read yet" },
            { variant: "unavailable", caption: "No reading can be taken" },
        ]

        Item {
            id: frame
            required property var modelData
            width: page.width
            height: 1060
            Luminous.family: LuminousFamily.status

            LuminousScene { anchors.fill: parent; fixedPhase: 0.5 }
            StatusView {
                anchors.fill: parent
                scrolls: false
                fixedMetrics: StatusFixtures.statusMetrics(frame.modelData.variant)
            }
            GalleryCaption { x: 8; y: 4; text: frame.modelData.caption }
        }
    }
}
