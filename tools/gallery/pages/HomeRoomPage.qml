import QtQuick
import Brimvel
import BrimvelGallery

// The Home room over a fixture home with junk in every category: as the scan left it,
// with the review list open and two items ticked, after a removal, and the disk ring's
// looks; and at its size in the smallest window (980 × 640), after a removal with "Empty
// Trash after cleaning" on beside the Trash's earlier items, and after Worth a look took
// the Trash's entries and an installer, without and with "Empty Trash after cleaning", after
// a removal that could not move one folder of a category it offers whole, and over a Trash
// that cannot be read with "Empty Trash after cleaning" on.
Column {
    id: page

    width: 1100
    spacing: 0

    Item {
        width: 1100
        height: 700
        Luminous.family: LuminousFamily.cleanup

        LuminousScene { anchors.fill: parent; fixedPhase: 0.2 }

        HomeView {
            anchors.fill: parent
            model: CleaningGalleryFixture.home
        }
    }

    Item {
        width: 1100
        height: 760
        Luminous.family: LuminousFamily.cleanup

        LuminousScene { anchors.fill: parent; fixedPhase: 0.5 }

        HomeView {
            id: reviewing
            anchors.fill: parent
            model: CleaningGalleryFixture.home
            reviewExpanded: true
            Component.onCompleted: {
                model.reviewModel.setSelected(0, true);
                model.reviewModel.setSelected(2, true);
            }
        }
    }

    Item {
        width: 900
        height: 620
        Luminous.family: LuminousFamily.cleanup

        LuminousScene { anchors.fill: parent; fixedPhase: 0.8 }

        HomeView {
            anchors.fill: parent
            model: CleaningGalleryFixture.homeAfterCleaning
        }
    }

    Repeater {
        model: [
            { model: "homeEmptiedAfterCleaning", caption: "Emptying after cleaning, earlier items in the Trash, 980 × 640" },
            { model: "homeAfterDeletingAndMoving", caption: "The Trash and an installer from Worth a look, 980 × 640" },
            { model: "homeAfterCleaningInPart",
              caption: "After a removal that could not move one folder of the logs, 980 × 640" },
            { model: "homeEmptiedWithTheTrash",
              caption: "The Trash and an installer from Worth a look, emptying after cleaning, 980 × 640" },
            { model: "homeTrashUnread",
              caption: "A Trash that cannot be read, emptying after cleaning, 980 × 640" },
            { model: "homeTrashUnread", width: 1220, height: 790, reviewTicked: true,
              caption: "A Trash that cannot be read, emptying after cleaning, Worth a look ticked, 1440 × 900" },
        ]

        Item {
            id: small
            required property var modelData
            width: modelData.width || 760
            height: modelData.height || 530
            Luminous.family: LuminousFamily.cleanup

            LuminousScene { anchors.fill: parent; fixedPhase: 0.8 }

            HomeView {
                anchors.fill: parent
                model: CleaningGalleryFixture[small.modelData.model]
                reviewExpanded: small.modelData.reviewTicked || false
                Component.onCompleted: {
                    if (small.modelData.reviewTicked && model.reviewModel.count > 0)
                        model.reviewModel.setSelected(0, true);
                }
            }

            GalleryCaption { x: 8; y: 4; text: small.modelData.caption }
        }
    }

    Rectangle {
        width: 1100
        height: 300
        color: LuminousStyle.deepColor(LuminousFamily.cleanup)
        Luminous.family: LuminousFamily.cleanup

        Row {
            anchors.centerIn: parent
            spacing: 40

            DiskRingView {
                size: 200
                usedFraction: 0.73
                centerLabel: "4.28 GB"
                caption: qsTr("safe to clean")
            }
            DiskRingView {
                size: 200
                isScanning: true
                scanProgress: 0.45
                centerLabel: "1.2 GB"
                caption: qsTr("Caches")
            }
            DiskRingView {
                size: 200
                isScanning: true
                scanProgress: 0
                centerLabel: "\u2026"
                caption: qsTr("Scanning")
            }
            DiskRingView {
                size: 200
                usedFraction: 0
                centerLabel: "Zero KB"
                caption: qsTr("safe to clean")
            }
        }
    }
}
