import QtQuick
import QtQuick.Layouts
import Brimvel

// The page shown in place of a room view whose window-long model has no view model
// (the running application builds every room's; Smart Care has none when the Home or
// Optimize room has none): the room's own title and artwork in the common room layout,
// and one line saying the room is not available. In the classic shell's rooms drawn
// without a backdrop it takes the plain empty-state form, which follows the light or
// dark appearance.
Item {
    id: placeholder

    property string title
    property int family: LuminousFamily.smartCare
    // A LuminousAsset for the room's artwork, or -1.
    property int object: -1
    // The room's symbol, for the plain form.
    property string symbol: "sparkles"
    // Drawn on the family's backdrop (true) or on the window's own background.
    property bool onBackdrop: true

    readonly property string message: qsTr("This room is not available in this version of Brimvel yet.")

    objectName: "placeholderRoom"

    RoomScaffold {
        anchors.fill: parent
        visible: placeholder.onBackdrop
        title: placeholder.title
        subtitle: qsTr("Coming in a later version")
        family: placeholder.family
        object: placeholder.object

        LuminousGlass {
            width: Math.min(parent.width, 560)
            prominence: GlassProminence.light
            cornerRadius: 20
            padding: 20

            LuminousNote {
                objectName: "placeholderMessage"
                width: parent.width
                stateKind: LuminousStateKind.attention
                text: placeholder.message
            }
        }
    }

    EmptyStateView {
        anchors.fill: parent
        anchors.margins: 40
        visible: !placeholder.onBackdrop
        icon: placeholder.symbol
        title: placeholder.title
        message: placeholder.message
    }
}
