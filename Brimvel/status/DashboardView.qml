import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Brimvel

// The classic shell's Home: a greeting, the score badge of the disk, memory and caches,
// five metric cards with links into other rooms and the Quick Clean banner. The page makes its own
// DashboardViewModel and keeps it refreshing every 2 seconds while it is shown; a grant
// of Full Disk Access while shown recounts the applications and the junk.
Item {
    id: page

    property DashboardViewModel viewModel: DashboardViewModel {}
    // The Full Disk Access checker (its isGranted), or null.
    property var fda: null
    // Starts the readings when shown (off for still pictures of given figures).
    property bool live: true
    property bool darkMode: LuminousAccessibility.darkMode
    readonly property var cards: viewModel.cards

    objectName: "dashboardView"

    Component.onCompleted: if (live) viewModel.startMonitoring()
    Component.onDestruction: viewModel.stopMonitoring()

    Connections {
        target: page.fda
        ignoreUnknownSignals: true
        function onIsGrantedChanged() {
            if (page.fda.isGranted)
                page.viewModel.refreshSlow()
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: LuminousScrollBar {
            thumbColor: page.darkMode ? Qt.rgba(1, 1, 1, 0.45) : Qt.rgba(0, 0, 0, 0.35)
        }

        Column {
            id: content
            x: 24
            y: 24
            width: scroller.width - 48
            spacing: 20

            Item {
                width: parent.width
                height: Math.max(greetingColumn.implicitHeight, badge.height)
                Column {
                    id: greetingColumn
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Text {
                        objectName: "greeting"
                        text: page.viewModel.greeting
                        textFormat: Text.PlainText
                        font.pixelSize: 26
                        font.bold: true
                        color: page.darkMode ? "white" : "black"
                    }
                    Text {
                        objectName: "overview"
                        // The Mac's health is graded elsewhere (the menu bar); this page's
                        // score measures its disk, memory and caches.
                        text: qsTr("Here’s your Mac at a glance")
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        color: page.darkMode ? Qt.rgba(1, 1, 1, 0.55) : Qt.rgba(0, 0, 0, 0.5)
                    }
                }
                Row {
                    id: badge
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    height: 48
                    spacing: 10
                    Text {
                        objectName: "scoreCaption"
                        anchors.verticalCenter: parent.verticalCenter
                        horizontalAlignment: Text.AlignRight
                        text: qsTr("Disk, memory\nand caches")
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: page.darkMode ? Qt.rgba(1, 1, 1, 0.55) : Qt.rgba(0, 0, 0, 0.5)
                        Accessible.ignored: true
                    }
                    HealthBadgeView {
                        width: 48
                        height: 48
                        score: page.viewModel.healthScore
                        grade: page.viewModel.healthGrade
                    }
                }
            }

            // The cards of a row stand side by side at one height, the tallest card's, their
            // content at the top, so their edges line up along the row.
            Row {
                id: row1
                objectName: "metricsRow1"
                width: parent.width
                spacing: 14
                readonly property real cardWidth: (width - 2 * spacing) / 3
                height: Math.max(diskCard.implicitHeight, junkCard.implicitHeight, cpuTile.implicitHeight)

                MetricCardView {
                    id: diskCard
                    width: row1.cardWidth
                    height: row1.height
                    darkMode: page.darkMode
                    title: page.cards[0].title; icon: page.cards[0].icon; value: page.cards[0].value
                    progress: page.cards[0].progress; subtitle: page.cards[0].subtitle
                    detailDestination: page.cards[0].destination
                }
                MetricCardView {
                    id: junkCard
                    width: row1.cardWidth
                    height: row1.height
                    darkMode: page.darkMode
                    title: page.cards[1].title; icon: page.cards[1].icon; value: page.cards[1].value
                    progress: page.cards[1].progress; subtitle: page.cards[1].subtitle
                    detailDestination: page.cards[1].destination
                }
                // The CPU card on a second panel that also carries the history: the card
                // fills the panel above the history's strip, which keeps 8 points clear of
                // it, so the card covers no part of the chart.
                Rectangle {
                    id: cpuTile
                    objectName: "cpuTile"
                    width: row1.cardWidth
                    height: row1.height
                    readonly property real historyHeight: page.viewModel.cpuHistory.length >= 2 ? 46 : 0
                    implicitHeight: cpuCard.implicitHeight + historyHeight
                    radius: 14
                    color: page.darkMode ? Qt.rgba(1, 1, 1, 0.04) : Qt.rgba(1, 1, 1, 0.5)
                    border.color: page.darkMode ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.06)

                    MetricCardView {
                        id: cpuCard
                        width: parent.width
                        height: parent.height - cpuTile.historyHeight
                        darkMode: page.darkMode
                        title: page.cards[2].title; icon: page.cards[2].icon; value: page.cards[2].value
                        progress: page.cards[2].progress; subtitle: page.cards[2].subtitle
                        detailDestination: page.cards[2].destination
                    }
                    SparklineView {
                        objectName: "cpuHistory"
                        visible: cpuTile.historyHeight > 0
                        x: 14
                        y: parent.height - cpuTile.historyHeight + 8
                        width: parent.width - 28
                        height: 30
                        data: page.viewModel.cpuHistory
                        color: "#0a84ff"
                    }
                }
            }

            Row {
                id: row2
                objectName: "metricsRow2"
                width: parent.width
                spacing: 14
                readonly property real cardWidth: (width - spacing) / 2
                height: Math.max(memoryCard.implicitHeight, appsCard.implicitHeight)

                MetricCardView {
                    id: memoryCard
                    width: row2.cardWidth
                    height: row2.height
                    darkMode: page.darkMode
                    title: page.cards[3].title; icon: page.cards[3].icon; value: page.cards[3].value
                    progress: page.cards[3].progress; subtitle: page.cards[3].subtitle
                    detailDestination: page.cards[3].destination
                }
                MetricCardView {
                    id: appsCard
                    width: row2.cardWidth
                    height: row2.height
                    darkMode: page.darkMode
                    title: page.cards[4].title; icon: page.cards[4].icon; value: page.cards[4].value
                    progress: page.cards[4].progress; subtitle: page.cards[4].subtitle
                    detailDestination: page.cards[4].destination
                }
            }

            T.AbstractButton {
                id: banner
                objectName: "quickCleanBanner"
                width: parent.width
                implicitHeight: bannerRow.implicitHeight + 40
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Quick Clean")
                // The Clean room, scanning at once when it has no scan yet: one click to
                // the junk it would clean.
                onClicked: ShellWindows.quickClean()
                background: Rectangle {
                    radius: 14
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: "#af52de" }
                        GradientStop { position: 1; color: "#5856d6" }
                    }
                    opacity: banner.pressed ? 0.85 : 1
                }
                contentItem: Item {
                    Row {
                        id: bannerRow
                        x: 20
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 40
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - cleanNow.width
                            spacing: 4
                            Text { text: qsTr("Quick Clean"); textFormat: Text.PlainText; font.pixelSize: 15; font.bold: true; color: "white" }
                            Text { text: qsTr("Free up space in one click"); textFormat: Text.PlainText; font.pixelSize: 12; color: Qt.rgba(1, 1, 1, 0.8) }
                        }
                        Rectangle {
                            id: cleanNow
                            anchors.verticalCenter: parent.verticalCenter
                            width: cleanText.implicitWidth + 32
                            height: cleanText.implicitHeight + 16
                            radius: height / 2
                            color: Qt.rgba(1, 1, 1, 0.2)
                            Text { id: cleanText; anchors.centerIn: parent; text: qsTr("Clean Now"); textFormat: Text.PlainText; font.pixelSize: 15; font.bold: true; color: "white" }
                        }
                    }
                }
            }
        }
    }
}
