import QtQuick
import QtQuick.Layouts
import Brimvel

// One finding of the Dangerous or Suspicious card: its icon, title, path and flagged
// line, the rules it broke, "Remove…", "Reveal in Finder" where there is a file, the
// "…" menu with "Trust", and the message of a failed removal.
ProtectionRowFrame {
    id: row

    required property ProtectionViewModelBase roomModel
    // The roles of the finding rows.
    required property int icon
    required property string title
    required property string detailPath
    required property string shownPath
    required property string flaggedLine
    required property var rules
    required property bool busy
    required property string error
    required property bool isPrimary
    required property bool canReveal

    RowLayout {
        width: row.width
        spacing: 14

        LuminousIcon {
            Layout.alignment: Qt.AlignTop
            asset: row.icon
            size: 40
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 6

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4

                Text {
                    objectName: "rowTitle"
                    Layout.fillWidth: true
                    text: row.title
                    textFormat: Text.PlainText
                    font: LuminousFonts.cardTitle
                    color: "white"
                    maximumLineCount: 1
                    elide: Text.ElideMiddle
                }
                Text {
                    id: pathText
                    objectName: "rowPath"
                    Layout.fillWidth: true
                    visible: row.detailPath.length > 0
                    text: row.shownPath
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(12, Font.Normal)
                    color: Qt.rgba(1, 1, 1, 0.85)
                    maximumLineCount: 1
                    elide: Text.ElideMiddle
                    LuminousHover { id: pathHover }
                    LuminousToolTip { hover: pathHover; text: row.shownPath; visible: pathHover.hovered }
                }
                FlaggedLineText {
                    Layout.fillWidth: true
                    visible: row.flaggedLine.length > 0
                    text: row.flaggedLine
                }
            }

            ProtectionRuleList {
                Layout.fillWidth: true
                rules: row.rules
            }

            RowLayout {
                Layout.topMargin: 6
                spacing: 12

                ProtectionRemoveButton {
                    isPrimary: row.isPrimary
                    enabled: !row.busy
                    onClicked: row.roomModel.requestRemove(row.findingID)
                }
                LuminousLink {
                    objectName: "revealLink"
                    visible: row.canReveal
                    text: qsTr("Reveal in Finder")
                    chevron: true
                    target: row.title
                    onClicked: row.roomModel.reveal(row.detailPath)
                }
                LuminousMoreMenu {
                    objectName: "rowMenu"
                    name: row.title
                    LuminousMenuItem {
                        objectName: "trustItem"
                        text: qsTr("Trust")
                        enabled: !row.busy
                        onTriggered: row.roomModel.trust(row.findingID)
                    }
                }
            }

            LuminousNote {
                objectName: "rowError"
                Layout.fillWidth: true
                visible: row.error.length > 0
                text: row.error
                stateKind: LuminousStateKind.danger
            }
        }
    }
}
