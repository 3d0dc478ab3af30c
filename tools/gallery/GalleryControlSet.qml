import QtQuick
import Brimvel

// Every control of the design system once, in the family in force: what a room composes.
Column {
    id: set

    spacing: 18

    Row {
        spacing: 18

        LuminousPrimaryButton { text: qsTr("Run Smart Care") }
        LuminousPrimaryButton { text: qsTr("Scan"); compact: true; anchors.verticalCenter: parent.verticalCenter }
        LuminousPrimaryButton { text: qsTr("Disabled"); enabled: false }
        LuminousGlassButton { text: qsTr("Review Items") }
        LuminousGlassButton { text: qsTr("Sort"); compact: true }
        LuminousGlassButton { text: qsTr("Disabled"); enabled: false }
        LuminousFilterMenu {
            title: qsTr("Sort")
            label: qsTr("Largest first")
            options: [qsTr("Largest first"), qsTr("Name"), qsTr("Last used")]
            selection: qsTr("Largest first")
        }
        LuminousMoreMenu { name: "Dropbox Helper" }
    }

    Row {
        spacing: 22

        LuminousCheckbox { text: qsTr("Safari caches"); anchors.verticalCenter: parent.verticalCenter }
        LuminousCheckbox { text: qsTr("Xcode DerivedData"); checked: true; anchors.verticalCenter: parent.verticalCenter }
        LuminousCheckbox {
            text: qsTr("Flush DNS Cache"); checked: true; accentRim: true
            anchors.verticalCenter: parent.verticalCenter
        }
        LuminousSwitch { text: qsTr("Watch for threats") }
        LuminousSwitch { text: qsTr("Launch at login"); checked: true }
        LuminousSwitch { text: qsTr("Disabled"); checked: true; enabled: false }
        LuminousLink { text: qsTr("Open"); target: "Login Items"; anchors.verticalCenter: parent.verticalCenter }
        LuminousLink { text: qsTr("Review"); chevron: true; anchors.verticalCenter: parent.verticalCenter }
        LuminousLink { text: qsTr("Disabled"); chevron: true; enabled: false; anchors.verticalCenter: parent.verticalCenter }
    }

    Row {
        spacing: 14

        LuminousSegmentedPicker {
            title: qsTr("Show")
            options: [0, 1, 2]
            label: option => [qsTr("Large Files"), qsTr("Downloads"), qsTr("Duplicates")][option]
            selection: 1
        }
        LuminousBadge { label: qsTr("At login"); anchors.verticalCenter: parent.verticalCenter }
        LuminousBadge { label: qsTr("Safe"); stateKind: LuminousStateKind.good; anchors.verticalCenter: parent.verticalCenter }
        LuminousBadge { label: qsTr("Review"); stateKind: LuminousStateKind.attention; anchors.verticalCenter: parent.verticalCenter }
        LuminousBadge { label: qsTr("Broken"); stateKind: LuminousStateKind.danger; anchors.verticalCenter: parent.verticalCenter }
        LuminousStateDisc { stateKind: LuminousStateKind.good; size: 24; anchors.verticalCenter: parent.verticalCenter }
        LuminousStateDisc { stateKind: LuminousStateKind.attention; size: 24; anchors.verticalCenter: parent.verticalCenter }
        LuminousStateDisc { stateKind: LuminousStateKind.danger; size: 48; anchors.verticalCenter: parent.verticalCenter }
    }

    Row {
        spacing: 24

        LuminousGlass {
            prominence: GlassProminence.light
            cornerRadius: 20
            padding: 18
            width: 420

            Column {
                width: parent.width
                spacing: 10
                Text {
                    text: qsTr("Startup items")
                    textFormat: Text.PlainText
                    font: LuminousFonts.cardTitle
                    color: "white"
                }
                LuminousHairline { width: parent.width }
                LuminousNote {
                    width: parent.width
                    stateKind: LuminousStateKind.attention
                    text: qsTr("Two items start a helper that no installed application owns. Review them before you switch them off.")
                }
                LuminousNote {
                    width: parent.width
                    stateKind: LuminousStateKind.good
                    text: qsTr("Everything else is signed and in place.")
                }
            }
        }

        Column {
            spacing: 10
            anchors.verticalCenter: parent.verticalCenter
            Row {
                spacing: 10
                LuminousIconDisc { symbol: "ellipsis"; size: 44 }
                LuminousIconDisc { symbol: "gearshape"; size: 44; borderOpacity: 0.6 }
                LuminousFileIcon { path: "/usr/share/doc/missing/report.PDF"; size: 40 }
                LuminousFileIcon { path: "/usr/share"; isDirectory: true; size: 40 }
                LuminousFileIcon { path: "/usr/bin/env"; size: 40 }
                LuminousFileIcon { path: "/nowhere/archive.zip"; size: 40 }
            }
            GalleryCaption { text: "icon discs · file icons: missing PDF, folder, program, missing zip" }
        }
    }
}
