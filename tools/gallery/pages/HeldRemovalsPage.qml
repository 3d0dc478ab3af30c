import QtQuick
import Brimvel
import BrimvelGallery

// Removals asked while they are held (the settings file could not be read and its notice
// stands): each room at the size it has in the smallest window (980 × 640, the notice above
// it) and in a 1440 × 900 one, the hold said once where it is seen and never as a result;
// the confirmation that says so, and what lifts the hold in each state of the notice, and
// offers the protected items, on glass and on the plain rooms' background; and both shells
// with the notice, at both window sizes, also with a change that waits to be saved.
Column {
    id: page

    width: 1440
    spacing: 0

    Repeater {
        model: [
            { room: "clutter", width: 760, height: 530, caption: "Clutter, 980 × 640" },
            { room: "clutter", width: 1220, height: 790, caption: "Clutter, 1440 × 900" },
            { room: "home", width: 760, height: 530, caption: "Clean (consumer shell), 980 × 640" },
            { room: "home", width: 1220, height: 790, caption: "Clean (consumer shell), 1440 × 900" },
            { room: "clean", width: 780, height: 530, caption: "Clean (classic shell), 980 × 640" },
            { room: "clean", width: 1240, height: 790, caption: "Clean (classic shell), 1440 × 900" },
            { room: "installers", width: 780, height: 530, caption: "Installers, 980 × 640" },
            { room: "purge", width: 780, height: 530, caption: "Purge, 980 × 640" },
            { room: "purge", width: 1240, height: 790, caption: "Purge, 1440 × 900" },
        ]

        Item {
            id: frame
            required property var modelData
            readonly property bool plain: modelData.room === "clean" || modelData.room === "installers"
                                          || modelData.room === "purge"
            width: modelData.width
            height: modelData.height
            clip: true
            Luminous.family: LuminousFamily.cleanup

            LuminousScene { anchors.fill: parent; visible: !frame.plain; fixedPhase: 0.3 }
            Rectangle { anchors.fill: parent; visible: frame.plain; color: Qt.rgba(0.118, 0.118, 0.125, 1) }

            PurgeRoomFixture { id: purge; variant: "held" }

            Loader {
                anchors.fill: parent
                sourceComponent: frame.modelData.room === "clutter" ? clutter
                               : frame.modelData.room === "home" ? home
                               : frame.modelData.room === "clean" ? clean
                               : frame.modelData.room === "installers" ? installers : purgeRoom
            }
            Component { id: clutter; ClutterView { model: ClutterGalleryFixture.held } }
            Component { id: home; HomeView { model: CleaningGalleryFixture.homeHeld } }
            Component { id: clean; CleanView { model: CleaningGalleryFixture.cleanHeld } }
            Component { id: installers; InstallerView { model: CleaningGalleryFixture.installersHeld } }
            Component {
                id: purgeRoom
                Loader {
                    active: purge.viewModel !== null
                    sourceComponent: PurgeView { viewModel: purge.viewModel }
                }
            }

            GalleryCaption { x: 8; y: 4; text: frame.modelData.caption }
        }
    }

    // The confirmation in each state the notice can be in: settings not read yet (the
    // hold lifts by itself), a file set aside (Dismiss lifts it), and a file set aside
    // with a change not saved yet (no Dismiss until it is).
    Row {
        Repeater {
            model: [
                { state: 0, plain: false, caption: "Confirmation while the settings are not read yet" },
                { state: 1, plain: false, caption: "Confirmation while a set-aside file's notice stands" },
                { state: 2, plain: true, caption: "Confirmation while a change waits to be saved" },
            ]
            Item {
                id: sheetFrame
                required property var modelData
                width: 480; height: 360
                Luminous.family: modelData.plain ? LuminousFamily.speed : LuminousFamily.cleanup
                LuminousScene { anchors.fill: parent; visible: !sheetFrame.modelData.plain; fixedPhase: 0.2 }
                Rectangle {
                    anchors.fill: parent
                    visible: sheetFrame.modelData.plain
                    color: Qt.rgba(0.965, 0.965, 0.97, 1)
                }
                Rectangle { anchors.fill: parent; visible: sheetFrame.modelData.plain; color: Qt.rgba(0, 0, 0, 0.4) }
                LuminousConfirmation {
                    parent: sheetFrame; anchors.centerIn: sheetFrame; modal: false; dim: false
                    title: sheetFrame.modelData.plain ? "Confirm Purge" : "Move 6 items (11.1 MB) to Trash?"
                    confirmLabel: sheetFrame.modelData.plain ? "Purge" : "Yes"
                    holdSentence: ShellFixtures.holdSentences[sheetFrame.modelData.state]
                    Component.onCompleted: open()
                }
                GalleryCaption { x: 8; y: 4; text: sheetFrame.modelData.caption }
            }
        }
    }

    ContentView {
        width: 980
        height: 640
        model: ShellFixtures.windowOverUnreadableSettings(false, "home")
    }
    ContentView {
        width: 980
        height: 640
        model: ShellFixtures.windowOverUnreadableSettings(true, "clean")
    }
    ContentView {
        width: 980
        height: 640
        model: ShellFixtures.windowOverUnreadableSettings(false, "clutter")
    }
    ContentView {
        width: 1440
        height: 900
        model: ShellFixtures.windowOverUnreadableSettings(false, "clutter")
    }
    ContentView {
        width: 980
        height: 640
        model: ShellFixtures.windowWithUnsavedChange(false, "uninstall")
    }
    ContentView {
        width: 980
        height: 640
        model: ShellFixtures.windowWithUnsavedChange(true, "uninstall")
    }
}
