import QtQuick
import Brimvel
import BrimvelGallery

// The Clean room over the fixture home: every category found, the Trash and the device
// backups unticked; the room right after a clean, its Trash (what it just moved) unticked;
// and the room before its first scan.
Column {
    width: 1100
    spacing: 0

    Item {
        width: 1100
        height: 820
        Luminous.family: LuminousFamily.cleanup

        CleanView {
            anchors.fill: parent
            model: CleaningGalleryFixture.clean
        }
    }

    Item {
        width: 1100
        height: 820
        Luminous.family: LuminousFamily.cleanup

        CleanView {
            anchors.fill: parent
            model: CleaningGalleryFixture.cleanAfterCleaning
        }
    }

    Item {
        width: 1100
        height: 420
        Luminous.family: LuminousFamily.cleanup

        CleanView { anchors.fill: parent }
    }
}
