import QtQuick
import QtQuick.Window
import Brimvel

// The root of the main window: the consumer shell (rail and rooms on the family
// backdrop) or, with "brimvel.powerUser", the classic shell (sidebar and rooms), and the
// Full Disk Access onboarding over both until access is granted or the user chooses
// limited mode. A settings file that could not be read is said above the rooms of
// either shell until the user dismisses it.
Item {
    id: root

    // The window's ContentViewModel.
    required property var model
    // Shows the onboarding guide's last frame at once (for still pictures).
    property bool onboardingSettled: false
    // Asks for the Settings window, or for its Protected Items tab.
    signal settingsRequested()
    signal protectedItemsRequested()

    readonly property bool showsOnboarding: model.showsFDAOverlay
    readonly property Item detail: shellLoader.item ? shellLoader.item.detail : null

    objectName: "contentView"
    implicitWidth: 1100
    implicitHeight: 700

    Component.onCompleted: model.appear()

    // What the settings notice says, held while a pointer is pressed in the window: a
    // notice that comes, goes or changes then waits for the release, so the rooms below it
    // never move between a press and its release (the click lands on the row it was aimed
    // at, not on the one the notice pushed under the pointer).
    LuminousPointerHeld {
        id: pressWatch
        window: root.Window.window
    }
    QtObject {
        id: notice
        property string text
        property bool dismissible
        property bool offersProtectedItems
    }
    Binding {
        target: notice; property: "text"; value: root.model.settingsNotice
        when: !pressWatch.held
        restoreMode: Binding.RestoreNone
    }
    Binding {
        target: notice; property: "dismissible"; value: root.model.settingsNoticeDismissible
        when: !pressWatch.held
        restoreMode: Binding.RestoreNone
    }
    Binding {
        target: notice; property: "offersProtectedItems"; value: root.model.settingsNoticeOffersProtectedItems
        when: !pressWatch.held
        restoreMode: Binding.RestoreNone
    }

    Item {
        id: shellArea
        objectName: "shellArea"
        anchors.fill: parent
        // The rooms' animations rest while the onboarding covers them, and the opaque
        // onboarding (a backdrop of its own over the whole window) leaves nothing of them
        // to draw.
        Luminous.paused: root.showsOnboarding
        visible: !root.showsOnboarding


        Loader {
            id: shellLoader
            anchors.fill: parent
            sourceComponent: root.model.classicShell ? classicShell : consumerShell
        }
    }

    Component {
        id: consumerShell

        ConsumerChrome {
            objectName: "consumerShell"
            property alias detail: consumerDetail
            family: root.model.family

            ConsumerRail {
                id: rail
                objectName: "consumerRail"
                height: parent.height
                selection: root.model.selectedRoom
                rooms: root.model.railRooms
                activity: root.model.railActivity
                onSelected: room => root.model.selectedRoom = room
                onSettingsRequested: root.settingsRequested()
            }

            SettingsNotice {
                id: consumerNotice
                x: rail.width + 16
                y: 12
                width: parent.width - rail.width - 32
                height: implicitHeight
                text: notice.text
                dismissible: notice.dismissible
                offersProtectedItems: notice.offersProtectedItems
                onProtectedItemsRequested: root.protectedItemsRequested()
                onDismissed: root.model.dismissSettingsNotice()
            }

            Loader {
                id: consumerDetail
                objectName: "consumerDetail"
                x: rail.width
                y: consumerNotice.visible ? consumerNotice.y + consumerNotice.height : 0
                width: parent.width - rail.width
                height: parent.height - y
                active: !root.showsOnboarding
                sourceComponent: RoomDetail { content: root.model }
            }
        }
    }

    Component {
        id: classicShell

        Item {
            objectName: "classicShell"
            property alias detail: classicDetail

            Rectangle {
                anchors.fill: parent
                color: LuminousAccessibility.darkMode ? Qt.rgba(0.118, 0.118, 0.125, 1) : Qt.rgba(0.965, 0.965, 0.97, 1)
            }

            SidebarView {
                id: sidebar
                objectName: "classicSidebar"
                height: parent.height
                selection: root.model.sidebarSelection
                rooms: root.model.sidebarRooms
                busyRooms: root.model.busyRooms
                onSelected: room => root.model.selectedRoom = room
                onSettingsRequested: root.settingsRequested()
            }

            Rectangle {
                id: divider
                x: sidebar.width
                width: 1
                height: parent.height
                color: LuminousAccessibility.darkMode ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.1)
            }

            SettingsNotice {
                id: classicNotice
                classic: true
                x: sidebar.width + 13
                y: 12
                width: parent.width - x - 12
                height: implicitHeight
                text: notice.text
                dismissible: notice.dismissible
                offersProtectedItems: notice.offersProtectedItems
                onProtectedItemsRequested: root.protectedItemsRequested()
                onDismissed: root.model.dismissSettingsNotice()
            }

            Loader {
                id: classicDetail
                objectName: "classicDetail"
                x: sidebar.width + 1
                y: classicNotice.visible ? classicNotice.y + classicNotice.height : 0
                width: parent.width - x
                height: parent.height - y
                active: !root.showsOnboarding
                sourceComponent: RoomDetail { content: root.model }
            }
        }
    }

    Loader {
        objectName: "onboardingOverlay"
        anchors.fill: parent
        active: root.showsOnboarding
        sourceComponent: FDAOnboardingView {
            checker: root.model.fdaChecker
            settled: root.onboardingSettled
            onShown: root.model.onboardingShown()
            onDismiss: root.model.skipToLimitedMode()
        }
    }
}
