import QtQuick

// The Dashboard's score of the disk, memory and caches (HealthScoreCalculator) as a ring
// badge, in the colour of its grade: green when good, orange when fair, red when poor.
Item {
    id: badge

    property int score: 100
    // "Good", "Fair" or "Poor", the grade of the score (DashboardViewModel.healthGrade).
    property string grade: "Good"
    readonly property color tone: grade === "Good" ? "#34c759" : grade === "Fair" ? "#ff9500" : "#ff3b30"

    objectName: "healthBadge"
    implicitWidth: 48
    implicitHeight: 48
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("Disk, memory and caches score %1").arg(score)

    Canvas {
        anchors.fill: parent
        renderStrategy: Canvas.Immediate
        readonly property real fraction: Math.max(0, Math.min(1, badge.score / 100))
        readonly property color tone: badge.tone
        onFractionChanged: requestPaint()
        onToneChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const r = width / 2 - 2.5
            ctx.lineWidth = 5
            ctx.strokeStyle = Qt.rgba(tone.r, tone.g, tone.b, 0.2)
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI)
            ctx.stroke()
            if (fraction <= 0)
                return
            ctx.strokeStyle = tone
            ctx.lineCap = "round"
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * fraction)
            ctx.stroke()
        }
    }
    Text {
        objectName: "healthScore"
        anchors.centerIn: parent
        text: badge.score
        textFormat: Text.PlainText
        font.pixelSize: 18
        font.bold: true
        color: badge.tone
    }
}
