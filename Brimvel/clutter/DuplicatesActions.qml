import QtQuick
import Brimvel

// The Duplicates tab's buttons: "Select Duplicates" and "Find Duplicates" once a scan
// has finished, "Find Duplicates" alone before the first, nothing while one runs.
Row {
    id: actions

    property ClutterViewModel model
    property bool compact: false

    spacing: compact ? 8 : 12

    LuminousGlassButton {
        objectName: "selectDuplicates"
        compact: actions.compact
        visible: actions.model.hasScannedDuplicates && !actions.model.isScanningDuplicates
        enabled: actions.model.duplicateGroupCount > 0
        text: qsTr("Select Duplicates")
        onClicked: actions.model.selectDuplicates()
    }
    LuminousGlassButton {
        objectName: "findDuplicates"
        compact: actions.compact
        visible: !actions.model.isScanningDuplicates
        enabled: !actions.model.hasScannedDuplicates || !actions.model.isTrashing
        text: qsTr("Find Duplicates")
        onClicked: actions.model.findDuplicates()
    }
}
