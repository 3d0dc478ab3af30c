import QtQuick
import Brimvel

// The card of commands that ran on this Mac: the running processes the watch caught,
// then the commands of the shell history, newest first.
ProtectionCard {
    id: section

    required property ProtectionViewModelBase model
    property string highlightedID

    signal reviewRequested(string findingID)

    objectName: "historySection"
    title: qsTr("Commands that ran on this Mac")

    Repeater {
        model: section.model.historyRows
        ProtectionHistoryRow {
            width: section.availableWidth
            roomModel: section.model
            highlighted: section.highlightedID === findingID
            onReviewRequested: id => section.reviewRequested(id)
        }
    }
}
