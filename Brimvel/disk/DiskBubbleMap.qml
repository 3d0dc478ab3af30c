import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Brimvel

// The children of the folder being looked at as glassy bubbles whose areas follow their
// sizes (at most twelve: the view model's `shownNodes`). A folder's bubble opens it; every
// bubble offers the Trash from its context menu (right click, or press and hold).
Item {
    id: map

    // FileNodes, largest first.
    property var nodes: []
    property AnalyzeViewModel model

    signal openRequested(var node)
    signal trashRequested(var node)

    readonly property var weights: nodes.map(node => node ? node.size : 0)
    readonly property var boxes: LuminousStyle.bubbleLayout(weights, width, height)
    readonly property color startColor: LuminousStyle.start(Luminous.family)
    readonly property color endColor: LuminousStyle.end(Luminous.family)

    objectName: "diskBubbleMap"

    Repeater {
        model: map.nodes

        Item {
            id: bubble

            required property var modelData
            required property int index
            readonly property rect box: index < map.boxes.length ? map.boxes[index] : Qt.rect(map.width / 2, map.height / 2, 0, 0)
            readonly property real d: box.width
            readonly property bool isFolder: modelData.isDirectory
            readonly property string sizeText: { modelData.size; return map.model ? map.model.sizeText(modelData) : "" }

            objectName: "bubble:" + modelData.name
            x: box.x
            y: box.y
            width: d
            height: d
            visible: d > 0

            Accessible.role: isFolder ? Accessible.Button : Accessible.StaticText
            Accessible.name: modelData.name + ", " + sizeText
            Accessible.description: isFolder ? qsTr("Opens the folder") : ""

            // Glow in the family's end colour.
            Rectangle {
                anchors.centerIn: parent
                width: bubble.d + 12
                height: width
                radius: width / 2
                color: Qt.rgba(map.endColor.r, map.endColor.g, map.endColor.b, 0.10)
            }

            // Body.
            Shape {
                anchors.fill: parent
                ShapePath {
                    strokeWidth: 1.5
                    strokeColor: Qt.rgba(1, 1, 1, 0.32)
                    fillGradient: RadialGradient {
                        centerX: bubble.d * 0.3; centerY: bubble.d * 0.25; centerRadius: bubble.d
                        focalX: bubble.d * 0.3; focalY: bubble.d * 0.25; focalRadius: 0
                        GradientStop { position: 0; color: Qt.rgba(map.startColor.r, map.startColor.g, map.startColor.b, 0.55) }
                        GradientStop { position: 1; color: Qt.rgba(map.startColor.r, map.startColor.g, map.startColor.b, 0.30) }
                    }
                    startX: bubble.d / 2; startY: 0.75
                    PathArc {
                        x: bubble.d / 2; y: bubble.d - 0.75
                        radiusX: bubble.d / 2 - 0.75; radiusY: bubble.d / 2 - 0.75
                    }
                    PathArc {
                        x: bubble.d / 2; y: 0.75
                        radiusX: bubble.d / 2 - 0.75; radiusY: bubble.d / 2 - 0.75
                    }
                }
            }

            // Highlight towards the top-leading side.
            Rectangle {
                width: bubble.d * 0.2
                height: bubble.d * 0.1
                radius: height / 2
                x: bubble.d / 2 - bubble.d * 0.24 - width / 2
                y: bubble.d / 2 - bubble.d * 0.3 - height / 2
                rotation: -35
                color: Qt.rgba(1, 1, 1, 0.3)
                antialiasing: true
            }

            // The name may take the circle's whole width at the top of the label, inside the
            // rim, where that is more than the label's 0.78 d: it is cut only when it does
            // not fit in the bubble as drawn.
            readonly property real nameRoom: {
                const r = d / 2 - 2.5
                const h = label.height / 2
                return Math.max(d * 0.78, r > h ? 2 * Math.sqrt(r * r - h * h) : 0)
            }

            Column {
                id: label
                objectName: "bubbleLabel"
                anchors.centerIn: parent
                width: bubble.nameRoom
                visible: bubble.d >= 60
                spacing: 0

                Text {
                    objectName: "bubbleName"
                    width: parent.width
                    text: bubble.modelData.name
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(Math.min(15, Math.max(11, 0.07 * bubble.d)), Font.Medium)
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    maximumLineCount: 1
                    elide: Text.ElideMiddle
                }
                Text {
                    objectName: "bubbleSize"
                    x: (parent.width - width) / 2
                    width: bubble.d * 0.78
                    text: bubble.sizeText
                    textFormat: Text.PlainText
                    font: LuminousFonts.font(Math.min(28, Math.max(13, 0.1 * bubble.d)), Font.Bold)
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    maximumLineCount: 1
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: Math.ceil(Math.min(28, Math.max(13, 0.1 * bubble.d)) * 0.6)
                    elide: Text.ElideRight
                }
            }

            MouseArea {
                id: area
                anchors.fill: parent
                containmentMask: LuminousHitShape { width: bubble.d; height: bubble.d; circle: true }
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                hoverEnabled: true
                cursorShape: bubble.isFolder ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: mouse => {
                    if (mouse.button === Qt.RightButton)
                        menu.popup()
                    else if (bubble.isFolder)
                        map.openRequested(bubble.modelData)
                }
                onPressAndHold: menu.popup()
            }

            LuminousToolTip {
                text: bubble.modelData.name + " — " + bubble.sizeText
                visible: area.containsMouse
            }

            LuminousMenu {
                id: menu
                LuminousMenuItem {
                    text: qsTr("Open")
                    enabled: bubble.isFolder
                    onTriggered: map.openRequested(bubble.modelData)
                }
                LuminousMenuItem {
                    text: qsTr("Reveal in Finder")
                    onTriggered: if (map.model) map.model.reveal(bubble.modelData)
                }
                // A protected item (or a folder that holds one) is offered no Trash: the
                // menu says why in its place.
                LuminousMenuItem {
                    objectName: "bubbleTrash"
                    readonly property bool isProtected: {
                        map.model ? map.model.protectedPass : 0
                        return map.model ? map.model.isProtected(bubble.modelData) : false
                    }
                    text: isProtected ? qsTr("Protected: stays in place") : qsTr("Move to Trash…")
                    enabled: !isProtected
                    onTriggered: map.trashRequested(bubble.modelData)
                }
            }
        }
    }
}
