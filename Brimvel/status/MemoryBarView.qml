import QtQuick
import Brimvel

// The segmented memory bar: app, wired, compressed and cached memory as shares of the
// total from the left, the rest of the track (free memory) faint; and its legend in two
// rows of two.
Column {
    id: bar

    // {total, used, app, wired, compressed, cached}
    property var memory: ({ total: 0, used: 0, app: 0, wired: 0, compressed: 0, cached: 0 })

    readonly property var segments: [
        { label: qsTr("App"), bytes: memory.app, color: StatusRoom.memoryTones[0] },
        { label: qsTr("Wired"), bytes: memory.wired, color: StatusRoom.memoryTones[1] },
        { label: qsTr("Compressed"), bytes: memory.compressed, color: StatusRoom.memoryTones[2] },
        { label: qsTr("Cached"), bytes: memory.cached, color: StatusRoom.memoryTones[3] },
    ]

    objectName: "memoryBar"
    spacing: 10

    Canvas {
        id: track
        objectName: "memoryTrack"
        width: bar.width
        height: 14
        renderStrategy: Canvas.Immediate
        // The segments' widths, for tests and the legend's order.
        readonly property var widths: bar.segments.map(s => Math.max(0, bar.memory.total > 0 ? s.bytes / bar.memory.total * width : 0))
        onWidthsChanged: requestPaint()

        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const r = height / 2
            ctx.beginPath()
            ctx.roundedRect(0, 0, width, height, r, r)
            ctx.clip()
            ctx.fillStyle = Qt.rgba(1, 1, 1, 0.12)
            ctx.fillRect(0, 0, width, height)
            let x = 0
            for (let i = 0; i < bar.segments.length; ++i) {
                ctx.fillStyle = bar.segments[i].color
                ctx.fillRect(x, 0, widths[i], height)
                x += widths[i] + 1
            }
        }
    }

    Grid {
        columns: 2
        columnSpacing: 16
        rowSpacing: 6

        Repeater {
            model: bar.segments
            Row {
                required property var modelData
                spacing: 6
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: modelData.color
                }
                Text {
                    objectName: "memoryLegend"
                    text: modelData.label + " " + StatusRoom.bytes(modelData.bytes)
                    textFormat: Text.PlainText
                    font: LuminousFonts.caption
                    color: Qt.rgba(1, 1, 1, 0.85)
                    maximumLineCount: 1
                }
            }
        }
    }
}
