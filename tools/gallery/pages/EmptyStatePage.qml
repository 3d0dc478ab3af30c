import QtQuick
import Brimvel
import BrimvelGallery

// The empty state of a room, with and without its action.
Row {
    width: 1000
    height: 420

    Item {
        width: 500
        height: 420
        Luminous.family: LuminousFamily.cleanup
        LuminousScene { anchors.fill: parent; fixedPhase: 0.2 }
        EmptyStateView {
            anchors.fill: parent
            icon: "checkmark.circle.fill"
            title: "No junk found"
            message: "Your caches and logs are already tidy. Brimvel will look again the next time you scan."
        }
    }

    Item {
        width: 500
        height: 420
        Luminous.family: LuminousFamily.speed
        LuminousScene { anchors.fill: parent; fixedPhase: 0.7 }
        EmptyStateView {
            anchors.fill: parent
            icon: "shippingbox.fill"
            title: "No build artifacts"
            message: "Nothing to purge in the folders you chose."
            actionLabel: "Choose Folder…"
            action: () => {}
        }
    }
}
