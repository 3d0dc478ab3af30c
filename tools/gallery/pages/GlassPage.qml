import QtQuick
import Brimvel
import BrimvelGallery

// Glass in its three prominences over every family's backdrop.
Column {
    id: page

    width: 1200

    Repeater {
        model: LuminousStyle.familyCount

        Item {
            required property int index
            width: page.width
            height: 220
            Luminous.family: index

            LuminousScene { anchors.fill: parent; fixedPhase: 0.1 + 0.12 * index }

            GalleryCaption { x: 24; y: 12; text: LuminousStyle.familyName(index) }

            Row {
                x: 24
                y: 40
                spacing: 24

                Repeater {
                    model: 3

                    LuminousGlass {
                        required property int index
                        prominence: index
                        cornerRadius: 20
                        padding: 18
                        width: 260
                        height: 150

                        Column {
                            spacing: 6
                            Text {
                                text: ["Standard", "Quiet", "Light"][index]
                                textFormat: Text.PlainText
                                font: LuminousFonts.cardTitle
                                color: "white"
                            }
                            Text {
                                width: 220
                                text: qsTr("12.4 GB of caches and logs can go to the Trash.")
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font: LuminousFonts.body
                                color: Qt.rgba(1, 1, 1, 0.8)
                            }
                            Text {
                                text: "4.2 GB"
                                textFormat: Text.PlainText
                                font: LuminousFonts.font(22, Font.Bold)
                                color: LuminousStyle.textTint(LuminousTextTint.mint)
                            }
                        }
                    }
                }

                LuminousGlass {
                    prominence: GlassProminence.quiet
                    cornerRadius: 0
                    width: 90
                    height: 150
                    padding: 10
                    GalleryCaption { text: "radius 0" }
                }
            }
        }
    }
}
