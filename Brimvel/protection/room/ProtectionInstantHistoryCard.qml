import QtQuick
import QtQuick.Layouts
import Brimvel

// The offer to turn on instant history, so that a pasted command shows within seconds;
// after "Turn On" only the note that it is on, after a failure the offer with the reason.
LuminousGlass {
    id: card

    required property ProtectionViewModelBase model

    objectName: "instantHistoryCard"
    prominence: GlassProminence.light
    cornerRadius: 20
    padding: 20

    ColumnLayout {
        width: card.availableWidth
        spacing: 8

        LuminousNote {
            objectName: "instantHistoryOn"
            Layout.fillWidth: true
            visible: card.model.instantHistoryPhase === 2
            text: "Instant history is on for new Terminal windows."
            stateKind: LuminousStateKind.good
        }

        Text {
            objectName: "instantHistoryTitle"
            Layout.fillWidth: true
            visible: card.model.instantHistoryPhase === 1
            text: "Pasted commands show up only after Terminal closes"
            textFormat: Text.PlainText
            font: LuminousFonts.cardTitle
            color: "white"
            wrapMode: Text.Wrap
        }
        Text {
            Layout.fillWidth: true
            visible: card.model.instantHistoryPhase === 1
            text: "Your shell saves its history when a Terminal window closes, so Brimvel sees a pasted command late. Turn on instant history to see it within seconds."
            textFormat: Text.PlainText
            font: LuminousFonts.body
            color: Qt.rgba(1, 1, 1, 0.85)
            wrapMode: Text.Wrap
        }
        LuminousNote {
            objectName: "instantHistoryError"
            Layout.fillWidth: true
            visible: card.model.instantHistoryPhase === 1 && card.model.instantHistoryError.length > 0
            text: card.model.instantHistoryError
            stateKind: LuminousStateKind.danger
        }
        RowLayout {
            Layout.topMargin: 4
            visible: card.model.instantHistoryPhase === 1
            spacing: 12
            LuminousGlassButton {
                objectName: "turnOnButton"
                text: qsTr("Turn On")
                onClicked: card.model.turnOnInstantHistory()
            }
            LuminousGlassButton {
                objectName: "notNowButton"
                text: qsTr("Not Now")
                onClicked: card.model.dismissInstantHistory()
            }
        }
    }
}
