import QtQuick
import QtQuick.Layouts
import Brimvel

// The bar at the foot of the Protection room: the state of the signature check, when the
// last full scan ended, the way into System Settings when a watched folder cannot be
// read, and "Rescan".
LuminousGlass {
    id: bar

    required property ProtectionViewModelBase model
    property bool showsRescan: true

    objectName: "signatureStatus"
    prominence: GlassProminence.light
    cornerRadius: 20
    leftPadding: 20
    rightPadding: 20
    topPadding: 8
    bottomPadding: 8

    Item {
        width: bar.availableWidth
        implicitHeight: Math.max(44, row.implicitHeight)

        RowLayout {
            id: row
            anchors.fill: parent
            spacing: 16

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Text {
                    objectName: "statusLine"
                    Layout.fillWidth: true
                    text: bar.model.statusLine
                    textFormat: Text.PlainText
                    font: LuminousFonts.body
                    color: "white"
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "lastCheckedLine"
                    Layout.fillWidth: true
                    visible: bar.model.lastCheckedLine.length > 0
                    text: bar.model.lastCheckedLine
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(12, Font.Normal)
                    color: Qt.rgba(1, 1, 1, 0.85)
                    elide: Text.ElideRight
                }
            }

            Item { Layout.preferredWidth: 8 }

            LuminousGlassButton {
                objectName: "fullDiskAccessButton"
                visible: bar.model.showsFullDiskAccessLink
                text: qsTr("Open System Settings")
                onClicked: bar.model.openFullDiskAccessSettings()
            }

            ProtectionRescanButton {
                visible: bar.showsRescan
                model: bar.model
            }
        }
    }
}
