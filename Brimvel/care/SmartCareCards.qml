import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brimvel

// The right column of the Smart Care room: before a run, one card per step with its switch
// and a link to the room that owns it; after a run, one result card per step; and the
// recommendations when there are any.
ColumnLayout {
    id: cards

    required property SmartCareViewModel model

    // Where a link leads: a room by its case name, "" for the Full Disk Access prompt.
    signal open(string target)

    spacing: 12

    // The two text lines of a card; a tint of -1 leaves the detail plain.
    component CardText: ColumnLayout {
        property alias title: titleText.text
        property string detail
        property int tint: -1
        spacing: 4

        Text {
            id: titleText
            objectName: "cardTitle"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            font: LuminousFonts.cardTitle
            color: "white"
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        Text {
            id: detailText
            objectName: "cardDetail"
            Layout.fillWidth: true
            text: LuminousStyle.wholeFigures(parent.detail)
            textFormat: Text.PlainText
            font: LuminousFonts.body
            color: parent.tint >= 0 ? LuminousStyle.textTint(parent.tint) : Qt.rgba(1, 1, 1, 0.85)
            wrapMode: Text.WordWrap
        }
    }

    // A step of the run, with its switch and its Review link.
    component CareCard: LuminousGlass {
        id: careCard
        property string title
        property string detail
        property int icon: LuminousAsset.iconBroom
        property bool isOn: true
        // A step this computer cannot take shows its switch off and unusable.
        property bool available: true
        property string review
        signal switched(bool on)

        Layout.fillWidth: true
        prominence: GlassProminence.light
        cornerRadius: 20
        padding: 18

        RowLayout {
            width: parent.width
            spacing: 14

            LuminousIcon {
                Layout.alignment: Qt.AlignTop
                asset: careCard.icon
                size: 48
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                spacing: 0
                CardText {
                    Layout.fillWidth: true
                    title: careCard.title
                    detail: careCard.detail
                }
                LuminousLink {
                    objectName: "reviewLink"
                    Layout.topMargin: 8
                    Layout.leftMargin: -4
                    text: qsTr("Review")
                    target: careCard.title
                    chevron: true
                    onClicked: cards.open(careCard.review)
                }
            }
            Item { Layout.minimumWidth: 8; Layout.fillWidth: false; implicitWidth: 8 }
            LuminousSwitch {
                objectName: "stepSwitch"
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: -10
                Layout.rightMargin: -10
                text: careCard.title
                checked: careCard.isOn && careCard.available
                enabled: cards.model.switchesEnabled && careCard.available
                // The switch follows the view model, never its own click.
                onToggled: {
                    careCard.switched(checked)
                    checked = Qt.binding(() => careCard.isOn && careCard.available)
                }
            }
        }
    }

    // The result of a step: a state disc, or the step's icon for a neutral result.
    component DoneCard: LuminousGlass {
        id: doneCard
        property string title
        property int icon: LuminousAsset.iconBroom
        property string outcome
        property int outcomeState: -1
        property int outcomeTint: -1

        Layout.fillWidth: true
        prominence: GlassProminence.light
        cornerRadius: 20
        padding: 18

        RowLayout {
            width: parent.width
            spacing: 14

            LuminousStateDisc {
                objectName: "outcomeDisc"
                visible: doneCard.outcomeState >= 0
                stateKind: Math.max(0, doneCard.outcomeState)
                size: 48
            }
            LuminousIcon {
                objectName: "outcomeIcon"
                visible: doneCard.outcomeState < 0
                asset: doneCard.icon
                size: 48
            }
            CardText {
                Layout.fillWidth: true
                title: doneCard.title
                detail: doneCard.outcome
                tint: doneCard.outcomeTint
            }
        }
    }

    CareCard {
        objectName: "cleanupCard"
        visible: !cards.model.hasSummary
        title: qsTr("Cleanup")
        detail: cards.model.cleanupDetail
        icon: LuminousAsset.iconBroom
        isOn: cards.model.cleanupOn
        review: "home"
        onSwitched: on => cards.model.cleanupOn = on
    }

    CareCard {
        objectName: "speedCard"
        visible: !cards.model.hasSummary
        title: qsTr("Speed")
        detail: cards.model.speedDetail
        icon: LuminousAsset.gauge
        isOn: cards.model.speedOn
        available: cards.model.speedAvailable
        review: "optimize"
        onSwitched: on => cards.model.speedOn = on
    }

    DoneCard {
        objectName: "cleanupResult"
        visible: cards.model.hasSummary
        title: qsTr("Cleanup")
        icon: LuminousAsset.iconBroom
        outcome: cards.model.cleanupOutcomeText
        outcomeState: cards.model.cleanupOutcomeState
        outcomeTint: cards.model.cleanupOutcomeTint
    }

    DoneCard {
        objectName: "speedResult"
        visible: cards.model.hasSummary
        title: qsTr("Speed")
        icon: LuminousAsset.gauge
        outcome: cards.model.speedOutcomeText
        outcomeState: cards.model.speedOutcomeState
        outcomeTint: cards.model.speedOutcomeTint
    }

    LuminousGlass {
        objectName: "recommendationsCard"
        Layout.fillWidth: true
        visible: cards.model.recommendations.count > 0
        prominence: GlassProminence.light
        cornerRadius: 20
        padding: 18

        RowLayout {
            width: parent.width
            spacing: 14

            LuminousIcon {
                Layout.alignment: Qt.AlignTop
                asset: LuminousAsset.iconBulb
                size: 48
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                spacing: 0

                Text {
                    Layout.fillWidth: true
                    Layout.minimumHeight: 48
                    Layout.bottomMargin: 2
                    verticalAlignment: Text.AlignVCenter
                    text: qsTr("Recommendations")
                    textFormat: Text.PlainText
                    font: LuminousFonts.cardTitle
                    color: "white"
                    maximumLineCount: 1
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: Math.floor(LuminousFonts.cardTitle.pixelSize * 0.8)
                }

                Repeater {
                    model: cards.model.recommendations

                    ColumnLayout {
                        id: entry
                        required property int index
                        required property string recId
                        required property string text
                        required property int dot
                        required property string room
                        Layout.fillWidth: true
                        spacing: 0

                        LuminousHairline {
                            objectName: "recommendationHairline"
                            Layout.fillWidth: true
                            visible: entry.index > 0
                        }

                        AbstractButton {
                            objectName: "recommendation:" + entry.recId
                            Layout.fillWidth: true
                            implicitHeight: Math.max(40, label.implicitHeight + 8)
                            Accessible.name: entry.text
                            onClicked: cards.open(entry.room)

                            contentItem: RowLayout {
                                spacing: 10
                                Rectangle {
                                    objectName: "recommendationDot"
                                    visible: entry.dot >= 0
                                    width: 10
                                    height: 10
                                    radius: 5
                                    color: entry.dot === LuminousStateKind.danger
                                           ? LuminousStyle.textTint(LuminousTextTint.coral)
                                           : LuminousStyle.textTint(LuminousTextTint.amber)
                                    Accessible.ignored: true
                                }
                                Text {
                                    id: label
                                    objectName: "recommendationText"
                                    Layout.fillWidth: true
                                    // A figure is never cut: the line wraps as far as it needs.
                                    text: LuminousStyle.wholeFigures(entry.text)
                                    textFormat: Text.PlainText
                                    font: LuminousFonts.body
                                    color: "white"
                                    wrapMode: Text.WordWrap
                                }
                                LuminousSymbol {
                                    name: "chevron.right"
                                    size: 11
                                    font.weight: Font.DemiBold
                                    color: Qt.rgba(1, 1, 1, 0.85)
                                }
                            }
                            background: Item {}
                        }
                    }
                }
            }
        }
    }
}
