import QtQuick
import QtQuick.Layouts
import Brimvel

// The centred message of the Disk room's main card before a result and while a scan
// runs: a picture, a title and a detail, with an optional progress line under them.
Item {
    id: message

    property string title
    property string detail
    // Shown under the detail when not empty (the scan's running count).
    property string progress
    // The picture above the texts.
    default property alias mark: markArea.data

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 14

        Item { Layout.fillHeight: true }

        Item {
            id: markArea
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }

        Text {
            objectName: "messageTitle"
            Layout.fillWidth: true
            text: message.title
            textFormat: Text.PlainText
            font: LuminousFonts.cardTitle
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideMiddle
        }

        Text {
            objectName: "messageDetail"
            Layout.fillWidth: true
            text: message.detail
            textFormat: Text.PlainText
            font: LuminousFonts.body
            color: Qt.rgba(1, 1, 1, 0.85)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        Text {
            objectName: "messageProgress"
            Layout.fillWidth: true
            visible: message.progress.length > 0
            text: message.progress
            textFormat: Text.PlainText
            font: LuminousFonts.font(12, Font.Medium)
            color: Qt.rgba(1, 1, 1, 0.75)
            horizontalAlignment: Text.AlignHCenter
        }

        Item { Layout.fillHeight: true }
    }
}
