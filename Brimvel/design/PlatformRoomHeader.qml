import QtQuick
import QtQuick.Layouts
import Brimvel

// The header of a plain room: the title, one status line under it (what the last removal
// did, in green with a check mark; in the attention colour with a warning mark when it did
// not do all it was asked, as when it could not move an item or delete an entry of the
// Trash it was to empty, whatever else it removed; in the secondary colour with an
// information mark when the removal removed nothing, as when all it found was gone
// already; or else `subtitle`)
// and the Scan button, which reads "Rescan" once a scan has finished and shows a small
// spinner while one runs. Lines given as children follow the status line.
//
//   PlatformRoomHeader { colors: room.colors; title: qsTr("Purge"); subtitle: …
//       resultText: vm.purgeResultLine; resultRemovedAny: vm.removedAny; scanning: vm.isScanning
//       scanComplete: vm.scanComplete; scanEnabled: …; onScanClicked: vm.startScan() }
RowLayout {
    id: header

    property PlatformPalette colors: PlatformPalette {}
    property string title
    property string subtitle
    // Empty: no result line, the subtitle shows.
    property string resultText
    // The removal that `resultText` tells of removed something: only then is it marked as
    // a success.
    property bool resultRemovedAny: true
    // The removal did not do all it was asked: never marked a success, whatever it removed.
    property bool resultFailed: false
    property bool scanning: false
    property bool scanComplete: false
    property bool scanEnabled: true
    default property alias lines: column.data

    signal scanClicked()

    objectName: "roomHeader"
    Layout.fillWidth: true
    Layout.margins: 24

    ColumnLayout {
        id: column
        Layout.fillWidth: true
        spacing: 4

        Text {
            objectName: "roomTitle"
            Layout.fillWidth: true
            text: header.title
            textFormat: Text.PlainText
            font: LuminousFonts.font(26, Font.Bold)
            color: header.colors.foreground
            elide: Text.ElideRight
        }
        RowLayout {
            objectName: "resultLine"
            Layout.fillWidth: true
            visible: header.resultText.length > 0
            spacing: 6
            LuminousSymbol {
                objectName: "resultMark"
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 2
                name: header.resultFailed ? "exclamationmark.triangle.fill"
                    : header.resultRemovedAny ? "checkmark.circle.fill" : "info.circle"
                size: 13
                color: header.resultFailed ? header.colors.attention
                     : header.resultRemovedAny ? header.colors.green : header.colors.secondary
            }
            // What a removal did and what it left: wrapped, never cut.
            Text {
                objectName: "resultText"
                Layout.fillWidth: true
                text: LuminousStyle.wholeFigures(header.resultText)
                textFormat: Text.PlainText
                font: LuminousFonts.font(13, Font.Medium)
                color: header.resultFailed ? header.colors.attention
                     : header.resultRemovedAny ? header.colors.green : header.colors.secondary
                wrapMode: Text.WordWrap
            }
        }
        Text {
            objectName: "roomSubtitle"
            Layout.fillWidth: true
            visible: header.resultText.length === 0
            text: LuminousStyle.wholeFigures(header.subtitle)
            textFormat: Text.PlainText
            font: LuminousFonts.body
            color: header.colors.secondary
            wrapMode: Text.Wrap
        }
    }

    PlatformProminentButton {
        objectName: "scanButton"
        Layout.alignment: Qt.AlignVCenter
        colors: header.colors
        enabled: header.scanEnabled
        busy: header.scanning
        labelWidth: header.scanning ? 60 : -1
        symbol: "magnifyingglass"
        text: header.scanComplete ? qsTr("Rescan") : qsTr("Scan")
        onClicked: header.scanClicked()
    }
}
