import QtQuick
import QtQuick.Layouts
import Brimvel

// One installed application of the Uninstall room's list: a check box row 72 points high
// with the application's icon, its name (with an "Unused" badge when it has not been
// opened for six months) and its size and last use (and its folder, where another
// application shares its name). Clicking asks the room to select or unselect it; the tick
// follows the room's selection, not the click.
LuminousCheckbox {
    id: row

    property string appID
    property string name
    property string path
    property string detail
    // The tool tip: the name, with where the application is when another shares its name.
    property string toolTip: name
    property bool isUnused: false
    property bool isSelected: false

    // The user ticked (true) or unticked (false) the row.
    signal selectionRequested(bool selected)

    objectName: "appsRow"
    implicitHeight: 72
    height: 72
    accentRim: false
    text: name
    checked: isSelected
    // The tick is the room's to set: a click leaves it as it is and asks instead.
    nextCheckState: function() { return row.checkState }
    onClicked: row.selectionRequested(!row.isSelected)

    contentItem: Item {
        implicitHeight: 72

        RowLayout {
            // Beside the 18-point box and the check box's spacing.
            x: 18 + 10
            width: Math.max(0, parent.width - x)
            height: parent.height
            spacing: 14

            AppsIcon {
                path: row.path
                size: 44
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 4

                Row {
                    id: nameLine
                    Layout.fillWidth: true
                    spacing: 8

                    Text {
                        objectName: "appsRowName"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, Math.min(implicitWidth, nameLine.width
                                                    - (badge.visible ? badge.implicitWidth + nameLine.spacing : 0)))
                        text: row.name
                        textFormat: Text.PlainText
                        font: LuminousFonts.cardTitle
                        color: "white"
                        maximumLineCount: 1
                        elide: Text.ElideMiddle
                    }

                    LuminousBadge {
                        id: badge
                        objectName: "unusedBadge"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.isUnused
                        label: qsTr("Unused")
                        stateKind: LuminousStateKind.attention
                    }
                }

                Text {
                    objectName: "appsRowDetail"
                    Layout.fillWidth: true
                    text: row.detail
                    textFormat: Text.PlainText
                    font: LuminousFonts.body
                    color: Qt.rgba(1, 1, 1, 0.85)
                    maximumLineCount: 1
                    elide: Text.ElideMiddle
                }
            }
        }
    }

    LuminousHover { id: rowHover }
    LuminousToolTip {
        objectName: "appsRowToolTip"
        hover: rowHover
        text: row.toolTip
        visible: rowHover.hovered && row.toolTip.length > 0
    }
}
