import QtQuick
import Brimvel
import BrimvelGallery

// The hero graphic in its five states with their captions, on the Smart Care backdrop.
Item {
    id: page

    implicitWidth: 5 * 260 + 80
    implicitHeight: 560
    Luminous.family: LuminousFamily.smartCare

    LuminousScene { anchors.fill: parent; fixedPhase: 0.35 }

    Row {
        x: 40
        y: 40
        spacing: 0

        Repeater {
            model: [
                { state: BubbleHeroState.ready, status: "Ready", detail: "" },
                { state: BubbleHeroState.scanning, status: "Scanning…", detail: "Looking through ~/Library/Caches/com.apple.Safari" },
                { state: BubbleHeroState.running, status: "Cleaning up", detail: "2 of 3 tasks" },
                { state: BubbleHeroState.done, status: "All done", detail: "Freed 4.2 GB" },
                { state: BubbleHeroState.attention, status: "Needs a look", detail: "3 items to review" },
            ]

            Column {
                required property var modelData
                width: 260
                spacing: 22

                BubbleHero {
                    anchors.horizontalCenter: parent.horizontalCenter
                    heroState: modelData.state
                    size: 220
                }

                HeroCaption {
                    width: 250
                    anchors.horizontalCenter: parent.horizontalCenter
                    status: modelData.status
                    detail: modelData.detail
                    statusFont: LuminousFonts.font(28, Font.Bold)
                }
            }
        }
    }

    BubbleHero {
        x: page.implicitWidth - 40 - 96
        y: page.implicitHeight - 40 - 96
        size: 96
        heroState: BubbleHeroState.running
        Luminous.family: LuminousFamily.apps
    }
    GalleryCaption {
        x: page.implicitWidth - 40 - 96 - width - 12
        y: page.implicitHeight - 40 - 56
        text: "running, apps family, 96 pt"
    }
}
