import QtQuick
import QtQuick.Layouts
import Brimvel

// Over a plain room's first frames, the pieces it shows only later are drawn once as they
// will show (the scanning header and panel with their spinners, striped rows in a list's
// clip, the bottom bar busy with its removal), so that the first scan, its results and the
// removal find their drawing ready (see LuminousWarmUp). They lie left of the window:
// nobody sees them, and software OpenGL compiles what it is asked to draw wherever it
// lands. Each plain room holds one.
LuminousWarmUp {
    parentItem: Window.contentItem

    pieces: Component {
        ColumnLayout {
            objectName: "plainWarmUp"
            // Left of the window.
            x: -width - 1
            width: 480
            height: 480
            spacing: 0
            enabled: false
            Accessible.ignored: true

            PlatformRoomHeader {
                title: "Clean"
                subtitle: "Scanning"
                scanning: true
                scanEnabled: false
            }
            PlatformStatePanel {
                spinning: true
                title: "Scanning..."
            }
            PlatformList {
                id: list
                model: 2
                delegate: PlatformCheckRow {
                    required property int index
                    width: list.rowWidth
                    title: "Caches"
                    kindSymbol: "folder"
                    sizeLabel: "1 MB"
                    striped: index % 2 === 1
                }
            }
            PlatformBottomBar {
                selectedText: "1 MB"
                buttonText: "Clean"
                busyText: "Cleaning..."
                busy: true
                buttonEnabled: false
            }
        }
    }
}
