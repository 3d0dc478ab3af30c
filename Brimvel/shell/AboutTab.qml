import QtQuick
import Brimvel

// The About tab: the application's glyph, name and version.
SettingsPane {
    id: tab

    // The version text ("1.0.0").
    property string version

    objectName: "aboutTab"
    scrolls: false

    LuminousGlass {
        anchors.fill: parent
        prominence: GlassProminence.light
        cornerRadius: 20
        padding: 24

        Item {
            anchors.fill: parent
            Column {
                anchors.centerIn: parent
                spacing: 16

                LuminousIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    asset: LuminousAsset.heroBubble
                    size: 48
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Brimvel")
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(22, Font.Bold)
                    color: "white"
                }
                Text {
                    objectName: "aboutVersion"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Version %1").arg(tab.version)
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(12, Font.Normal)
                    color: Qt.rgba(1, 1, 1, 0.85)
                }
            }
        }
    }
}
