import QtQuick
import Brimvel
import BrimvelGallery

// The confirmation sheet of the removals, open over a room on its backdrop and over a
// room on the window's light background behind the modal dimming; below, the words the
// Clean rooms' models give a removal that takes the Trash: the Home room's review with
// the Trash's entry and a device backup ticked, and the classic Clean room with the Trash
// ticked beside the other categories (its entries are deleted for good, not moved); last,
// the Home room's words where "Empty Trash after cleaning" is on, so that what it moves is
// deleted for good too: the same review, and the safe pile; and Smart Care's run with that
// setting on.
Column {
    width: 1200
    Row {
        width: 1200
        height: 420
        Item {
            id: a
            width: 600; height: 420
            Luminous.family: LuminousFamily.cleanup
            LuminousScene { anchors.fill: parent; fixedPhase: 0.2 }
            LuminousConfirmation {
                parent: a; anchors.centerIn: a; modal: false; dim: false
                title: "Move 4 Safe items (82.9 MB) to Trash?"
                Component.onCompleted: open()
            }
        }
        Item {
            id: b
            width: 600; height: 420
            Luminous.family: LuminousFamily.speed
            Rectangle { anchors.fill: parent; color: Qt.rgba(0.965, 0.965, 0.97, 1) }
            // The dimming of the modal sheet, which the gallery draws itself.
            Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.4) }
            LuminousConfirmation {
                parent: b; anchors.centerIn: b; modal: false; dim: false
                title: "Confirm Purge"
                message: "This will move 3 artifacts totaling 75.5 MB to Trash."
                confirmLabel: "Purge"
                Component.onCompleted: open()
            }
        }
    }
    Row {
        width: 1200
        height: 420
        Item {
            id: c
            width: 600; height: 420
            Luminous.family: LuminousFamily.cleanup
            readonly property HomeViewModel home: CleaningGalleryFixture.home
            LuminousScene { anchors.fill: parent; fixedPhase: 0.4 }
            LuminousConfirmation {
                parent: c; anchors.centerIn: c; modal: false; dim: false
                title: c.home.confirmTitle
                message: c.home.confirmMessage
                confirmLabel: c.home.confirmLabel
                Component.onCompleted: {
                    // The device backup and the Trash's entry, as the Home room's page ticks them.
                    c.home.reviewModel.setSelected(0, true)
                    c.home.reviewModel.setSelected(2, true)
                    c.home.requestReviewTrash()
                    open()
                }
            }
        }
        Item {
            id: d
            width: 600; height: 420
            Luminous.family: LuminousFamily.cleanup
            readonly property CleanViewModel clean: CleaningGalleryFixture.clean
            Rectangle { anchors.fill: parent; color: Qt.rgba(0.965, 0.965, 0.97, 1) }
            Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.4) }
            LuminousConfirmation {
                parent: d; anchors.centerIn: d; modal: false; dim: false
                title: d.clean.confirmTitle
                message: d.clean.confirmMessage
                confirmLabel: d.clean.confirmLabel
                Component.onCompleted: {
                    for (let i = 0; i < d.clean.categoryCount; ++i) {
                        // The name role (CategoryListModel::NameRole).
                        if (d.clean.categories.data(d.clean.categories.index(i, 0), Qt.UserRole + 2) === "Trash")
                            d.clean.toggleCategory(i)
                    }
                    open()
                }
            }
        }
    }
    Row {
        width: 1200
        height: 420
        Item {
            id: e
            width: 600; height: 420
            Luminous.family: LuminousFamily.cleanup
            readonly property HomeViewModel home: CleaningGalleryFixture.homeEmptyingAfter
            LuminousScene { anchors.fill: parent; fixedPhase: 0.6 }
            LuminousConfirmation {
                parent: e; anchors.centerIn: e; modal: false; dim: false
                title: e.home.confirmTitle
                message: e.home.confirmMessage
                confirmLabel: e.home.confirmLabel
                Component.onCompleted: {
                    e.home.reviewModel.setSelected(0, true)
                    e.home.reviewModel.setSelected(2, true)
                    e.home.requestReviewTrash()
                    open()
                }
            }
        }
        Item {
            id: f
            width: 600; height: 420
            Luminous.family: LuminousFamily.cleanup
            readonly property HomeViewModel home: CleaningGalleryFixture.homeEmptyingAfterAgain
            LuminousScene { anchors.fill: parent; fixedPhase: 0.8 }
            LuminousConfirmation {
                parent: f; anchors.centerIn: f; modal: false; dim: false
                title: f.home.confirmTitle
                message: f.home.confirmMessage
                confirmLabel: f.home.confirmLabel
                Component.onCompleted: {
                    f.home.requestSafeTrash()
                    open()
                }
            }
        }
    }
    Row {
        width: 1200
        height: 420
        Item {
            id: g
            width: 600; height: 420
            Luminous.family: LuminousFamily.smartCare
            SmartCareRoomFixture { id: care; variant: "readyEmptying" }
            LuminousScene { anchors.fill: parent; family: LuminousFamily.smartCare; fixedPhase: 0.3 }
            LuminousConfirmation {
                parent: g; anchors.centerIn: g; modal: false; dim: false
                title: care.viewModel ? care.viewModel.confirmTitle : ""
                message: care.viewModel ? care.viewModel.confirmMessage : ""
                confirmLabel: "Run"
                Component.onCompleted: open()
            }
        }
    }
}
