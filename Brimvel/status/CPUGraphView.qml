import QtQuick
import Brimvel

// The area graph of the recent CPU load: `maxPoints` slots across the width, the newest
// value at the right edge, 0 % at the bottom and 100 % at the top, with dashed guide
// lines at 25, 50 and 75 %. Fewer than two values draw nothing.
Canvas {
    id: graph

    property var data: []
    property int maxPoints: 60

    objectName: "cpuGraph"
    renderStrategy: Canvas.Immediate
    onDataChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const values = graph.data || []
        if (values.length < 2 || graph.maxPoints < 2)
            return
        const w = width
        const h = height
        const step = w / (graph.maxPoints - 1)
        const first = graph.maxPoints - values.length
        const yOf = v => h - h * Math.min(100, Math.max(0, v)) / 100
        const tone = StatusRoom.graphTone

        ctx.beginPath()
        ctx.moveTo(step * first, yOf(values[0]))
        for (let i = 1; i < values.length; ++i)
            ctx.lineTo(step * (first + i), yOf(values[i]))
        ctx.lineTo(step * (graph.maxPoints - 1), h)
        ctx.lineTo(step * first, h)
        ctx.closePath()
        const gradient = ctx.createLinearGradient(0, 0, 0, h)
        gradient.addColorStop(0, Qt.rgba(tone.r, tone.g, tone.b, 0.45))
        gradient.addColorStop(1, Qt.rgba(tone.r, tone.g, tone.b, 0.05))
        ctx.fillStyle = gradient
        ctx.fill()

        ctx.beginPath()
        ctx.moveTo(step * first, yOf(values[0]))
        for (let j = 1; j < values.length; ++j)
            ctx.lineTo(step * (first + j), yOf(values[j]))
        ctx.strokeStyle = tone
        ctx.lineWidth = 2
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        ctx.stroke()

        ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.12)
        ctx.lineWidth = 0.5
        ctx.lineCap = "butt"
        ctx.lineJoin = "miter"
        ctx.setLineDash([4, 4])
        for (const level of [0.75, 0.5, 0.25]) {
            ctx.beginPath()
            ctx.moveTo(0, level * h)
            ctx.lineTo(w, level * h)
            ctx.stroke()
        }
    }
}
