pragma Singleton
import QtQml

// The 34 images of the artwork (LuminousStyle.assetName gives their names).
// The same cases, in the same order, as the C++ enumeration LuminousAsset.
QtObject {
    readonly property int heroBubble: 0
    readonly property int diskDrive: 1
    readonly property int documents: 2
    readonly property int donut: 3
    readonly property int appStack: 4
    readonly property int power: 5
    readonly property int gauge: 6
    readonly property int shield: 7
    readonly property int chip: 8
    readonly property int calendar: 9
    readonly property int iconDisk: 10
    readonly property int iconMemory: 11
    readonly property int iconBatteryFull: 12
    readonly property int iconBatteryMid: 13
    readonly property int iconBatteryLow: 14
    readonly property int iconCPU: 15
    readonly property int iconNetwork: 16
    readonly property int iconShield: 17
    readonly property int iconShieldAlert: 18
    readonly property int iconBroom: 19
    readonly property int iconBulb: 20
    readonly property int iconCache: 21
    readonly property int iconLog: 22
    readonly property int iconHammer: 23
    readonly property int iconArchive: 24
    readonly property int iconTrash: 25
    readonly property int iconMail: 26
    readonly property int iconGlobe: 27
    readonly property int iconPhone: 28
    readonly property int iconMedia: 29
    readonly property int iconTerminal: 30
    readonly property int iconStartup: 31
    readonly property int iconMalware: 32
    readonly property int iconMagnifier: 33
}
