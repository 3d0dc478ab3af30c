import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brimvel

// The right column of the Home room: the result of the last removal, the safe card (the
// safe pile by category) and the review card (the review pile, opened on demand into a
// list with check boxes). It shows four safe rows when they fit, else two, else one, and
// scrolls with four when even one does not fit; the categories it leaves out are said in
// a line under the rows.
Item {
    id: cards

    required property HomeViewModel model
    property bool reviewExpanded: false
    // The rows the column shows now (4, 2 or 1); 0 while it scrolls.
    readonly property int safeRowLimit: {
        const rows = model.safeRows.length;
        for (const limit of [4, 2, 1]) {
            // Rows left out are said in a line under the shown ones: it counts too.
            if (baseHeight + Math.min(limit, rows) * safeRowHeight + (limit < rows ? moreSafeHeight : 0) <= height)
                return limit;
        }
        return 0;
    }

    signal trashReviewRequested()
    signal settingsRequested()
    signal revealRequested(string path)

    readonly property real safeRowHeight: 44
    // The line that says what the safe card leaves out (one line), with its gap.
    readonly property real moreSafeHeight: Math.ceil(moreSafeMetrics.height) + 4
    FontMetrics { id: moreSafeMetrics; font: LuminousFonts.font(12, Font.Normal) }
    // The column's height without its safe rows: every card it shows counts.
    readonly property real baseHeight: (resultLine.visible ? resultLine.implicitHeight + 12 : 0)
                                       + (heldLine.visible ? heldLine.implicitHeight + 12 : 0)
                                       + safeCard.baseHeight + 12 + reviewCard.implicitHeight

    // A removal's sentence stands at the column's top: when the column scrolls, a removal
    // asked from further down (the review list's button) brings it back into view, where
    // the user reads what happened.
    function showRemovalSentence() {
        if (!scroller.interactive)
            return
        if (heldLine.visible)
            bringIntoView(heldLine)
        else if (resultLine.visible)
            bringIntoView(resultLine)
    }
    // Its start first, where the line is taller than the column's view.
    function bringIntoView(line: Item) {
        const top = column.y + line.y
        if (top < scroller.contentY || line.height > scroller.height)
            scroller.contentY = top
        else if (top + line.height > scroller.contentY + scroller.height)
            scroller.contentY = top + line.height - scroller.height
    }
    Connections {
        target: cards.model
        // Once the column has laid out the sentence and what the removal took away.
        function onRemovalEnded() { Qt.callLater(cards.showRemovalSentence) }
    }

    Flickable {
        id: scroller
        objectName: "cardsScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight
        interactive: cards.safeRowLimit === 0
        clip: interactive
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: LuminousScrollBar { id: cardsBar; scrolls: scroller.interactive }

        ColumnLayout {
            id: column
            width: scroller.width - cardsBar.reserve
            y: cards.safeRowLimit === 0 ? 0 : Math.max(0, (cards.height - implicitHeight) / 2)
            spacing: 12

            LuminousGlass {
                id: resultLine
                objectName: "resultLine"
                Layout.fillWidth: true
                visible: cards.model.state.lastResult.length > 0
                prominence: GlassProminence.light
                cornerRadius: 20
                padding: 16

                RowLayout {
                    width: parent.width
                    spacing: 14
                    // An attention disc when the removal could not do all it was asked; a
                    // success's check when it removed something and all it was asked; else
                    // (all it chose was gone already, or protected) the information mark.
                    Item {
                        id: resultMark
                        objectName: "resultMark"
                        readonly property string name: cards.model.state.lastFellShort ? "exclamationmark.triangle.fill"
                                                      : cards.model.state.lastRemovedAny ? "checkmark.circle.fill"
                                                      : "info.circle"
                        implicitWidth: 28
                        implicitHeight: 28
                        Accessible.ignored: true

                        LuminousStateDisc {
                            anchors.fill: parent
                            visible: resultMark.name !== "info.circle"
                            stateKind: cards.model.state.lastRemovedAny ? LuminousStateKind.good
                                                                        : LuminousStateKind.attention
                            size: 28
                        }
                        LuminousSymbol {
                            anchors.centerIn: parent
                            visible: resultMark.name === "info.circle"
                            name: "info.circle"
                            size: 26
                            color: Qt.rgba(1, 1, 1, 0.85)
                        }
                    }
                    Text {
                        objectName: "resultText"
                        Layout.fillWidth: true
                        text: LuminousStyle.wholeFigures(cards.model.state.lastResult)
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font: LuminousFonts.font(13, Font.Medium)
                        color: "white"
                    }
                }
            }

            LuminousGlass {
                id: heldLine
                objectName: "heldLine"
                Layout.fillWidth: true
                visible: cards.model.state.heldNote.length > 0
                prominence: GlassProminence.light
                cornerRadius: 20
                padding: 16

                RowLayout {
                    width: parent.width
                    spacing: 14
                    LuminousStateDisc { stateKind: LuminousStateKind.attention; size: 28 }
                    Text {
                        objectName: "heldText"
                        Layout.fillWidth: true
                        text: cards.model.state.heldNote
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font: LuminousFonts.font(13, Font.Medium)
                        color: "white"
                    }
                }
            }

            LuminousGlass {
                id: safeCard
                objectName: "safeCard"
                Layout.fillWidth: true
                prominence: GlassProminence.light
                cornerRadius: 20
                padding: 16

                readonly property int shownRows: Math.min(cards.safeRowLimit === 0 ? 4 : cards.safeRowLimit,
                                                          cards.model.safeRows.length)
                readonly property real rowsHeight: shownRows * cards.safeRowHeight
                // The card's height without its rows.
                readonly property real baseHeight: topPadding + bottomPadding + safeHeader.implicitHeight + 8
                                                   + (nothingSafe.visible ? Math.max(44, nothingSafe.implicitHeight) : 0)
                                                   + (skipNote.visible ? skipNote.implicitHeight + 8 : 0)

                ColumnLayout {
                    width: parent.width
                    spacing: 0

                    RowLayout {
                        id: safeHeader
                        Layout.fillWidth: true
                        Layout.bottomMargin: 8
                        spacing: 8

                        Text {
                            text: qsTr("Safe")
                            textFormat: Text.PlainText
                            font: LuminousFonts.cardTitle
                            color: "white"
                        }
                        Item { Layout.fillWidth: true }
                        LuminousGlassButton {
                            id: refreshButton
                            objectName: "refreshButton"
                            compact: true
                            enabled: !cards.model.state.isScanning
                            contentItem: LuminousSymbol { name: "arrow.clockwise"; size: 13 }
                            Accessible.name: qsTr("Refresh")
                            onClicked: cards.model.scan()
                            LuminousToolTip { text: qsTr("Refresh"); visible: refreshButton.hovered }
                        }
                        LuminousGlassButton {
                            id: settingsButton
                            objectName: "settingsButton"
                            compact: true
                            contentItem: LuminousSymbol { name: "gearshape"; size: 13 }
                            Accessible.name: qsTr("Settings")
                            onClicked: cards.settingsRequested()
                            LuminousToolTip { text: qsTr("Settings"); visible: settingsButton.hovered }
                        }
                    }

                    Repeater {
                        model: cards.model.safeRows.slice(0, safeCard.shownRows)

                        delegate: RowLayout {
                            objectName: "safeRow"
                            required property var modelData
                            Layout.fillWidth: true
                            Layout.preferredHeight: cards.safeRowHeight
                            spacing: 12

                            LuminousIcon { asset: modelData.asset; size: 40 }
                            Text {
                                objectName: "safeRowText"
                                Layout.fillWidth: true
                                text: modelData.text
                                textFormat: Text.PlainText
                                font: LuminousFonts.body
                                color: "white"
                                maximumLineCount: 1
                                elide: Text.ElideMiddle
                            }
                            LuminousStateDisc {
                                Layout.leftMargin: 8
                                stateKind: LuminousStateKind.good
                                size: 28
                            }
                        }
                    }

                    // The pile holds more categories than the card shows: the removal moves
                    // them all, so the card says so.
                    Text {
                        id: moreSafe
                        objectName: "moreSafe"
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        visible: text.length > 0
                        text: {
                            cards.model.safeRows;
                            return LuminousStyle.wholeFigures(cards.model.moreSafeText(safeCard.shownRows));
                        }
                        textFormat: Text.PlainText
                        font: moreSafeMetrics.font
                        color: Qt.rgba(1, 1, 1, 0.85)
                        maximumLineCount: 1
                        elide: Text.ElideMiddle
                    }

                    Text {
                        id: nothingSafe
                        objectName: "nothingSafe"
                        Layout.fillWidth: true
                        Layout.minimumHeight: 44
                        visible: cards.model.showsNothingSafe
                        text: qsTr("Nothing safe to remove right now")
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font: LuminousFonts.body
                        color: Qt.rgba(1, 1, 1, 0.85)
                    }

                    Text {
                        id: skipNote
                        objectName: "skipNote"
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        visible: cards.model.state.skippedRunningNote.length > 0
                        text: cards.model.state.skippedRunningNote
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font: LuminousFonts.font(12, Font.Normal)
                        color: Qt.rgba(1, 1, 1, 0.85)
                    }
                }
            }

            LuminousGlass {
                id: reviewCard
                objectName: "reviewCard"
                Layout.fillWidth: true
                prominence: GlassProminence.light
                cornerRadius: 20
                padding: 16

                ColumnLayout {
                    width: parent.width
                    spacing: 12

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12

                        LuminousIcon { asset: LuminousAsset.iconMagnifier; size: 40 }
                        Text {
                            objectName: "reviewTitle"
                            Layout.fillWidth: true
                            // Wraps as a whole figure: never "22.7" on one line and "MB" on the next.
                            text: LuminousStyle.wholeFigures(cards.model.reviewTitle)
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            maximumLineCount: 2
                            font: LuminousFonts.cardTitle
                            color: "white"
                        }
                        LuminousLink {
                            objectName: "reviewToggle"
                            Layout.leftMargin: 8
                            text: qsTr("Review")
                            target: qsTr("items worth a look")
                            onClicked: cards.reviewExpanded = !cards.reviewExpanded

                            LuminousSymbol {
                                anchors.left: parent.right
                                anchors.leftMargin: 4
                                anchors.verticalCenter: parent.verticalCenter
                                name: "chevron.right"
                                size: 11
                                color: LuminousStyle.textTint(LuminousTextTint.link)
                                rotation: cards.reviewExpanded ? 90 : 0
                                TapHandler { onTapped: cards.reviewExpanded = !cards.reviewExpanded }
                                Behavior on rotation {
                                    enabled: !LuminousAccessibility.reduceMotion
                                    NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
                                }
                            }
                        }
                        Item { implicitWidth: 15 }
                    }

                    // A Trash the scan could not read is said, never left out without a word.
                    Text {
                        objectName: "trashUnreadNote"
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: cards.model.trashUnreadNote
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font: LuminousFonts.font(12, Font.Normal)
                        color: Qt.rgba(1, 1, 1, 0.85)
                    }

                    LuminousHairline {
                        Layout.fillWidth: true
                        visible: cards.reviewExpanded
                    }

                    ReviewListView {
                        objectName: "reviewList"
                        Layout.fillWidth: true
                        visible: cards.reviewExpanded
                        items: cards.model.reviewModel
                        actionText: cards.model.reviewActionText
                        onTrashRequested: cards.trashReviewRequested()
                        onRevealRequested: path => cards.revealRequested(path)
                    }
                }
            }
        }
    }
}
