pragma Singleton
import QtQml

// How strongly a glass surface is tinted.
// The same cases, in the same order, as the C++ enumeration GlassProminence.
QtObject {
    readonly property int standard: 0
    readonly property int quiet: 1
    readonly property int light: 2
}
