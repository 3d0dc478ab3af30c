import QtQuick
import Brimvel

// The Dangerous or Suspicious card: the level's badge, then one row per finding.
LuminousGlass {
    id: card

    required property ProtectionViewModelBase model
    property string title
    property int stateKind: LuminousStateKind.danger
    property var rows: null
    property string highlightedID

    prominence: GlassProminence.light
    cornerRadius: 20
    padding: 20

    Column {
        width: card.availableWidth
        spacing: 4

        LuminousBadge {
            objectName: "groupBadge"
            label: card.title
            stateKind: card.stateKind
            Accessible.role: Accessible.Heading
            Accessible.name: card.title
        }
        Item { width: 1; height: 4 }

        Repeater {
            model: card.rows
            ProtectionFindingRow {
                width: card.availableWidth
                roomModel: card.model
                highlighted: card.highlightedID === findingID
            }
        }
    }
}
