import QtQuick
import QtQuick.Layouts
import Brimvel

// One build-artifact folder of the Purge room: its check mark, kind symbol, name, path
// and size. A click anywhere on the row, or on the check mark, flips its selection once.
Item {
    id: row

    // The roles of PurgeViewModel's rows.
    required property string artifactID
    required property string artifactName
    required property string artifactPath
    required property string sizeText
    required property bool isSelected
    required property string icon
    required property int index

    property color foreground: "white"
    property color secondary: Qt.rgba(1, 1, 1, 0.6)
    property color tertiary: Qt.rgba(1, 1, 1, 0.4)
    property color accent: "#8e5bd9"
    property color stripe: "transparent"

    signal toggled()

    objectName: "artifactRow:" + artifactPath
    implicitHeight: content.implicitHeight + 8

    Rectangle {
        anchors.fill: parent
        color: row.index % 2 === 1 ? row.stripe : "transparent"
        radius: 6
    }

    MouseArea {
        objectName: "artifactRowArea"
        anchors.fill: parent
        onClicked: row.toggled()
    }

    RowLayout {
        id: content
        x: 8
        y: 4
        width: row.width - 16
        spacing: 12

        LuminousSymbol {
            objectName: "artifactCheck"
            name: row.isSelected ? "checkmark.circle.fill" : "circle"
            size: 17
            color: row.isSelected ? row.accent : row.secondary
            Accessible.ignored: false
            Accessible.role: Accessible.CheckBox
            Accessible.name: row.artifactName
            Accessible.checkable: true
            Accessible.checked: row.isSelected
            // Takes the click itself, so the row under it does not flip the box again.
            MouseArea {
                objectName: "artifactCheckArea"
                anchors.fill: parent
                anchors.margins: -6
                onClicked: row.toggled()
            }
        }

        LuminousSymbol {
            objectName: "artifactKind"
            Layout.preferredWidth: 24
            name: row.icon
            size: 17
            color: row.secondary
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "artifactName"
                text: row.artifactName
                textFormat: Text.PlainText
                font: LuminousFonts.font(13, Font.Medium)
                color: row.foreground
            }
            Text {
                objectName: "artifactPath"
                Layout.fillWidth: true
                text: row.artifactPath
                textFormat: Text.PlainText
                font: LuminousFonts.font(10, Font.Normal)
                color: row.tertiary
                maximumLineCount: 1
                elide: Text.ElideMiddle
            }
        }

        Text {
            objectName: "artifactSize"
            text: row.sizeText
            textFormat: Text.PlainText
            font.family: LuminousFonts.family
            font.pixelSize: 13
            color: row.secondary
        }
    }
}
