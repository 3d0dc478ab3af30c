import QtQuick
import Brimvel

// The status line under the hero graphic, on a scrim that keeps it at 3:1 over the
// backdrop, with an optional detail pill on glass below it.
Column {
    id: caption

    property string status
    // Empty: no detail pill.
    property string detail
    property font statusFont: LuminousFonts.heroStatus
    property font detailFont: LuminousFonts.body

    spacing: 10

    Item {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(statusText.implicitWidth, caption.width > 0 ? caption.width : statusText.implicitWidth)
        height: statusText.implicitHeight

        LuminousTextScrim {
            anchors.fill: statusText
            minimumContrast: 3
        }

        Text {
            id: statusText
            objectName: "heroStatus"
            width: parent.width
            text: caption.status
            textFormat: Text.PlainText
            font: caption.statusFont
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            maximumLineCount: 1
            elide: Text.ElideRight
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.ceil(caption.statusFont.pixelSize * 0.6)
            style: Text.Raised
            styleColor: LuminousStyle.titleShadowColor
        }
    }

    // The detail carries the figures of a run ("Freed 15.2 MB · Health Good → Excellent"):
    // it wraps rather than being cut, its figures kept whole, and the pill grows with it.
    LuminousGlass {
        objectName: "heroDetail"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: caption.detail.length > 0
        prominence: GlassProminence.standard
        cornerRadius: 14
        leftPadding: 14
        rightPadding: 14
        topPadding: 5
        bottomPadding: 5
        height: Math.max(28, implicitHeight)
        width: Math.min(implicitWidth, caption.width > 0 ? caption.width : implicitWidth)

        Text {
            objectName: "heroDetailText"
            width: parent.width
            text: LuminousStyle.wholeFigures(caption.detail)
            textFormat: Text.PlainText
            font: caption.detailFont
            color: "white"
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
