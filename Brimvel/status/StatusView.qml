import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Brimvel

// The Status room: total CPU load with its history and the load of every core, memory
// use, the start-up disk, network speeds and the five busiest processes by CPU or by
// memory. The room makes its own StatusViewModel, which refreshes every 2 seconds while
// the room is shown; `fixedMetrics` shows given numbers instead (no monitoring, no
// refresh button).
Item {
    id: room

    property StatusViewModel viewModel: StatusViewModel {}
    // A map in the form of StatusViewModel.metrics, or null for the live readings.
    property var fixedMetrics: null
    property bool scrolls: true
    // 0: by CPU, 1: by memory.
    property int processSort: 0

    readonly property var metrics: fixedMetrics ? fixedMetrics : viewModel.metrics
    // Which readings could be taken; one that could not shows "Unavailable", never zeros.
    readonly property var available: metrics.available ? metrics.available
                                                       : ({ cpu: true, memory: true, disk: true, network: true, processes: true })
    // A total of 0 is no reading either.
    readonly property bool memoryRead: available.memory && metrics.memoryInfo.total > 0
    readonly property bool diskRead: available.disk && metrics.diskInfo.total > 0
    readonly property int cpuState: available.cpu ? StatusRoom.cpuState(metrics.cpuUsage) : -1
    readonly property int memoryPercent: StatusRoom.memoryUsedPercent(metrics.memoryInfo.used, metrics.memoryInfo.total)
    readonly property int memoryState: memoryRead ? StatusRoom.memoryState(memoryPercent) : -1
    readonly property int diskState: diskRead ? StatusRoom.diskState(metrics.diskInfo.free, metrics.diskInfo.total) : -1
    readonly property real diskUsed: Math.max(0, metrics.diskInfo.total - metrics.diskInfo.free)
    readonly property real diskFraction: diskRead ? Math.min(1, Math.max(0, diskUsed / metrics.diskInfo.total)) : 0
    readonly property var shownProcesses: processSort === 1 ? metrics.topProcessesByRAM : metrics.topProcessesByCPU

    objectName: "statusView"

    Component.onCompleted: if (!fixedMetrics) viewModel.startMonitoring()
    Component.onDestruction: viewModel.stopMonitoring()

    function tint(state, fallback) {
        if (state === LuminousStateKind.attention)
            return LuminousStyle.textTint(LuminousTextTint.amber)
        if (state === LuminousStateKind.danger)
            return LuminousStyle.textTint(LuminousTextTint.coral)
        return fallback
    }

    component Card: LuminousGlass {
        prominence: GlassProminence.light
        cornerRadius: 20
        padding: 20
    }
    component CardTitle: Text {
        textFormat: Text.PlainText
        font: LuminousFonts.cardTitle
        color: "white"
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    component BigValue: Text {
        property int stateKind: -1
        textFormat: Text.PlainText
        font: LuminousFonts.font(26, Font.Bold)
        color: room.tint(stateKind, "white")
        maximumLineCount: 1
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 18
        Accessible.name: text
        Accessible.description: StatusRoom.stateValue(stateKind)
    }
    // The common card header: artwork, title and value, and the state disc.
    component Header: Item {
        id: header
        property int asset
        property string title
        property int stateKind: -1
        default property alias value: valueColumn.data
        width: parent ? parent.width : 0
        implicitHeight: Math.max(48, titleColumn.implicitHeight)

        LuminousIcon { asset: header.asset; size: 48; Accessible.ignored: true }
        Column {
            id: titleColumn
            x: 62
            width: header.width - 62 - (disc.visible ? 30 : 8)
            spacing: 4
            CardTitle { text: header.title }
            Column { id: valueColumn; width: parent.width; spacing: 2 }
        }
        LuminousStateDisc {
            id: disc
            objectName: "stateDisc"
            anchors.right: parent.right
            visible: header.stateKind >= 0
            stateKind: Math.max(0, header.stateKind)
            size: 22
        }
    }

    RoomScaffold {
        anchors.fill: parent
        title: qsTr("Status")
        subtitle: qsTr("Real-time monitoring")
        family: LuminousFamily.status
        object: LuminousAsset.chip

        Flickable {
            id: scroller
            anchors.fill: parent
            contentWidth: width
            contentHeight: cards.implicitHeight
            interactive: room.scrolls
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: LuminousScrollBar { id: cardsBar; scrolls: room.scrolls }

            Column {
                id: cards
                width: scroller.width - cardsBar.reserve
                spacing: 16

                Row {
                    width: parent.width
                    spacing: 16
                    height: Math.max(cpuCard.implicitHeight, memoryCard.implicitHeight)

                    Card {
                        id: cpuCard
                        objectName: "cpuCard"
                        width: (parent.width - 16) / 2
                        height: parent.height

                        Column {
                            width: parent.width
                            spacing: 10

                            Header {
                                asset: LuminousAsset.iconCPU
                                title: qsTr("CPU")
                                stateKind: room.cpuState
                                BigValue {
                                    objectName: "cpuValue"
                                    width: parent.width
                                    stateKind: room.cpuState
                                    text: room.available.cpu ? StatusRoom.percentText(room.metrics.cpuUsage, 0)
                                                             : qsTr("Unavailable")
                                }
                            }
                            CPUGraphView {
                                width: parent.width
                                height: 48
                                data: room.metrics.cpuHistory
                                maxPoints: 60
                                Accessible.ignored: true
                            }
                            Text {
                                visible: room.metrics.perCoreCPU.length > 0
                                topPadding: 2
                                text: qsTr("Per Core")
                                textFormat: Text.PlainText
                                font: LuminousFonts.font(12, Font.Medium)
                                color: Qt.rgba(1, 1, 1, 0.85)
                            }
                            Grid {
                                id: coreGrid
                                objectName: "perCore"
                                visible: room.metrics.perCoreCPU.length > 0
                                width: parent.width
                                columns: Math.max(1, Math.min(16, room.metrics.perCoreCPU.length))
                                columnSpacing: 6
                                rowSpacing: 6
                                readonly property real cellWidth: (width - (columns - 1) * columnSpacing) / columns

                                Repeater {
                                    model: room.metrics.perCoreCPU
                                    Column {
                                        id: cell
                                        required property var modelData
                                        objectName: "coreCell"
                                        width: coreGrid.cellWidth
                                        spacing: 2
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: qsTr("Core %1").arg(modelData.core)
                                        Accessible.description: StatusRoom.percentText(modelData.usage, 0)

                                        Item {
                                            width: parent.width
                                            height: 24
                                            Rectangle {
                                                objectName: "coreBar"
                                                anchors.bottom: parent.bottom
                                                width: parent.width
                                                height: Math.max(2, Math.min(cell.modelData.usage, 100) / 100 * 24)
                                                radius: 2
                                                color: room.tint(StatusRoom.cpuState(cell.modelData.usage), StatusRoom.graphTone)
                                            }
                                        }
                                        Text {
                                            anchors.horizontalCenter: parent.horizontalCenter
                                            text: cell.modelData.core
                                            textFormat: Text.PlainText
                                            font: LuminousFonts.font(10, Font.Normal)
                                            color: Qt.rgba(1, 1, 1, 0.75)
                                        }
                                    }
                                }
                            }
                        }
                    }

                    Card {
                        id: memoryCard
                        objectName: "memoryCard"
                        width: (parent.width - 16) / 2
                        height: parent.height

                        Column {
                            width: parent.width
                            spacing: 10

                            Header {
                                asset: LuminousAsset.iconMemory
                                title: qsTr("Memory")
                                stateKind: room.memoryState
                                BigValue {
                                    objectName: "memoryValue"
                                    width: parent.width
                                    stateKind: room.memoryState
                                    text: room.memoryRead ? qsTr("Used %1 %").arg(room.memoryPercent)
                                                                : qsTr("Unavailable")
                                }
                                Text {
                                    objectName: "memoryDetail"
                                    visible: room.memoryRead
                                    width: parent.width
                                    text: qsTr("%1 of %2").arg(StatusRoom.bytes(room.metrics.memoryInfo.used))
                                                          .arg(StatusRoom.bytes(room.metrics.memoryInfo.total))
                                    textFormat: Text.PlainText
                                    font: LuminousFonts.font(12, Font.Normal)
                                    color: Qt.rgba(1, 1, 1, 0.85)
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                }
                            }
                            MemoryBarView {
                                visible: room.memoryRead
                                width: parent.width
                                memory: room.metrics.memoryInfo
                            }
                        }
                    }
                }

                Row {
                    width: parent.width
                    spacing: 16
                    height: Math.max(diskCard.implicitHeight, networkCard.implicitHeight)

                    Card {
                        id: diskCard
                        objectName: "diskCard"
                        width: (parent.width - 16) / 2
                        height: parent.height

                        Item {
                            width: parent.width
                            implicitHeight: Math.max(84, diskText.implicitHeight)

                            LuminousIcon { asset: LuminousAsset.iconDisk; size: 48; Accessible.ignored: true }
                            Column {
                                id: diskText
                                x: 68
                                width: parent.width - 68 - 84 - 8
                                spacing: 4
                                CardTitle { text: qsTr("Disk") }
                                Text {
                                    objectName: "diskFree"
                                    width: parent.width
                                    text: room.diskRead ? qsTr("%1 free").arg(StatusRoom.bytes(room.metrics.diskInfo.free))
                                                              : qsTr("Unavailable")
                                    textFormat: Text.PlainText
                                    font: LuminousFonts.font(22, Font.Bold)
                                    color: "white"
                                    maximumLineCount: 1
                                    fontSizeMode: Text.HorizontalFit
                                    minimumPixelSize: 13
                                }
                                Text {
                                    objectName: "diskTotal"
                                    visible: room.diskRead
                                    width: parent.width
                                    text: qsTr("of %1").arg(StatusRoom.bytes(room.metrics.diskInfo.total))
                                    textFormat: Text.PlainText
                                    font: LuminousFonts.font(14, Font.Normal)
                                    color: Qt.rgba(1, 1, 1, 0.85)
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                }
                                Row {
                                    visible: room.diskRead
                                    spacing: 6
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: diskLine.text
                                    Accessible.description: StatusRoom.stateValue(room.diskState)
                                    LuminousStateDisc {
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: room.diskState >= 0
                                        stateKind: Math.max(0, room.diskState)
                                        size: 18
                                    }
                                    Text {
                                        id: diskLine
                                        objectName: "diskUsed"
                                        text: StatusRoom.bytes(room.diskUsed) + qsTr(" used · ")
                                              + StatusRoom.percentText(room.metrics.diskInfo.total > 0 ? room.diskUsed / room.metrics.diskInfo.total * 100 : 0, 0)
                                        textFormat: Text.PlainText
                                        font: LuminousFonts.font(12, Font.Normal)
                                        color: room.tint(room.diskState, Qt.rgba(1, 1, 1, 0.85))
                                        Accessible.ignored: true
                                    }
                                }
                            }
                            Canvas {
                                id: ring
                                objectName: "diskRing"
                                readonly property real fraction: room.diskFraction
                                anchors.right: parent.right
                                width: 84
                                height: 84
                                renderStrategy: Canvas.Immediate
                                Accessible.ignored: true
                                onFractionChanged: requestPaint()
                                onPaint: {
                                    const ctx = getContext("2d")
                                    ctx.reset()
                                    ctx.lineWidth = 12
                                    ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.15)
                                    ctx.beginPath()
                                    ctx.arc(42, 42, 36, 0, 2 * Math.PI)
                                    ctx.stroke()
                                    if (fraction <= 0)
                                        return
                                    ctx.strokeStyle = StatusRoom.graphTone
                                    ctx.lineCap = "round"
                                    ctx.beginPath()
                                    ctx.arc(42, 42, 36, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * fraction)
                                    ctx.stroke()
                                }
                            }
                        }
                    }

                    Card {
                        id: networkCard
                        objectName: "networkCard"
                        width: (parent.width - 16) / 2
                        height: parent.height

                        Header {
                            asset: LuminousAsset.iconNetwork
                            title: qsTr("Network")
                            Row {
                                width: parent.width
                                spacing: 16
                                Repeater {
                                    model: [
                                        { title: qsTr("Download"), symbol: "arrow.down.circle.fill", value: room.metrics.networkInSpeed, name: "download" },
                                        { title: qsTr("Upload"), symbol: "arrow.up.circle.fill", value: room.metrics.networkOutSpeed, name: "upload" },
                                    ]
                                    Column {
                                        required property var modelData
                                        width: (parent.width - 16) / 2
                                        spacing: 4
                                        Row {
                                            spacing: 4
                                            LuminousSymbol {
                                                anchors.verticalCenter: parent.verticalCenter
                                                name: modelData.symbol
                                                size: 13
                                                color: Qt.rgba(1, 1, 1, 0.85)
                                            }
                                            Text {
                                                text: modelData.title
                                                textFormat: Text.PlainText
                                                font: LuminousFonts.body
                                                color: Qt.rgba(1, 1, 1, 0.85)
                                            }
                                        }
                                        Text {
                                            objectName: modelData.name + "Speed"
                                            width: parent.width
                                            text: room.available.network ? StatusRoom.speed(modelData.value)
                                                                         : qsTr("Unavailable")
                                            textFormat: Text.PlainText
                                            font: LuminousFonts.font(22, Font.Bold)
                                            color: "white"
                                            maximumLineCount: 1
                                            fontSizeMode: Text.HorizontalFit
                                            minimumPixelSize: 15
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                Card {
                    objectName: "processCard"
                    width: parent.width

                    Column {
                        width: parent.width
                        spacing: 10

                        Item {
                            width: parent.width
                            height: Math.max(picker.implicitHeight, 32)
                            CardTitle { anchors.verticalCenter: parent.verticalCenter; text: qsTr("Top Processes") }
                            Row {
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 8
                                LuminousSegmentedPicker {
                                    id: picker
                                    objectName: "processSort"
                                    anchors.verticalCenter: parent.verticalCenter
                                    title: qsTr("Sort processes")
                                    options: [0, 1]
                                    label: o => o === 1 ? qsTr("By Memory") : qsTr("By CPU")
                                    selection: room.processSort
                                    onActivated: value => room.processSort = value
                                }
                                LuminousGlassButton {
                                    objectName: "refreshProcesses"
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: !room.fixedMetrics
                                    compact: true
                                    Accessible.name: qsTr("Refresh processes")
                                    onClicked: room.viewModel.refresh()
                                    contentItem: LuminousSymbol { name: "arrow.clockwise"; size: 13; color: "white" }
                                }
                            }
                        }

                        Text {
                            objectName: "processesLoading"
                            visible: room.shownProcesses.length === 0
                            text: room.available.processes ? qsTr("Loading...") : qsTr("Unavailable")
                            textFormat: Text.PlainText
                            font: LuminousFonts.body
                            color: Qt.rgba(1, 1, 1, 0.85)
                        }

                        Column {
                            width: parent.width
                            visible: room.shownProcesses.length > 0
                            Repeater {
                                model: room.shownProcesses
                                Item {
                                    id: processRow
                                    required property var modelData
                                    objectName: "processRow"
                                    width: parent.width
                                    height: 40

                                    LuminousHairline { width: parent.width }
                                    LuminousIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        asset: LuminousAsset.iconTerminal
                                        size: 24
                                        Accessible.ignored: true
                                    }
                                    Text {
                                        objectName: "processName"
                                        anchors.verticalCenter: parent.verticalCenter
                                        x: 36
                                        width: parent.width - x - valueText.implicitWidth - 12
                                        text: processRow.modelData.name
                                        textFormat: Text.PlainText
                                        font: LuminousFonts.body
                                        color: "white"
                                        elide: Text.ElideMiddle
                                        maximumLineCount: 1
                                        LuminousHover { id: nameHover }
                                        LuminousToolTip {
                                            hover: nameHover
                                            text: processRow.modelData.name
                                            visible: nameHover.hovered && parent.truncated
                                        }
                                    }
                                    Text {
                                        id: valueText
                                        objectName: "processValue"
                                        anchors.right: parent.right
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: room.processSort === 1 ? StatusRoom.bytes(processRow.modelData.memory)
                                                                     : StatusRoom.percentText(processRow.modelData.cpu, 1)
                                        textFormat: Text.PlainText
                                        font: LuminousFonts.font(13, Font.DemiBold)
                                        color: "white"
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
