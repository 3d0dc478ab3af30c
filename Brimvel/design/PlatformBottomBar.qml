import QtQuick
import QtQuick.Layouts
import Brimvel

// The bottom bar of a plain room's list, on the bar material: what is selected ("Selected:
// 1.2 GB" over "3 of 12 files") and the button that removes it, which shows a spinner and
// `busyText` while the removal runs. `note` (the removal's progress) stands before it.
Rectangle {
    id: bar

    property PlatformPalette colors: PlatformPalette {}
    property string selectedText
    property string countText
    property string note
    property string buttonName
    property string buttonText
    property string busyText
    property real buttonWidth: 140
    property bool busy: false
    property bool buttonEnabled: true

    signal buttonClicked()

    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 32
    color: colors.barColor

    RowLayout {
        id: row
        x: 24
        y: 16
        width: bar.width - 48
        spacing: 12

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "selectedSize"
                Layout.fillWidth: true
                text: bar.selectedText
                textFormat: Text.PlainText
                font: LuminousFonts.font(13, Font.DemiBold)
                color: bar.colors.foreground
                elide: Text.ElideRight
            }
            Text {
                objectName: "selectedCount"
                Layout.fillWidth: true
                text: bar.countText
                textFormat: Text.PlainText
                font: LuminousFonts.caption
                color: bar.colors.secondary
                elide: Text.ElideRight
            }
        }

        Text {
            objectName: "barNote"
            visible: bar.note.length > 0
            text: bar.note
            textFormat: Text.PlainText
            font: LuminousFonts.caption
            color: bar.colors.secondary
        }

        PlatformProminentButton {
            objectName: bar.buttonName
            colors: bar.colors
            enabled: bar.buttonEnabled
            busy: bar.busy
            busyText: bar.busyText
            labelWidth: bar.buttonWidth
            symbol: "trash"
            text: bar.buttonText
            onClicked: bar.buttonClicked()
        }
    }
}
