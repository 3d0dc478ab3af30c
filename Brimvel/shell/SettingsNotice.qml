import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brimvel

// Above a main window's rooms: the sentence that the settings file could not be read,
// where it was set aside and that the protected items need checking (cleaning waits for
// it), or that the settings could not be saved, until the user dismisses it (or, while a
// change is still not on disk, until it is saved); and, until the next start, that the
// window opened in the standard shell because the settings could not be read at start. An
// attention disc, the sentence and two actions, on a light glass card in the consumer shell
// and on a plain strip in the classic one.
Item {
    id: notice

    property string text
    property bool classic: false
    // False while the notice says only that a change is not on disk yet.
    property bool dismissible: true
    // False while it says only which shell the window opened in.
    property bool offersProtectedItems: true
    // The most lines the sentence shows at once; the rooms below count on it.
    readonly property int maximumLineCount: 6

    signal protectedItemsRequested()
    signal dismissed()

    readonly property PlatformPalette colors: PlatformPalette {}

    objectName: "settingsNotice"
    visible: text.length > 0
    implicitHeight: visible ? Math.max(52, row.implicitHeight + 16) : 0

    LuminousGlass {
        anchors.fill: parent
        visible: !notice.classic
        prominence: GlassProminence.light
        cornerRadius: 16
    }

    Rectangle {
        anchors.fill: parent
        visible: notice.classic
        radius: 8
        color: notice.colors.barColor
        border.width: 1
        border.color: notice.colors.stripe
    }

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 14
        anchors.rightMargin: notice.classic ? 8 : 10
        spacing: 12

        LuminousStateDisc {
            stateKind: LuminousStateKind.attention
            size: 22
        }

        // The sentence in at most six lines, never cut: a list of the protected items it
        // names is shortened to fit ("… and 4 more"), so that its end, which says what
        // lifts the hold on removals, shows; what does not fit even so scrolls.
        Flickable {
            id: sentenceArea
            objectName: "settingsNoticeScroller"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(sentence.implicitHeight,
                                             sentence.lineCount > 0
                                             ? sentence.implicitHeight / sentence.lineCount * notice.maximumLineCount
                                             : 0)
            contentWidth: width
            contentHeight: sentence.implicitHeight
            interactive: contentHeight > height + 0.5
            clip: interactive
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: LuminousScrollBar {
                thumbColor: notice.classic ? notice.colors.secondary : Qt.rgba(1, 1, 1, 0.45)
            }

            Text {
                id: sentence
                objectName: "settingsNoticeText"
                // Room for the scroll bar at the trailing edge, whether or not it shows.
                width: Math.max(0, sentenceArea.width - 10)
                text: SettingsNoticeFit.fitted(notice.text, font, width, notice.maximumLineCount)
                textFormat: Text.PlainText
                font: LuminousFonts.font(12, Font.Normal)
                color: notice.classic ? notice.colors.foreground : Qt.rgba(1, 1, 1, 0.9)
                wrapMode: Text.Wrap
                Accessible.name: notice.text
            }
        }

        Loader {
            sourceComponent: notice.classic ? plainActions : glassActions
        }
    }

    Component {
        id: glassActions

        RowLayout {
            spacing: 4
            LuminousGlassButton {
                objectName: "settingsNoticeProtectedItems"
                visible: notice.offersProtectedItems
                compact: true
                text: qsTr("Protected Items…")
                onClicked: notice.protectedItemsRequested()
            }
            LuminousGlassButton {
                objectName: "settingsNoticeDismiss"
                visible: notice.dismissible
                compact: true
                text: qsTr("Dismiss")
                onClicked: notice.dismissed()
            }
        }
    }

    Component {
        id: plainActions

        RowLayout {
            spacing: 0
            Button {
                objectName: "settingsNoticeProtectedItems"
                visible: notice.offersProtectedItems
                flat: true
                text: qsTr("Protected Items…")
                palette.buttonText: notice.colors.purple
                onClicked: notice.protectedItemsRequested()
            }
            Button {
                objectName: "settingsNoticeDismiss"
                visible: notice.dismissible
                flat: true
                text: qsTr("Dismiss")
                palette.buttonText: notice.colors.purple
                onClicked: notice.dismissed()
            }
        }
    }
}
