import QtQuick
import Brimvel
import BrimvelGallery

// The Installers room over the fixture home: the files found, two ticked; and the room
// before its first scan.
Column {
    width: 1100
    spacing: 0

    Item {
        width: 1100
        height: 700
        Luminous.family: LuminousFamily.cleanup

        InstallerView {
            anchors.fill: parent
            model: CleaningGalleryFixture.installers
        }
    }

    Item {
        width: 1100
        height: 420
        Luminous.family: LuminousFamily.cleanup

        InstallerView { anchors.fill: parent }
    }
}
