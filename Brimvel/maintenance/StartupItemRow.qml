import QtQuick
import QtQuick.Layouts
import Brimvel

// One launch agent or daemon in a section card of the Startup room: its icon, name,
// badges and protection flag, the detail line and any error, the Trash button for a
// broken agent of the user's folder, the switch and the "…" menu.
Item {
    id: row

    // The roles of a row of StartupViewModel's section models.
    required property string itemID
    required property string label
    required property string displayName
    required property string ownerAppPath
    required property bool hasOwnerIcon
    required property var badges
    required property string detail
    required property bool isBroken
    required property bool isDisabled
    required property bool isUnreadable
    required property bool isBusy
    required property string error
    required property bool canTrash
    required property string flagLabel
    required property int flagState
    required property bool isFirst
    // Whether launchctl can be asked at all.
    property bool canSwitch: true

    signal switchRequested(bool enabled)
    signal trashRequested()
    signal revealRequested()
    signal protectionRequested()

    objectName: "startupRow:" + label
    implicitHeight: content.implicitHeight + 24

    // The height of a state badge, the tallest thing on the name's line.
    LuminousBadge { id: badgeHeight; visible: false; label: "Ag"; stateKind: LuminousStateKind.danger }

    LuminousHairline {
        objectName: "rowHairline"
        visible: !row.isFirst
        width: row.width
    }

    RowLayout {
        id: content
        y: 12
        width: row.width
        spacing: 14

        Item {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            LuminousFileIcon {
                objectName: "ownerIcon"
                visible: row.hasOwnerIcon
                path: row.hasOwnerIcon ? row.ownerAppPath : ""
                isDirectory: true
                size: 40
            }
            LuminousIcon {
                objectName: "startupIcon"
                visible: !row.hasOwnerIcon
                asset: LuminousAsset.iconStartup
                size: 40
            }
        }

        ColumnLayout {
            // Takes what the controls leave: the name shortens and the badges wrap before
            // any control is pushed out of the card.
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: 0
            spacing: 4

            // The name, then the badges and the protection flag, wrapping onto further
            // lines when the row is short of width.
            Flow {
                id: nameLine
                readonly property real lineHeight: Math.max(name.implicitHeight, badgeHeight.implicitHeight)
                Layout.fillWidth: true
                spacing: 8

                Text {
                    id: name
                    objectName: "rowName"
                    width: Math.min(implicitWidth, nameLine.width)
                    height: nameLine.lineHeight
                    text: row.displayName
                    textFormat: Text.PlainText
                    font: LuminousFonts.cardTitle
                    color: "white"
                    verticalAlignment: Text.AlignVCenter
                    maximumLineCount: 1
                    elide: Text.ElideMiddle
                    LuminousHover { id: nameHover }
                    LuminousToolTip {
                        objectName: "rowNameToolTip"
                        hover: nameHover
                        text: row.displayName
                        visible: nameHover.hovered
                    }
                }

                Repeater {
                    model: row.badges
                    Item {
                        id: badgeSlot
                        required property var modelData
                        objectName: "badge:" + modelData.label
                        implicitWidth: badge.implicitWidth
                        implicitHeight: nameLine.lineHeight
                        LuminousBadge {
                            id: badge
                            anchors.verticalCenter: parent.verticalCenter
                            label: badgeSlot.modelData.label
                            stateKind: badgeSlot.modelData.stateKind
                        }
                    }
                }

                MouseArea {
                    id: flagArea
                    objectName: "protectionFlag"
                    visible: row.flagLabel.length > 0
                    implicitWidth: flag.implicitWidth
                    implicitHeight: nameLine.lineHeight
                    cursorShape: Qt.PointingHandCursor
                    hoverEnabled: true
                    Accessible.role: Accessible.Button
                    Accessible.name: row.flagLabel + " \u2014 " + qsTr("open Protection")
                    onClicked: row.protectionRequested()
                    LuminousToolTip { text: qsTr("Open Protection"); visible: flagArea.containsMouse }
                    LuminousBadge {
                        id: flag
                        anchors.verticalCenter: parent.verticalCenter
                        label: row.flagLabel
                        stateKind: row.flagState
                    }
                }
            }

            // Whole, on as many lines as it needs: the sentence says what is gone, the app or
            // only its program, and the row grows rather than cut that.
            Text {
                objectName: "rowDetail"
                Layout.fillWidth: true
                visible: row.detail.length > 0
                text: row.detail
                textFormat: Text.PlainText
                font: LuminousFonts.font(12, Font.Normal)
                color: row.isBroken ? LuminousStyle.textTint(LuminousTextTint.coral) : Qt.rgba(1, 1, 1, 0.85)
                wrapMode: Text.Wrap
            }

            LuminousNote {
                objectName: "rowError"
                Layout.fillWidth: true
                visible: row.error.length > 0
                text: row.error
                stateKind: LuminousStateKind.danger
            }
        }

        Item { Layout.preferredWidth: 8 }

        LuminousGlassButton {
            objectName: "trashButton"
            visible: row.canTrash
            text: qsTr("Move plist to Trash")
            onClicked: row.trashRequested()
        }

        LuminousSwitch {
            objectName: "rowSwitch"
            text: row.displayName
            checked: !row.isDisabled
            enabled: !row.isUnreadable && !row.isBusy && row.canSwitch
            // The switch follows what the core publishes, never its own click.
            onToggled: {
                const wanted = checked
                checked = Qt.binding(() => !row.isDisabled)
                row.switchRequested(wanted)
            }
        }

        LuminousMoreMenu {
            objectName: "rowMenu"
            name: row.displayName
            LuminousMenuItem {
                objectName: "revealItem"
                text: qsTr("Reveal in Finder")
                onTriggered: row.revealRequested()
            }
        }
    }
}
