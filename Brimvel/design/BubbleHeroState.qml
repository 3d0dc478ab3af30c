pragma Singleton
import QtQml

// What the hero graphic shows.
// The same cases, in the same order, as the C++ enumeration BubbleHeroState.
QtObject {
    readonly property int ready: 0
    readonly property int scanning: 1
    readonly property int running: 2
    readonly property int done: 3
    readonly property int attention: 4
}
