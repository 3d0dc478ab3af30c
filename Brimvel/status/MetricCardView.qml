import QtQuick
import QtQuick.Templates as T
import Brimvel

// One figure of the Dashboard on a plain card: the symbol and title, the value, an
// optional bar, an optional line under it and an optional link to a room.
Rectangle {
    id: card

    property string title
    property string icon
    property string value
    // 0…1, or below 0 for no bar.
    property real progress: -1
    property string subtitle
    // A room's case name, or "" for no link.
    property string detailDestination
    property bool darkMode: LuminousAccessibility.darkMode
    readonly property color secondary: darkMode ? Qt.rgba(1, 1, 1, 0.55) : Qt.rgba(0, 0, 0, 0.5)

    objectName: "metricCard"
    implicitHeight: column.implicitHeight + 28
    radius: 14
    color: darkMode ? Qt.rgba(1, 1, 1, 0.07) : Qt.rgba(1, 1, 1, 0.85)
    border.color: darkMode ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.06)

    Column {
        id: column
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 8

        Row {
            spacing: 6
            LuminousSymbol { anchors.verticalCenter: parent.verticalCenter; name: card.icon; size: 11; color: card.secondary }
            Text {
                text: card.title.toUpperCase()
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: card.secondary
            }
        }
        Text {
            objectName: "metricValue"
            width: parent.width
            text: card.value
            textFormat: Text.PlainText
            font.pixelSize: 22
            font.bold: true
            color: card.darkMode ? "white" : "black"
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 15
        }
        Rectangle {
            objectName: "metricProgress"
            visible: card.progress >= 0
            width: parent.width
            height: 4
            radius: 2
            color: card.darkMode ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(0, 0, 0, 0.08)
            Rectangle {
                width: parent.width * Math.max(0, Math.min(1, card.progress))
                height: parent.height
                radius: 2
                color: card.progress > 0.8 ? "#ff3b30" : card.progress > 0.6 ? "#ff9500" : "#34c759"
            }
        }
        Text {
            objectName: "metricSubtitle"
            visible: card.subtitle.length > 0
            text: card.subtitle
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: card.secondary
            maximumLineCount: 1
        }
        T.AbstractButton {
            objectName: "metricLink"
            visible: card.detailDestination.length > 0
            implicitWidth: linkText.implicitWidth
            implicitHeight: linkText.implicitHeight
            Accessible.role: Accessible.Button
            Accessible.name: linkText.text
            onClicked: ShellWindows.navigate(card.detailDestination)
            contentItem: Text {
                id: linkText
                text: qsTr("View details →")
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: "#0a84ff"
            }
        }
    }
}
