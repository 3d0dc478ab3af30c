pragma Singleton
import QtQml

// The light text tints (a value of -1 stands for none where a tint is optional).
// The same cases, in the same order, as the C++ enumeration LuminousTextTint.
QtObject {
    readonly property int mint: 0
    readonly property int amber: 1
    readonly property int coral: 2
    readonly property int link: 3
}
