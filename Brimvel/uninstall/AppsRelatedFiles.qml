import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brimvel

// The selected application's leftovers ("related files") on a light glass card: the
// application's icon, name and bundle identifier, then one row per leftover with its
// kind, size and path. A list taller than the card scrolls (scrolls) or is cut off at the
// card's bottom edge; a list that fits never scrolls. The card grows with its content up
// to the height it is given.
LuminousGlass {
    id: pane

    // The selected application: { name, bundleIdentifier, path }, or null.
    property var app: null
    // Its leftovers: { id, type, sizeText, path, shortPath, asset } each.
    property var remnants: []
    property bool scrolls: true
    // The leftovers are being looked up.
    property bool searching: false

    readonly property bool hasApp: app !== null && app !== undefined
    readonly property real natural: column.implicitHeight + topPadding + bottomPadding

    objectName: "appsRelatedFiles"
    prominence: GlassProminence.light
    cornerRadius: 20
    padding: 20
    implicitHeight: natural

    ColumnLayout {
        id: column
        width: pane.availableWidth
        height: pane.availableHeight
        spacing: 12

        Text {
            objectName: "relatedFilesTitle"
            Layout.fillWidth: true
            text: qsTr("Related Files")
            textFormat: Text.PlainText
            font: LuminousFonts.cardTitle
            color: "white"
        }

        RowLayout {
            objectName: "relatedFilesHeader"
            Layout.fillWidth: true
            visible: pane.hasApp
            spacing: 12
            Accessible.role: Accessible.StaticText
            Accessible.name: pane.hasApp ? pane.app.name + ", " + pane.app.bundleIdentifier : ""

            AppsIcon {
                path: pane.hasApp ? pane.app.path : ""
                size: 36
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Text {
                    objectName: "relatedFilesName"
                    Layout.fillWidth: true
                    text: pane.hasApp ? pane.app.name : ""
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(13, Font.DemiBold)
                    color: "white"
                    maximumLineCount: 1
                    elide: Text.ElideMiddle
                    LuminousHover { id: nameHover }
                    LuminousToolTip {
                        hover: nameHover
                        text: parent.text
                        visible: nameHover.hovered && parent.text.length > 0
                    }
                }
                Text {
                    objectName: "relatedFilesIdentifier"
                    Layout.fillWidth: true
                    text: pane.hasApp ? pane.app.bundleIdentifier : ""
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(12, Font.Normal)
                    color: Qt.rgba(1, 1, 1, 0.75)
                    maximumLineCount: 1
                    elide: Text.ElideMiddle
                    LuminousHover { id: identifierHover }
                    LuminousToolTip {
                        hover: identifierHover
                        text: parent.text
                        visible: identifierHover.hovered && parent.text.length > 0
                    }
                }
            }
        }

        Text {
            objectName: "relatedFilesMessage"
            Layout.fillWidth: true
            visible: !pane.hasApp || pane.searching || pane.remnants.length === 0
            text: !pane.hasApp ? qsTr("Select an app to see its related files.")
                  : pane.searching ? qsTr("Looking for related files...")
                  : qsTr("No related files found.")
            textFormat: Text.PlainText
            font: LuminousFonts.body
            color: Qt.rgba(1, 1, 1, 0.85)
            wrapMode: Text.Wrap
        }

        Flickable {
            id: list
            objectName: "relatedFilesList"
            Layout.fillWidth: true
            Layout.preferredHeight: rows.implicitHeight
            Layout.maximumHeight: rows.implicitHeight
            Layout.fillHeight: true
            visible: pane.hasApp && !pane.searching && pane.remnants.length > 0
            readonly property bool overflows: rows.implicitHeight > height + 0.5
            contentWidth: width
            contentHeight: rows.implicitHeight
            interactive: pane.scrolls && overflows
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: LuminousScrollBar { id: rowsBar; scrolls: pane.scrolls }

            Column {
                id: rows
                // Clear of the scroll bar while it shows.
                width: list.width - rowsBar.reserve

                Repeater {
                    model: pane.remnants

                    Item {
                        id: remnantRow
                        required property var modelData
                        objectName: "remnantRow"
                        width: rows.width
                        implicitHeight: remnantLine.implicitHeight + 16
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.type + ", " + modelData.sizeText + ", " + modelData.shortPath

                        LuminousHairline { width: parent.width; anchors.top: parent.top }

                        RowLayout {
                            id: remnantLine
                            y: 8
                            width: parent.width
                            spacing: 12

                            LuminousIcon {
                                asset: remnantRow.modelData.asset
                                size: 32
                                Layout.preferredWidth: 32
                                Layout.preferredHeight: 32
                            }

                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2

                                Text {
                                    objectName: "remnantKind"
                                    Layout.fillWidth: true
                                    text: remnantRow.modelData.type + " · " + remnantRow.modelData.sizeText
                                    textFormat: Text.PlainText
                                    font: LuminousFonts.body
                                    color: "white"
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                }
                                Text {
                                    objectName: "remnantPath"
                                    Layout.fillWidth: true
                                    text: remnantRow.modelData.shortPath
                                    textFormat: Text.PlainText
                                    font: LuminousFonts.caption
                                    color: Qt.rgba(1, 1, 1, 0.75)
                                    maximumLineCount: 1
                                    elide: Text.ElideMiddle
                                }
                            }
                        }

                        LuminousHover { id: remnantHover }
                        LuminousToolTip {
                            hover: remnantHover
                            text: remnantRow.modelData.path
                            visible: remnantHover.hovered
                        }
                    }
                }
            }
        }

        Item {
            Layout.fillHeight: true
            visible: !list.visible
        }
    }
}
