import QtQuick
import Brimvel

// The rules a finding broke, one "• " line each; under "Matches known malware" the
// signatures that matched, one danger badge each.
Column {
    id: list

    // [{ rule, text, badges: [names] }], as the view model gives them.
    property var rules: []

    spacing: 4

    Repeater {
        model: list.rules

        Column {
            id: line
            required property var modelData
            objectName: "ruleLine:" + modelData.rule
            width: list.width
            spacing: 4

            Text {
                objectName: "ruleText"
                width: parent.width
                text: line.modelData.text
                textFormat: Text.PlainText
                font: LuminousFonts.font(12, Font.Normal)
                color: Qt.rgba(1, 1, 1, 0.85)
                wrapMode: Text.Wrap
            }

            Flow {
                width: parent.width
                leftPadding: 12
                spacing: 6
                visible: line.modelData.badges.length > 0
                Repeater {
                    model: line.modelData.badges
                    LuminousBadge {
                        required property string modelData
                        objectName: "matchBadge"
                        label: modelData
                        stateKind: LuminousStateKind.danger
                    }
                }
            }
        }
    }
}
