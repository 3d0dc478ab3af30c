import QtQuick
import Brimvel
import BrimvelGallery

// Removals asked while they are held (the settings file could not be read and its notice
// stands): each room at the size it has in the smallest window (980 × 640, the notice above
// it) and in a 1440 × 900 one, the hold said once where it is seen and never as a result;
// the confirmation that says so and offers the protected items, on glass and on the plain
// rooms' background; and both shells with the notice, at both window sizes.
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

    Row {
        Item {
            id: glassSheet
            width: 720; height: 360
            Luminous.family: LuminousFamily.cleanup
            LuminousScene { anchors.fill: parent; fixedPhase: 0.2 }
            LuminousConfirmation {
                parent: glassSheet; anchors.centerIn: glassSheet; modal: false; dim: false
                title: "Move 6 items (11.1 MB) to Trash?"
                confirmLabel: "Yes"
                held: true
                Component.onCompleted: open()
            }
            GalleryCaption { x: 8; y: 4; text: "Confirmation while removals are held" }
        }
        Item {
            id: plainSheet
            width: 720; height: 360
            Luminous.family: LuminousFamily.speed
            Rectangle { anchors.fill: parent; color: Qt.rgba(0.965, 0.965, 0.97, 1) }
            Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.4) }
            LuminousConfirmation {
                parent: plainSheet; anchors.centerIn: plainSheet; modal: false; dim: false
                title: "Confirm Purge"
                confirmLabel: "Purge"
                held: true
                Component.onCompleted: open()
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
        width: 1440
        height: 900
        model: ShellFixtures.windowOverUnreadableSettings(false, "clutter")
    }
}
