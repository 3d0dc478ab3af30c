import QtQuick
import QtQuick.Layouts
import Brimvel

// The progress line of a running Clutter scan: a spinner, the progress text and Stop.
LuminousGlass {
    id: progress

    property string text
    signal stop()

    prominence: GlassProminence.light
    cornerRadius: 20
    leftPadding: 14
    rightPadding: 14
    topPadding: 4
    bottomPadding: 4
    implicitHeight: row.implicitHeight + topPadding + bottomPadding

    RowLayout {
        id: row
        width: parent.width
        spacing: 12

        LuminousSpinner { size: 16 }
        Text {
            objectName: "progressText"
            Layout.fillWidth: true
            text: progress.text
            textFormat: Text.PlainText
            font: LuminousFonts.body
            color: "white"
            maximumLineCount: 1
            elide: Text.ElideMiddle
        }
        LuminousGlassButton {
            objectName: "stopButton"
            text: qsTr("Stop")
            onClicked: progress.stop()
        }
    }
}
