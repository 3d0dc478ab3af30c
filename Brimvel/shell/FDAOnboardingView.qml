import QtQuick
import Brimvel

// The screen that asks a new user for Full Disk Access: one card over the Smart Care
// backdrop with two short texts, a small moving copy of the Full Disk Access list whose
// Brimvel row switches itself on, and two ways on: open the list in System Settings, or
// go on in limited mode.
ConsumerChrome {
    id: onboarding

    // The Full Disk Access checker.
    property var checker
    // Shows the guide's last frame at once (the switch on, the arrow at rest).
    property bool settled: false

    // Each time the card comes on screen.
    signal shown()
    // "Skip — limited mode".
    signal dismiss()

    objectName: "fdaOnboarding"
    family: LuminousFamily.smartCare

    function openTheList() {
        checker.openSystemSettings()
        checker.startPolling()
    }

    Keys.onReturnPressed: openTheList()
    Keys.onEnterPressed: openTheList()
    Component.onCompleted: forceActiveFocus()

    // Clicks never reach the window below.
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; hoverEnabled: true }

    // A drawn switch that takes no input.
    component CapsuleSwitch: Item {
        id: capsule
        // 0 off … 1 on; values between slide the knob and blend the colours.
        property real progress: 0
        readonly property color familyColor: LuminousStyle.end(Luminous.family)

        width: 38
        height: 22

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Qt.rgba(1, 1, 1, 0.08)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.65)
            opacity: 1 - capsule.progress
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Qt.rgba(LuminousStyle.ink.r, LuminousStyle.ink.g, LuminousStyle.ink.b, 0.6)
            border.width: 1.5
            border.color: capsule.familyColor
            opacity: capsule.progress
        }
        Rectangle {
            width: 18
            height: 18
            radius: 9
            y: 2
            x: 2 + capsule.progress * (capsule.width - 22)
            color: "white"
        }
    }

    component DummyRow: Item {
        id: dummy
        property string name
        property string symbol
        width: 320
        height: 28 + 16
        Row {
            x: 12
            y: 8
            width: parent.width - 24
            spacing: 10
            LuminousSymbol {
                width: 28
                height: 28
                name: dummy.symbol
                size: 13
                color: Qt.rgba(1, 1, 1, 0.75)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 28 - 38 - 20
                text: dummy.name
                textFormat: Text.PlainText
                font: LuminousFonts.body
                color: Qt.rgba(1, 1, 1, 0.75)
            }
            CapsuleSwitch { anchors.verticalCenter: parent.verticalCenter; progress: 0 }
        }
    }

    // The moving copy of the Full Disk Access list.
    component FDAListGuide: Row {
        id: guide

        property bool settled: false
        readonly property bool reduceMotion: LuminousAccessibility.reduceMotion
        readonly property color familyColor: LuminousStyle.end(Luminous.family)
        property real startTime: -1
        readonly property real elapsed: startTime < 0 ? 0 : motion.time - startTime

        function easeInOut(t) {
            const x = Math.max(0, Math.min(1, t))
            return x < 0.5 ? 2 * x * x : 1 - Math.pow(-2 * x + 2, 2) / 2
        }
        // The Brimvel row's switch: on 0.35 s after the guide appears, sliding for 0.9 s.
        readonly property real demoProgress: settled || reduceMotion ? 1 : easeInOut((elapsed - 0.35) / 0.9)
        // The arrow glides 7 points left and back, 0.55 s each way, without end.
        readonly property real arrowNudge: {
            if (settled || reduceMotion)
                return 0
            const cycle = elapsed / 0.55
            const leg = cycle - 2 * Math.floor(cycle / 2)
            return easeInOut(leg <= 1 ? leg : 2 - leg)
        }

        spacing: 8
        Accessible.role: Accessible.Graphic
        Accessible.name: qsTr("In the Full Disk Access list, turn on the switch next to Brimvel.")

        LuminousTimeline {
            id: motion
            running: guide.visible && !guide.settled && !guide.reduceMotion && !guide.Luminous.paused
            onTimeChanged: if (guide.startTime < 0) guide.startTime = time
        }

        Item {
            id: panel
            objectName: "fdaListPanel"
            width: 320
            height: panelRows.implicitHeight
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true

            Rectangle {
                anchors.fill: parent
                radius: 12
                color: Qt.rgba(LuminousStyle.ink.r, LuminousStyle.ink.g, LuminousStyle.ink.b, 0.6)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.08)
            }

          Column {
            id: panelRows
            width: 320

            Item {
                width: 320
                height: caption.implicitHeight + 16
                Text {
                    id: caption
                    x: 14
                    y: 10
                    text: qsTr("Full Disk Access")
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(11, Font.DemiBold)
                    color: Qt.rgba(1, 1, 1, 0.85)
                }
            }

            DummyRow { name: "Terminal"; symbol: "terminal" }

            Item {
                objectName: "brimvelRow"
                width: 320
                height: 28 + 16 + 8
                Rectangle {
                    x: 8
                    y: 4
                    width: parent.width - 16
                    height: parent.height - 8
                    radius: 8
                    color: Qt.rgba(guide.familyColor.r, guide.familyColor.g, guide.familyColor.b, 0.24)
                }
                Row {
                    x: 20
                    y: 12
                    width: parent.width - 40
                    spacing: 10
                    Item {
                        width: 28
                        height: 28
                        clip: true
                        LuminousIcon { anchors.centerIn: parent; asset: LuminousAsset.heroBubble; size: 28 }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 28 - 38 - 20
                        text: qsTr("Brimvel")
                        textFormat: Text.PlainText
                        font: LuminousFonts.font(13, Font.DemiBold)
                        color: "white"
                    }
                    CapsuleSwitch {
                        objectName: "brimvelSwitch"
                        anchors.verticalCenter: parent.verticalCenter
                        progress: guide.demoProgress
                    }
                }
            }

            DummyRow { name: "TeamViewer"; symbol: "laptopcomputer" }
          }
        }

        Column {
            width: 96
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Accessible.ignored: true

            LuminousSymbol {
                objectName: "guideArrow"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.horizontalCenterOffset: -7 * guide.arrowNudge
                name: "arrow.left"
                size: 28
                font.weight: Font.Black
                color: guide.familyColor
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("THIS ONE")
                textFormat: Text.PlainText
                font.family: LuminousFonts.family
                font.pixelSize: 11
                font.weight: Font.Black
                font.letterSpacing: 0.8
                color: "white"
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Flip it on")
                textFormat: Text.PlainText
                font: LuminousFonts.caption
                color: Qt.rgba(1, 1, 1, 0.85)
            }
        }
    }

    Item {
        anchors.fill: parent

        LuminousShadow {
            anchors.centerIn: card
            width: implicitWidth
            height: implicitHeight
            shapeWidth: card.width
            shapeHeight: card.height
            cornerRadius: 20
            radius: 24
            color: Qt.rgba(0, 0, 0, 0.3)
        }

        LuminousGlass {
            id: card
            objectName: "fdaCard"
            anchors.centerIn: parent
            width: Math.min(560, parent.width - 48)
            prominence: GlassProminence.light
            cornerRadius: 20
            padding: 32
            Component.onCompleted: onboarding.shown()

            Column {
                width: parent.width
                spacing: 20

                Text {
                    objectName: "fdaTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("One switch. Then Brimvel can clean.")
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(20, Font.Bold)
                    color: "white"
                    wrapMode: Text.Wrap
                }

                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width, 400)
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("macOS hides this list. Look for the Brimvel row and turn the switch on.")
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(13, Font.Normal)
                    color: Qt.rgba(1, 1, 1, 0.85)
                    wrapMode: Text.Wrap
                }

                Item {
                    width: parent.width
                    height: listGuide.implicitHeight + 8
                    FDAListGuide {
                        id: listGuide
                        objectName: "fdaListGuide"
                        anchors.centerIn: parent
                        settled: onboarding.settled
                    }
                }

                LuminousPrimaryButton {
                    objectName: "fdaOpenButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Open the list and show me")
                    onClicked: onboarding.openTheList()
                }

                LuminousGlassButton {
                    objectName: "fdaSkipButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Skip — limited mode")
                    onClicked: onboarding.dismiss()
                }

                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Brimvel sends usage counts with its install ID, never file names.")
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(12, Font.Normal)
                    color: Qt.rgba(1, 1, 1, 0.85)
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
