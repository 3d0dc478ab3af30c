import QtQuick
import QtQuick.Layouts
import Brimvel

// The Duplicates tab: where the duplicate scan stands, then one header line per group
// and one row per copy, the copy that stays marked "Keep".
ColumnLayout {
    id: list

    property ClutterViewModel model
    property bool scrolls: true
    // What the room must leave the tab so it still shows two whole rows.
    readonly property real minimumHeight: table.visible ? table.minimumHeight
                                                          + (progress.visible ? progress.implicitHeight + spacing : 0)
                                                          + (stopped.visible ? stopped.implicitHeight + spacing : 0)
                                                        : 0

    spacing: 12

    ClutterProgress {
        id: progress
        objectName: "duplicateProgress"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        visible: list.model.isScanningDuplicates
        text: list.model.duplicateProgressText
        onStop: list.model.stopDuplicates()
    }
    ClutterMessage {
        objectName: "duplicatesIntro"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        visible: !list.model.isScanningDuplicates && !list.model.hasScannedDuplicates
        text: qsTr("Duplicates are found by comparing file contents. This takes longer than the other scans.")
    }
    ClutterNotice {
        id: stopped
        objectName: "duplicatesStopped"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        visible: list.model.duplicatesStopped && !list.model.isScanningDuplicates
        text: qsTr("Scan stopped — results are incomplete")
    }
    ClutterMessage {
        objectName: "duplicatesNone"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        visible: list.model.hasScannedDuplicates && list.model.duplicateGroupCount === 0
                 && !list.model.isScanningDuplicates
        text: qsTr("No duplicate files found")
    }
    ClutterTable {
        id: table
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        Layout.fillHeight: true
        Layout.maximumHeight: implicitHeight
        visible: list.model.duplicateGroupCount > 0
        tab: 2
        rows: list.model.duplicateRows
        model: list.model
        scrolls: list.scrolls
    }
    Item { Layout.fillHeight: true; visible: list.model.duplicateGroupCount === 0 }
}
