import QtQuick
import Brimvel

// Lays a colour family's backdrop behind any content: the family's deep base colour and
// its animated scene, crossfading to the new family's scene over 0.35 s when the family
// changes (at once with reduce motion). The design system's animations inside pause
// while an enclosing view has paused them or the window cannot be seen.
//
//   ConsumerChrome { anchors.fill: parent; family: LuminousFamily.status
//       SettingsCard { … } }
Item {
    id: chrome

    property int family: LuminousFamily.smartCare
    // A phase to freeze the scene at; undefined lets it move.
    property var fixedPhase: undefined
    default property alias content: contentArea.data
    readonly property alias contentItem: contentArea

    readonly property int crossfadeDuration: 350
    readonly property bool reduceMotion: LuminousAccessibility.reduceMotion
    readonly property bool outerPaused: parent ? parent.Luminous.paused : false
    readonly property bool windowVisible: Window.window ? Window.window.visible
                                                          && Window.window.visibility !== Window.Minimized
                                                        : true

    Luminous.family: family
    Luminous.paused: outerPaused || !windowVisible

    // Two scene slots: a change of family fades the new one in over the old one.
    property int familyA: family
    property int familyB: family
    property bool showsA: true

    onFamilyChanged: {
        if (showsA)
            familyB = family
        else
            familyA = family
        showsA = !showsA
    }

    // Seen only while neither scene covers the whole backdrop (during a crossfade): a scene
    // at full opacity is opaque, and the base under it would only cost drawing time.
    Rectangle {
        objectName: "chromeBase"
        anchors.fill: parent
        visible: sceneA.opacity < 1 && sceneB.opacity < 1
        color: LuminousStyle.deepColor(chrome.family)
    }

    LuminousScene {
        id: sceneA
        objectName: "sceneA"
        anchors.fill: parent
        family: chrome.familyA
        fixedPhase: chrome.fixedPhase
        opacity: chrome.showsA ? 1 : 0
        visible: opacity > 0
        Behavior on opacity {
            enabled: !chrome.reduceMotion
            NumberAnimation { duration: chrome.crossfadeDuration; easing.type: Easing.InOutQuad }
        }
    }

    LuminousScene {
        id: sceneB
        objectName: "sceneB"
        anchors.fill: parent
        family: chrome.familyB
        fixedPhase: chrome.fixedPhase
        opacity: chrome.showsA ? 0 : 1
        visible: opacity > 0
        Behavior on opacity {
            enabled: !chrome.reduceMotion
            NumberAnimation { duration: chrome.crossfadeDuration; easing.type: Easing.InOutQuad }
        }
    }

    Item {
        id: contentArea
        objectName: "chromeContent"
        anchors.fill: parent
    }
}
