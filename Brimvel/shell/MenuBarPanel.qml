import QtQuick
import QtQuick.Templates as T
import Brimvel

// The status-bar panel: the Mac's health and name, the live tiles, today's
// recommendation, and a footer to open the main window, check for updates, open
// Settings, contact support or quit. Every action becomes a command on the command bus.
Item {
    id: panel

    // The panel's MenuBarPanelModel (actions, updates).
    required property var model
    // The live readings, grade and recommendation (a MenuBarLiveModel).
    required property var live
    // Whether the panel's window is the active one; the backdrop rests while it is not.
    property bool appearsActive: true

    signal settingsRequested()
    signal updatesRequested()
    signal supportRequested()
    signal quitRequested()

    objectName: "menuBarPanel"
    implicitWidth: 380
    implicitHeight: 600
    Luminous.family: LuminousFamily.smartCare

    ConsumerChrome {
        anchors.fill: parent
        family: LuminousFamily.smartCare
        fixedPhase: panel.appearsActive ? undefined : 0

        Column {
            x: 14
            y: 18
            width: parent.width - 28
            height: parent.height - 18 - 12
            spacing: 0

            Item {
                objectName: "panelHeader"
                width: parent.width
                height: 60

                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 72
                    spacing: 3
                    Accessible.role: Accessible.StaticText
                    Accessible.name: healthText.text + ", " + panel.live.computerName

                    Text {
                        id: healthText
                        objectName: "healthText"
                        text: panel.live.healthText
                        textFormat: Text.PlainText
                        font: LuminousFonts.font(22, Font.Bold)
                        color: "white"
                        style: Text.Raised
                        styleColor: LuminousStyle.titleShadowColor
                        Accessible.ignored: true
                    }
                    Text {
                        objectName: "computerName"
                        width: parent.width
                        text: panel.live.computerName
                        textFormat: Text.PlainText
                        font: LuminousFonts.font(14, Font.Normal)
                        color: LuminousStyle.lavender
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        Accessible.ignored: true
                    }
                }
                LuminousIcon {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    asset: LuminousAsset.heroBubble
                    size: 60
                    Accessible.ignored: true
                }
            }

            Item { width: 1; height: 16 }

            Column {
                id: grid
                objectName: "panelTiles"
                readonly property var tiles: panel.live.tiles
                width: parent.width
                spacing: 8

                Repeater {
                    model: Math.ceil(grid.tiles.length / 2)

                    Row {
                        id: tileRow
                        required property int index
                        readonly property var pair: grid.tiles.slice(index * 2, Math.min(index * 2 + 2, grid.tiles.length))
                        width: grid.width
                        spacing: 8

                        // A count, not the list: the tiles stay and take new figures
                        // on each refresh instead of being built again.
                        Repeater {
                            model: tileRow.pair.length
                            MenuBarTileView {
                                required property int index
                                width: (tileRow.width - 8) / 2
                                height: 88
                                tileData: tileRow.pair[index]
                                onSend: (action, room) => panel.model.send(action, room)
                            }
                        }
                    }
                }
            }

            Item { width: 1; height: 16 }
            LuminousHairline { width: parent.width }
            Item { width: 1; height: 16 }

            Text {
                text: qsTr("TODAY'S RECOMMENDATION")
                textFormat: Text.PlainText
                font.family: LuminousFonts.family
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 1.2
                color: "white"
                Accessible.name: qsTr("Today's Recommendation")
            }

            Item { width: 1; height: 8 }

            LuminousGlass {
                objectName: "recommendationCard"
                width: parent.width
                prominence: GlassProminence.light
                cornerRadius: 14
                padding: 12

                Row {
                    width: parent.width
                    spacing: 10

                    LuminousIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        asset: LuminousAsset.heroBubble
                        size: 36
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 36 - 20 - (actionButton.visible ? actionButton.width : 0)
                        spacing: 3
                        Accessible.role: Accessible.StaticText
                        Accessible.name: panel.live.recommendationReason.length > 0
                                         ? panel.live.recommendationTitle + ", " + panel.live.recommendationReason
                                         : panel.live.recommendationTitle
                        Text {
                            objectName: "recommendationTitle"
                            width: parent.width
                            text: panel.live.recommendationTitle
                            textFormat: Text.PlainText
                            font: LuminousFonts.font(14, Font.DemiBold)
                            color: "white"
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                        }
                        Text {
                            objectName: "recommendationReason"
                            width: parent.width
                            visible: text.length > 0
                            text: panel.live.recommendationReason
                            textFormat: Text.PlainText
                            font: LuminousFonts.font(12, Font.Normal)
                            color: "white"
                            wrapMode: Text.Wrap
                            maximumLineCount: 3
                        }
                    }
                    LuminousPrimaryButton {
                        id: actionButton
                        objectName: "recommendationButton"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: panel.live.recommendationButton.length > 0
                        family: LuminousFamily.smartCare
                        compact: true
                        text: panel.live.recommendationButton
                        onClicked: panel.model.send(panel.live.recommendationAction, panel.live.recommendationRoom)
                    }
                }
            }

            Item {
                width: 1
                height: Math.max(10, parent.height - y - footer.height - 1)
            }

            LuminousHairline { width: parent.width }

            Item {
                id: footer
                objectName: "panelFooter"
                width: parent.width
                height: 10 + 44

                T.AbstractButton {
                    objectName: "panelGlyph"
                    y: 10
                    width: 44
                    height: 44
                    Accessible.ignored: true
                    onClicked: panel.model.send("openBrimvel")
                    contentItem: LuminousIconDisc { symbol: "bubbles.and.sparkles"; size: 32; symbolSize: 14; borderOpacity: 0.2 }
                }

                T.AbstractButton {
                    id: openButton
                    objectName: "panelOpenBrimvel"
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 10
                    height: 44
                    text: qsTr("Open Brimvel")
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    onClicked: panel.model.send("openBrimvel")
                    contentItem: Text {
                        text: openButton.text
                        textFormat: Text.PlainText
                        font: LuminousFonts.font(13, Font.Medium)
                        color: "white"
                        verticalAlignment: Text.AlignVCenter
                        opacity: openButton.pressed ? 0.7 : 1
                    }
                }

                T.AbstractButton {
                    id: gear
                    objectName: "panelSettingsMenu"
                    anchors.right: parent.right
                    y: 10
                    width: 44
                    height: 44
                    Accessible.role: Accessible.ButtonMenu
                    Accessible.name: qsTr("Settings and Quit")
                    onClicked: gearMenu.visible ? gearMenu.close() : gearMenu.popup(gear, gear.width - gearMenu.width, -gearMenu.height - 4)
                    contentItem: LuminousIconDisc { symbol: "gearshape"; size: 32; symbolSize: 14; borderOpacity: 0.2 }

                    LuminousMenu {
                        id: gearMenu
                        family: LuminousFamily.smartCare
                        LuminousMenuItem {
                            text: qsTr("Check for Updates…")
                            enabled: panel.model.canCheckForUpdates
                            onTriggered: panel.updatesRequested()
                        }
                        LuminousMenuItem { text: qsTr("Settings…"); onTriggered: panel.settingsRequested() }
                        LuminousMenuItem { text: qsTr("Contact Support…"); onTriggered: panel.supportRequested() }
                        LuminousMenuItem { text: qsTr("Quit Brimvel"); onTriggered: panel.quitRequested() }
                    }
                }
            }
        }
    }
}
