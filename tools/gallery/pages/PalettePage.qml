import QtQuick
import Brimvel
import BrimvelGallery

// The colour vocabulary: each family's gradient and derived colours, the state colours,
// the text tints and the ink.
Rectangle {
    id: page

    implicitWidth: 1180
    implicitHeight: content.implicitHeight + 64
    color: "#15121f"

    component Swatch: Column {
        property color swatch
        property string name
        spacing: 4
        Rectangle {
            width: 96
            height: 44
            radius: 10
            color: parent.swatch
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.14)
        }
        GalleryCaption { text: parent.name }
    }

    Column {
        id: content
        x: 32
        y: 32
        spacing: 28

        GallerySection {
            title: "Families: start, end, gradient, deep base, ribbon, glass over the base (standard, quiet, light, opaque)"

            Repeater {
                model: LuminousStyle.familyCount

                Row {
                    id: familyRow
                    required property int index
                    spacing: 12

                    Text {
                        width: 90
                        anchors.verticalCenter: parent.verticalCenter
                        text: LuminousStyle.familyName(index)
                        textFormat: Text.PlainText
                        font: LuminousFonts.body
                        color: "white"
                    }
                    Swatch { swatch: LuminousStyle.start(index); name: "start" }
                    Swatch { swatch: LuminousStyle.end(index); name: "end" }
                    Column {
                        spacing: 4
                        Rectangle {
                            width: 140
                            height: 44
                            radius: 10
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop { position: 0; color: LuminousStyle.start(index) }
                                GradientStop { position: 1; color: LuminousStyle.end(index) }
                            }
                        }
                        GalleryCaption { text: "gradient" }
                    }
                    Swatch { swatch: LuminousStyle.deepColor(index); name: "deep" }
                    Swatch { swatch: LuminousStyle.ribbonColor(index); name: "ribbon" }
                    Repeater {
                        model: 3
                        Item {
                            required property int index
                            width: 96
                            height: 62
                            Rectangle {
                                width: 96; height: 44; radius: 10
                                color: LuminousStyle.deepColor(familyRow.index)
                                LuminousGlassSurface {
                                    anchors.fill: parent
                                    cornerRadius: 10
                                    prominence: index
                                    family: familyRow.index
                                }
                            }
                            GalleryCaption { y: 48; text: ["standard", "quiet", "light"][index] }
                        }
                    }
                    Swatch { swatch: LuminousStyle.opaqueGlass(index, GlassProminence.standard); name: "opaque glass" }
                }
            }
        }

        GallerySection {
            title: "States, text tints, ink"

            Row {
                spacing: 12
                Swatch { swatch: LuminousStyle.stateColor(LuminousStateKind.good); name: "good" }
                Swatch { swatch: LuminousStyle.stateColor(LuminousStateKind.attention); name: "attention" }
                Swatch { swatch: LuminousStyle.stateColor(LuminousStateKind.danger); name: "danger" }
                Swatch { swatch: LuminousStyle.textTint(LuminousTextTint.mint); name: "mint" }
                Swatch { swatch: LuminousStyle.textTint(LuminousTextTint.amber); name: "amber" }
                Swatch { swatch: LuminousStyle.textTint(LuminousTextTint.coral); name: "coral" }
                Swatch { swatch: LuminousStyle.textTint(LuminousTextTint.link); name: "link" }
                Swatch { swatch: LuminousStyle.lavender; name: "lavender" }
                Swatch { swatch: LuminousStyle.ink; name: "ink" }
            }
        }
    }
}
