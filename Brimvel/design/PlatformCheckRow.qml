import QtQuick
import QtQuick.Layouts
import Brimvel

// One row of a plain room's list: a check mark, the kind symbol, the name with a second
// line under it (the children), and the size. A click anywhere on the row, or on the
// check mark, flips the selection once. Every other row is striped.
//
//   PlatformCheckRow { colors: room.colors; title: …; kindSymbol: "doc.zipper"; sizeLabel: …
//       checked: …; striped: index % 2 === 1; onToggled: …
//       Text { text: …; font: LuminousFonts.caption } }
Item {
    id: row

    property PlatformPalette colors: PlatformPalette {}
    // The name.
    property string title
    // How a name too long for its line is shortened: Text.ElideNone keeps it whole.
    property int titleElide: Text.ElideNone
    property string kindSymbol
    property string sizeLabel
    property bool checked: false
    property bool striped: false
    default property alias detail: column.data

    signal toggled()

    implicitHeight: content.implicitHeight + 8

    Rectangle {
        anchors.fill: parent
        color: row.striped ? row.colors.stripe : "transparent"
        radius: 6
    }

    MouseArea {
        objectName: "rowArea"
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
            objectName: "rowCheck"
            name: row.checked ? "checkmark.circle.fill" : "circle"
            size: 17
            color: row.checked ? row.colors.purple : row.colors.secondary
            Accessible.ignored: false
            Accessible.role: Accessible.CheckBox
            Accessible.name: row.title
            Accessible.checkable: true
            Accessible.checked: row.checked
            // Takes the click itself, so the row under it does not flip the box again.
            MouseArea {
                objectName: "rowCheckArea"
                anchors.fill: parent
                anchors.margins: -6
                onClicked: row.toggled()
            }
        }

        LuminousSymbol {
            objectName: "rowKind"
            Layout.preferredWidth: 24
            name: row.kindSymbol
            size: 17
            color: row.colors.secondary
        }

        ColumnLayout {
            id: column
            Layout.fillWidth: true
            spacing: 2

            Text {
                objectName: "rowName"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                font: LuminousFonts.font(13, Font.Medium)
                color: row.colors.foreground
                maximumLineCount: 1
                elide: row.titleElide
            }
        }

        Text {
            objectName: "rowSize"
            text: row.sizeLabel
            textFormat: Text.PlainText
            font.family: LuminousFonts.family
            font.pixelSize: 13
            color: row.colors.secondary
        }
    }
}
