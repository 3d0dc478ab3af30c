import QtQuick
import QtQuick.Layouts
import Brimvel

// "No threats found": the last scan and the watch found nothing; what was checked, and
// "Rescan".
LuminousGlass {
    id: card

    required property ProtectionViewModelBase model

    objectName: "clearCard"
    prominence: GlassProminence.light
    cornerRadius: 20
    leftPadding: 32
    rightPadding: 32
    topPadding: 40
    bottomPadding: 40

    RowLayout {
        width: card.availableWidth
        spacing: 24

        LuminousStateDisc {
            stateKind: LuminousStateKind.good
            size: 56
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            Text {
                objectName: "clearTitle"
                Layout.fillWidth: true
                text: qsTr("No threats found")
                textFormat: Text.PlainText
                font: LuminousFonts.font(24, Font.Bold)
                color: "white"
                maximumLineCount: 1
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.floor(24 * 0.7)
                elide: Text.ElideRight
            }
            Text {
                objectName: "checkedLine"
                Layout.fillWidth: true
                visible: card.model.checkedLine.length > 0
                text: card.model.checkedLine
                textFormat: Text.PlainText
                font: LuminousFonts.font(14, Font.Normal)
                color: Qt.rgba(1, 1, 1, 0.85)
                wrapMode: Text.Wrap
            }
        }

        Item { Layout.preferredWidth: 12 }

        ProtectionRescanButton { model: card.model }
    }
}
