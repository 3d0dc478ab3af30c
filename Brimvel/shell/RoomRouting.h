#pragma once

#include "design/LuminousEnums.h"
#include "shared/BrimvelModule.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Which room view each room of BrimvelModule shows in each window shell, and where its
// view model comes from. The QML table RoomRoutes.qml holds one component per view
// named here.
//
// Rooms whose routes share a row share one room view: moving between them keeps the
// view and its room-long model; moving to another row replaces both.
namespace RoomRouting {

// The view models a main window builds once and keeps for its life.
enum class WindowModel { home, optimize, startup, clutter, protection, smartCare, activityStore, clean };

struct RoomRoute {
    QString view;  // the room view's key in RoomRoutes.qml: "home", "dashboard", …
    QString row;   // rooms with the same row share one room view
    // The window-long model the view is given; absent when the view makes its own
    // room-long model (or needs none).
    std::optional<WindowModel> windowModel;
    // Classic shell only: the room is drawn inside the backdrop chrome.
    bool inChrome = false;

    bool operator==(const RoomRoute&) const = default;
};

// The room view of `module` in the consumer shell (classic false) or the classic shell.
RoomRoute route(BrimvelModule module, bool classic);

// The classic sidebar's room that shows the same view as `module` in the classic shell
// (Home for the rooms the Dashboard stands for); none for a room of no sidebar button
// (Protection).
std::optional<BrimvelModule> sidebarRoom(BrimvelModule module);

// The five classic rooms drawn inside the backdrop chrome: protection, analyze,
// uninstall, optimize, status.
const QSet<BrimvelModule>& powerUserLuminousModules();

// The colour family each room wears, in both shells.
LuminousFamily roomFamily(BrimvelModule module);

// The room a window opens on: Home in the classic shell, Smart Care in the consumer shell.
BrimvelModule initialRoom(bool classic);

} // namespace RoomRouting
