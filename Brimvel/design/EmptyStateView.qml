import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brimvel

// What a room shows when a finished scan found nothing: a large symbol, a title, a short
// message and, when the caller gives both a label and a handler, one action button. The
// texts are shown as given.
//
//   EmptyStateView { icon: "checkmark.circle.fill"; title: …; message: …
//       actionLabel: qsTr("Scan Again"); action: () => vm.scan() }
Item {
    id: empty

    property string icon
    property string title
    property string message
    // A function to run, or undefined; the button shows only with both it and actionLabel.
    property var action: undefined
    property string actionLabel

    readonly property bool showsAction: typeof action === "function" && actionLabel.length > 0
    readonly property color foreground: LuminousAccessibility.darkMode ? "white" : "black"
    readonly property color secondary: LuminousAccessibility.darkMode ? Qt.rgba(1, 1, 1, 0.55) : Qt.rgba(0, 0, 0, 0.5)

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 16

        Item { Layout.fillHeight: true }

        LuminousSymbol {
            objectName: "emptyIcon"
            Layout.alignment: Qt.AlignHCenter
            name: empty.icon
            size: 48
            color: Qt.rgba(LuminousStyle.emptyStatePurple.r, LuminousStyle.emptyStatePurple.g,
                           LuminousStyle.emptyStatePurple.b, 0.5)
        }

        Text {
            objectName: "emptyTitle"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: empty.width
            text: empty.title
            textFormat: Text.PlainText
            font: LuminousFonts.font(15, Font.Medium)
            color: empty.foreground
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        Text {
            objectName: "emptyMessage"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(implicitWidth, 300)
            Layout.maximumWidth: 300
            text: empty.message
            textFormat: Text.PlainText
            font: LuminousFonts.font(11, Font.Normal)
            color: empty.secondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        T.Button {
            id: button
            objectName: "emptyAction"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
            visible: empty.showsAction
            text: empty.actionLabel
            font: LuminousFonts.body
            leftPadding: 12
            rightPadding: 12
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: Math.max(28, implicitContentHeight + 8)
            opacity: enabled ? (pressed ? 0.8 : 1) : 0.4
            onClicked: if (empty.showsAction) empty.action()

            contentItem: Text {
                text: button.text
                textFormat: Text.PlainText
                font: button.font
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: 6
                color: LuminousStyle.emptyStatePurple
            }
        }

        Item { Layout.fillHeight: true }
    }
}
