import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brimvel

// Beside the bubble map: the current folder's children summed by category, largest first.
Item {
    id: legend

    // Rows { category, label, asset, size } (AnalyzeViewModel.legendRows).
    property var rows: []
    // In a scroll view (true), or a column clipped at the bottom (false).
    property bool scrolls: true

    objectName: "diskCategoryLegend"

    Component {
        id: columnComponent

        Column {
            spacing: 6

            Text {
                objectName: "legendHeader"
                text: qsTr("By Category")
                textFormat: Text.PlainText
                font: LuminousFonts.font(12, Font.DemiBold)
                color: "white"
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Repeater {
                model: legend.rows

                RowLayout {
                    required property var modelData
                    objectName: "legendRow:" + modelData.category
                    width: legend.width
                    spacing: 8
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.label + ", " + modelData.size

                    LuminousIcon { asset: modelData.asset; size: 24 }
                    Text {
                        objectName: "legendLabel"
                        Layout.fillWidth: true
                        text: modelData.label
                        textFormat: Text.PlainText
                        font: LuminousFonts.font(12, Font.Normal)
                        color: Qt.rgba(1, 1, 1, 0.85)
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "legendSize"
                        Layout.leftMargin: 4
                        text: modelData.size
                        textFormat: Text.PlainText
                        font: LuminousFonts.font(12, Font.DemiBold)
                        color: Qt.rgba(1, 1, 1, 0.85)
                        maximumLineCount: 1
                    }
                }
            }
        }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        visible: legend.scrolls
        clip: true
        contentWidth: availableWidth
        ScrollBar.vertical: LuminousScrollBar {
            id: legendBar
            parent: scroller
            x: scroller.width - width
            height: scroller.height
        }
        Loader { active: legend.scrolls; width: legend.width - legendBar.reserve; sourceComponent: columnComponent }
    }

    Item {
        anchors.fill: parent
        visible: !legend.scrolls
        clip: true
        Loader { active: !legend.scrolls; width: legend.width; sourceComponent: columnComponent }
    }
}
