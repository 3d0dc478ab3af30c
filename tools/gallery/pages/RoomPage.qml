import QtQuick
import QtQuick.Layouts
import Brimvel
import BrimvelGallery

// The common room page: a wide room with its artwork and a tinted subtitle, and a narrow
// one without.
Column {
    id: page

    width: 1100
    spacing: 0

    Item {
        width: 1100
        height: 700
        Luminous.family: LuminousFamily.protection

        LuminousScene { anchors.fill: parent; fixedPhase: 0.1 }

        RoomScaffold {
            anchors.fill: parent
            title: qsTr("Protection")
            subtitle: qsTr("2 items need your attention")
            subtitleTint: LuminousTextTint.amber
            family: LuminousFamily.protection
            object: LuminousAsset.shield

            ColumnLayout {
                anchors.fill: parent
                spacing: 16

                LuminousGlass {
                    Layout.fillWidth: true
                    prominence: GlassProminence.light
                    cornerRadius: 20
                    padding: 20

                    ColumnLayout {
                        width: parent.width
                        spacing: 12
                        RowLayout {
                            spacing: 12
                            LuminousIcon { asset: LuminousAsset.iconStartup; size: 36 }
                            ColumnLayout {
                                spacing: 2
                                Text {
                                    text: "com.example.updater"
                                    textFormat: Text.PlainText
                                    font: LuminousFonts.cardTitle
                                    color: "white"
                                }
                                Text {
                                    text: "~/Library/LaunchAgents/com.example.updater.plist"
                                    textFormat: Text.PlainText
                                    font: LuminousFonts.body
                                    color: Qt.rgba(1, 1, 1, 0.7)
                                }
                            }
                            Item { Layout.fillWidth: true }
                            LuminousBadge { label: qsTr("Dangerous"); stateKind: LuminousStateKind.danger }
                            LuminousMoreMenu { name: "com.example.updater" }
                        }
                        LuminousHairline { Layout.fillWidth: true }
                        LuminousNote {
                            Layout.fillWidth: true
                            stateKind: LuminousStateKind.danger
                            text: qsTr("Runs a script downloaded from the internet at every login.")
                        }
                        RowLayout {
                            spacing: 12
                            LuminousPrimaryButton { text: qsTr("Remove"); compact: true }
                            LuminousGlassButton { text: qsTr("Trust"); compact: true }
                            LuminousLink { text: qsTr("What to do"); chevron: true }
                        }
                    }
                }

                LuminousGlass {
                    Layout.fillWidth: true
                    prominence: GlassProminence.light
                    cornerRadius: 20
                    padding: 20

                    RowLayout {
                        width: parent.width
                        LuminousIcon { asset: LuminousAsset.iconMalware; size: 36 }
                        Text {
                            Layout.fillWidth: true
                            text: qsTr("Signature scan")
                            textFormat: Text.PlainText
                            font: LuminousFonts.cardTitle
                            color: "white"
                        }
                        LuminousSwitch { text: qsTr("Watch for threats"); checked: true }
                    }
                }

                Item { Layout.fillHeight: true }
            }
        }
    }

    Item {
        width: 700
        height: 460
        Luminous.family: LuminousFamily.cleanup

        LuminousScene { anchors.fill: parent; fixedPhase: 0.6 }

        RoomScaffold {
            anchors.fill: parent
            title: qsTr("Clutter")
            subtitle: qsTr("Large and old files, old downloads and duplicates. A tint asked of a cleanup room is ignored.")
            subtitleTint: LuminousTextTint.coral
            family: LuminousFamily.cleanup
            object: LuminousAsset.documents

            Column {
                spacing: 14
                LuminousSegmentedPicker {
                    title: qsTr("Show")
                    options: [0, 1, 2]
                    label: option => [qsTr("Large Files"), qsTr("Downloads"), qsTr("Duplicates")][option]
                    selection: 0
                }
                GalleryCaption { text: "700 pt wide: no artwork, no trailing padding" }
            }
        }
    }
}
