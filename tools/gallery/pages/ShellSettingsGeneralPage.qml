import QtQuick
import Brimvel
import BrimvelGallery

// The whole General tab: as the consumer shell shows it, and in the classic shell with
// every notice it can show.
Row {
    spacing: 16
    padding: 16

    Column {
        spacing: 6
        GalleryCaption { text: "General, consumer shell, full length" }
        SettingsView {
            width: 480
            height: 900
            makeGeneralModel: page => ShellFixtures.generalSettings(page, false, false)
        }
    }
    Column {
        spacing: 6
        GalleryCaption { text: "General, classic shell, every notice" }
        SettingsView {
            width: 480
            height: 900
            makeGeneralModel: page => ShellFixtures.generalSettings(page, true, true)
        }
    }
}
