import QtQuick
import QtQuick.Layouts
import Brimvel

// The strip above the Disk room's main card: the start-up volume's name and use as text,
// a bar and a percentage, and the free space with a warning when it runs low.
LuminousGlass {
    id: card

    required property AnalyzeViewModel model

    objectName: "diskVolumeCard"
    prominence: GlassProminence.light
    cornerRadius: 20
    leftPadding: 24
    rightPadding: 24
    topPadding: 14
    bottomPadding: 14
    Accessible.role: Accessible.StaticText
    Accessible.name: card.model.volumeName + ", " + card.model.usageText + ", " + card.model.freeText

    ColumnLayout {
        width: card.availableWidth
        spacing: 8

        RowLayout {
            objectName: "volumeTitle"
            Layout.fillWidth: true
            spacing: 0

            Text {
                objectName: "volumeName"
                Layout.fillWidth: implicitWidth > parent.width - usage.implicitWidth
                Layout.maximumWidth: Math.max(40, parent.width - usage.implicitWidth)
                text: card.model.volumeName
                textFormat: Text.PlainText
                font: LuminousFonts.font(15, Font.Bold)
                color: "white"
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Text {
                id: usage
                objectName: "volumeUsage"
                text: "  ·  " + card.model.usageText
                textFormat: Text.PlainText
                font: LuminousFonts.font(15, Font.Normal)
                color: "white"
                maximumLineCount: 1
            }
            Item { Layout.fillWidth: true }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 16

            Rectangle {
                id: bar
                objectName: "usageBar"
                Layout.fillWidth: true
                implicitHeight: 12
                radius: 6
                color: Qt.rgba(1, 1, 1, 0.15)

                Rectangle {
                    objectName: "usageFill"
                    width: bar.width * Math.max(0, Math.min(1, card.model.usedFraction))
                    height: parent.height
                    radius: 6
                    visible: width > 0
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: LuminousStyle.start(LuminousFamily.cleanup) }
                        GradientStop { position: 1; color: LuminousStyle.end(LuminousFamily.cleanup) }
                    }
                }
            }

            Text {
                objectName: "usagePercent"
                text: card.model.usedPercentText
                textFormat: Text.PlainText
                font: LuminousFonts.font(14, Font.DemiBold)
                color: "white"
            }
        }

        RowLayout {
            spacing: 6

            LuminousStateDisc {
                objectName: "freeStateDisc"
                visible: card.model.freeState >= 0
                stateKind: Math.max(0, card.model.freeState)
                size: 18
            }

            Text {
                objectName: "freeText"
                text: card.model.freeText
                textFormat: Text.PlainText
                font: LuminousFonts.font(12, Font.Normal)
                maximumLineCount: 1
                color: card.model.freeState === LuminousStateKind.attention ? Qt.rgba(247 / 255, 212 / 255, 142 / 255, 1)
                     : card.model.freeState === LuminousStateKind.danger ? Qt.rgba(1, 204 / 255, 204 / 255, 1)
                     : Qt.rgba(1, 1, 1, 0.85)
            }
        }
    }
}
