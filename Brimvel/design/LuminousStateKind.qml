pragma Singleton
import QtQml

// The states of badges, state discs, notes and readings.
// The same cases, in the same order, as the C++ enumeration LuminousStateKind.
QtObject {
    readonly property int good: 0
    readonly property int attention: 1
    readonly property int danger: 2
}
