import QtQuick
import Brimvel
import BrimvelGallery

// The Settings window's four tabs at the window's size.
Grid {
    columns: 2
    spacing: 16
    padding: 16

    Repeater {
        model: 4
        Column {
            required property int index
            spacing: 6
            GalleryCaption { text: ["General", "Protected Items", "Logs", "About"][index] }
            SettingsView {
                width: implicitWidth
                height: implicitHeight
                currentTab: index
                makeGeneralModel: page => ShellFixtures.generalSettings(page, false, false)
                makeProtectedItemsModel: page => ShellFixtures.protectedItems(page)
                makeLogsModel: page => ShellFixtures.logs(page)
            }
        }
    }
}
