import QtQuick
import QtQuick.Window
import Brimvel

// One of the application's images (LuminousAsset) in a size by size frame, scaled to fit
// and drawn from its vector source at the screen's pixel density. A missing image shows a
// dashed placeholder with its name, so it cannot go unnoticed.
Item {
    id: icon

    property int asset: LuminousAsset.heroBubble
    property real size: 32
    // A LuminousStateKind: the artwork's attention or danger form where it has one; -1
    // (or good): the artwork itself.
    property int stateKind: -1

    readonly property string name: LuminousStyle.assetName(asset)
    readonly property bool available: LuminousStyle.assetExists(asset)

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Image {
        objectName: "assetImage"
        anchors.centerIn: parent
        width: icon.size
        height: icon.size
        visible: icon.available
        source: icon.available ? LuminousStyle.assetUrlForState(icon.asset, icon.stateKind) : ""
        sourceSize.width: Math.ceil(icon.size * Screen.devicePixelRatio)
        sourceSize.height: Math.ceil(icon.size * Screen.devicePixelRatio)
        fillMode: Image.PreserveAspectFit
        // Drawn at the size it was made for, so no smaller copies are needed: making them
        // costs software OpenGL a few milliseconds a picture, in the frame that first
        // shows it.
        smooth: true
    }

    Rectangle {
        objectName: "missingAsset"
        anchors.fill: parent
        visible: !icon.available
        radius: Math.min(width, height) / 6
        color: Qt.rgba(1, 0.3, 0.4, 0.18)
        border.color: Qt.rgba(1, 0.45, 0.5, 0.9)
        border.width: 1

        LuminousSymbol {
            anchors.centerIn: parent
            name: "exclamationmark.triangle.fill"
            size: Math.min(icon.size / 3, 28)
            color: Qt.rgba(1, 0.6, 0.6, 1)
        }
    }
}
