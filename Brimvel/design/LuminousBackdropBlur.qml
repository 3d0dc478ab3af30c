import QtQuick
import Brimvel

// The blur material of standard and quiet glass: the backdrop behind the surface,
// blurred. Drawn only where the scene graph runs on the GPU and a backdrop is known;
// under the software renderer the surface keeps its flat layers.
Item {
    id: blur

    property real cornerRadius: 20
    property bool active: false

    enabled: false
}
