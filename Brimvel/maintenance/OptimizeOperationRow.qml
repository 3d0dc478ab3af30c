import QtQuick
import QtQuick.Layouts
import Brimvel

// One maintenance operation of the Optimize room: its check box, artwork, name (with a
// lock when it needs administrator rights), description and result. A click anywhere on
// the row flips its selection, like the check box.
Item {
    id: row

    // The roles of OptimizeViewModel's rows.
    required property string operationID
    required property string name
    required property string description
    required property bool requiresAuth
    required property bool isSelected
    required property string status
    required property string statusText
    required property int asset
    required property bool isFirst
    // What the lock says: the password asked, or that this copy runs no administrator step.
    property string lockText: qsTr("Touch ID or password will be required")

    signal toggled()

    objectName: "operationRow:" + name
    implicitHeight: content.implicitHeight + 16
    opacity: enabled ? 1 : 0.6

    LuminousHairline {
        objectName: "rowHairline"
        visible: !row.isFirst
        width: row.width
    }

    RowLayout {
        id: content
        y: 8
        width: row.width
        spacing: 12

        LuminousCheckbox {
            objectName: "operationCheckbox"
            accentRim: true
            text: ""
            checked: row.isSelected
            Accessible.name: row.name
            // The box follows the core's selection, never its own click.
            onToggled: {
                checked = Qt.binding(() => row.isSelected)
                row.toggled()
            }
        }

        MouseArea {
            objectName: "operationClickArea"
            Layout.fillWidth: true
            implicitHeight: texts.implicitHeight
            implicitWidth: texts.implicitWidth
            onClicked: row.toggled()

            RowLayout {
                id: texts
                anchors.fill: parent
                spacing: 12

                LuminousIcon {
                    objectName: "operationIcon"
                    asset: row.asset
                    size: 40
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    RowLayout {
                        spacing: 6
                        Layout.fillWidth: true
                        Text {
                            objectName: "operationName"
                            text: row.name
                            textFormat: Text.PlainText
                            font: LuminousFonts.cardTitle
                            color: "white"
                            maximumLineCount: 1
                        }
                        LuminousSymbol {
                            objectName: "lockSymbol"
                            visible: row.requiresAuth
                            name: "lock.fill"
                            size: 11
                            color: Qt.rgba(1, 1, 1, 0.85)
                            Accessible.ignored: false
                            Accessible.name: row.lockText
                            LuminousHover { id: lockHover }
                            LuminousToolTip {
                                objectName: "lockToolTip"
                                hover: lockHover
                                text: row.lockText
                                visible: lockHover.hovered
                                delay: 0
                            }
                        }
                    }
                    Text {
                        objectName: "operationDescription"
                        Layout.fillWidth: true
                        text: row.description
                        textFormat: Text.PlainText
                        font: LuminousFonts.font(12, Font.Normal)
                        color: Qt.rgba(1, 1, 1, 0.85)
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                }
            }
        }

        LuminousSpinner {
            objectName: "operationSpinner"
            visible: row.status === "running"
            size: 16
        }

        RowLayout {
            objectName: "operationResult"
            visible: row.status === "success" || row.status === "failed"
            spacing: 8
            Accessible.role: Accessible.StaticText
            Accessible.name: row.status === "success" ? qsTr("Done") : qsTr("Failed")
            Accessible.description: row.statusText
            LuminousHover { id: resultHover }
            // What the operation printed: its own words, shown as plain text.
            LuminousToolTip {
                objectName: "operationResultToolTip"
                hover: resultHover
                text: row.statusText
                visible: resultHover.hovered && row.statusText.length > 0
                delay: 0
            }

            Text {
                objectName: "operationResultText"
                text: row.status === "success" ? qsTr("Done") : qsTr("Failed")
                textFormat: Text.PlainText
                font: LuminousFonts.font(13, Font.DemiBold)
                color: LuminousStyle.textTint(row.status === "success" ? LuminousTextTint.mint : LuminousTextTint.coral)
            }
            LuminousStateDisc {
                stateKind: row.status === "success" ? LuminousStateKind.good : LuminousStateKind.danger
                size: 24
            }
        }
    }
}
