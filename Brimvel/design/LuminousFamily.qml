pragma Singleton
import QtQml

// The colour families of the rooms, as LuminousFamily.cleanup and so on.
// The same cases, in the same order, as the C++ enumeration LuminousFamily.
QtObject {
    readonly property int smartCare: 0
    readonly property int cleanup: 1
    readonly property int protection: 2
    readonly property int speed: 3
    readonly property int apps: 4
    readonly property int status: 5
}
