import QtQuick
import Brimvel
import BrimvelGallery

// The type scale, the subtitle tints, and white text on the scrim over the brightest part
// of each family's backdrop.
Item {
    id: page

    implicitWidth: 1240
    implicitHeight: 760
    Luminous.family: LuminousFamily.smartCare

    LuminousScene { anchors.fill: parent; fixedPhase: 0.2 }

    Column {
        x: 40
        y: 32
        spacing: 10

        Repeater {
            model: [
                { name: "heroStatus 40 bold", font: LuminousFonts.heroStatus },
                { name: "roomTitle 30 bold", font: LuminousFonts.roomTitle },
                { name: "roomSubtitle 15", font: LuminousFonts.roomSubtitle },
                { name: "cardTitle 15 semibold", font: LuminousFonts.cardTitle },
                { name: "body 13", font: LuminousFonts.body },
                { name: "caption 11", font: LuminousFonts.caption },
            ]

            Row {
                required property var modelData
                spacing: 16
                GalleryCaption { width: 150; text: modelData.name; anchors.baseline: sample.baseline }
                Text {
                    id: sample
                    text: "Brimvel keeps your Mac clean — 12.4 GB"
                    textFormat: Text.PlainText
                    font: modelData.font
                    color: "white"
                    style: Text.Raised
                    styleColor: LuminousStyle.titleShadowColor
                }
            }
        }

        Row {
            spacing: 18
            Repeater {
                model: [LuminousTextTint.mint, LuminousTextTint.amber, LuminousTextTint.coral, LuminousTextTint.link]
                Text {
                    required property int modelData
                    text: ["mint", "amber", "coral", "link"][modelData] + " subtitle"
                    textFormat: Text.PlainText
                    font: LuminousFonts.roomSubtitle
                    color: LuminousStyle.textTint(modelData)
                }
            }
        }
    }

    Row {
        x: 40
        y: 420
        spacing: 20

        Repeater {
            model: LuminousStyle.familyCount

            Item {
                required property int index
                width: 180
                height: 300
                Luminous.family: index
                clip: true

                LuminousScene { anchors.fill: parent; fixedPhase: 0 }

                Item {
                    anchors.centerIn: parent
                    width: status.implicitWidth
                    height: status.implicitHeight
                    LuminousTextScrim { anchors.fill: status; minimumContrast: 4.5 }
                    Text {
                        id: status
                        text: "Ready"
                        textFormat: Text.PlainText
                        font: LuminousFonts.font(34, Font.Bold)
                        color: "white"
                    }
                }
                GalleryCaption {
                    x: 8; y: 8
                    text: LuminousStyle.familyName(index) + " · scrim 4.5:1 = "
                          + LuminousStyle.scrimPeak(index, 4.5).toFixed(2)
                }
            }
        }
    }
}
