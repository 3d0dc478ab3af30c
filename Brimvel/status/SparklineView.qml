import QtQuick

// A line chart of a series, oldest first, scaled from 0 to its own largest value (at
// least 1), the line's whole width inside the chart. Fewer than two samples draw nothing.
Canvas {
    id: spark

    property var data: []
    property color color: "#0a84ff"

    objectName: "sparkline"
    renderStrategy: Canvas.Immediate
    onDataChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const values = spark.data || []
        if (values.length < 2)
            return
        const peak = Math.max(1.0, Math.max(...values))
        const step = width / (values.length - 1)
        // The line's whole width stays inside: the peak's stroke is not cut at the top edge,
        // nor a zero's at the bottom.
        const inset = 0.75
        const span = Math.max(0, height - 2 * inset)
        ctx.beginPath()
        for (let i = 0; i < values.length; ++i) {
            const x = i * step
            const y = inset + span - span * (values[i] / peak)
            if (i === 0)
                ctx.moveTo(x, y)
            else
                ctx.lineTo(x, y)
        }
        ctx.strokeStyle = spark.color
        ctx.lineWidth = 1.5
        ctx.lineCap = "butt"
        ctx.lineJoin = "miter"
        ctx.stroke()
    }
}
