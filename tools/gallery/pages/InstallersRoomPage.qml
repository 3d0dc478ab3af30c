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

        LuminousScene { anchors.fill: parent; fixedPhase: 0.4 }

        InstallerView {
            anchors.fill: parent
            model: CleaningGalleryFixture.installers
        }
    }

    Item {
        width: 1100
        height: 420
        Luminous.family: LuminousFamily.cleanup

        LuminousScene { anchors.fill: parent; fixedPhase: 0.9 }

        InstallerView { anchors.fill: parent }
    }
}
