import QtQuick
import QtQuick.Layouts
import Brimvel

// One line of a Settings card: the title on the leading side, the control on the
// trailing side. When the control carries the same name itself (a switch does), the
// title is hidden from assistive technologies so the name is read once.
Item {
    id: row

    property string title
    property bool controlNamesIt: false
    default property alias control: controlHolder.data
    // The title's colour; plain rows keep white.
    property color titleColor: "white"

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(44, layout.implicitHeight)
    height: implicitHeight

    RowLayout {
        id: layout
        anchors.fill: parent
        spacing: 12

        Text {
            objectName: "settingsRowTitle"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: row.title
            textFormat: Text.PlainText
            font: LuminousFonts.body
            color: row.titleColor
            wrapMode: Text.Wrap
            Accessible.ignored: row.controlNamesIt
        }

        Item {
            id: controlHolder
            Layout.alignment: Qt.AlignVCenter
            readonly property Item only: children.length > 0 ? children[0] : null
            implicitWidth: only ? only.implicitWidth : 0
            implicitHeight: only ? only.implicitHeight : 0
            Layout.preferredWidth: implicitWidth
            Layout.preferredHeight: implicitHeight
        }
    }
}
