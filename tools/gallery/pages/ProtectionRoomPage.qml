import QtQuick
import Brimvel
import BrimvelGallery

// The Protection room over fixed findings of every kind: the whole room laid out (every
// card, the trusted and dismissed lists open), the same with failures and busy rows,
// nothing found, the first scan, the fixture home at the size the smallest window leaves it
// below the settings notice, and the remove sheets (also "This item can't be removed
// here") and the what-to-do sheet.
Column {
    id: page

    width: 1100
    spacing: 0

    Repeater {
        model: [
            { variant: "home", height: 2050, caption: "The fixture home, scanned" },
            { variant: "findings", height: 3000, caption: "Findings of every kind" },
            { variant: "errors", height: 1500, caption: "Failures, busy rows, a stop under way" },
            { variant: "clear", height: 680, caption: "Nothing found" },
            { variant: "firstScan", height: 460, caption: "First scan" },
            { variant: "home", width: 760, height: 500, scrolls: true,
              caption: "The fixture home in the smallest window (980 × 640), below the settings notice" },
        ]

        Item {
            id: frame
            required property var modelData
            width: modelData.width ?? page.width
            height: modelData.height
            clip: true
            Luminous.family: LuminousFamily.protection

            ProtectionRoomFixture {
                id: fixture
                variant: frame.modelData.variant
            }

            LuminousScene { anchors.fill: parent; fixedPhase: 0.3 }

            Loader {
                anchors.fill: parent
                active: fixture.viewModel !== null
                sourceComponent: ProtectionView {
                    id: view
                    model: fixture.viewModel
                    scrolls: frame.modelData.scrolls ?? false
                    Component.onCompleted: {
                        // Open the folding lists so that their rows show.
                        for (const name of ["trustedList", "dismissedList"]) {
                            const list = view.findRow(view, name)
                            if (list)
                                list.expanded = true
                        }
                    }
                }
            }

            GalleryCaption { x: 8; y: 4; text: frame.modelData.caption }
        }
    }

    Row {
        Repeater {
            model: [ { variant: "sheet" }, { variant: "sheetCron" }, { variant: "sheetCannotRemove" } ]
            Item {
                id: sheetFrame
                required property var modelData
                width: 550; height: 420
                Luminous.family: LuminousFamily.protection
                ProtectionRoomFixture { id: sheetFixture; variant: sheetFrame.modelData.variant }
                LuminousScene { anchors.fill: parent; fixedPhase: 0.3 }
                Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.4) }
                Loader {
                    anchors.fill: parent
                    active: sheetFixture.viewModel !== null
                    sourceComponent: Item {
                        ProtectionRemoveSheet {
                            parent: sheetFrame; anchors.centerIn: sheetFrame; modal: false; dim: false
                            model: sheetFixture.viewModel
                            Component.onCompleted: open()
                        }
                    }
                }
            }
        }
    }

    Item {
        id: todoFrame
        width: 1100; height: 520
        Luminous.family: LuminousFamily.protection
        ProtectionRoomFixture { id: todoFixture; variant: "findings" }
        LuminousScene { anchors.fill: parent; fixedPhase: 0.3 }
        Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.4) }
        Loader {
            anchors.fill: parent
            active: todoFixture.viewModel !== null
            sourceComponent: Item {
                ProtectionWhatToDoSheet {
                    parent: todoFrame; anchors.centerIn: todoFrame; modal: false; dim: false
                    model: todoFixture.viewModel
                    Component.onCompleted: open()
                }
            }
        }
    }
}
