// The window-long room models of the running application.
//
// How to add a window-long room:
//   1. Give it an interface in shared/WindowRooms.h (or use WindowRoomModel when the
//      window asks nothing of it but its view model), and write an adapter in the room's
//      folder that implements it over the room's view model and returns that view model
//      from viewModel().
//   2. Add a factory for it to RoomFactories and build the adapter in production() below
//      (Smart Care gets the other rooms through SmartCareInputs; cast their viewModel()
//      to the concrete view model where it needs one).
//   3. Add the room view to shell/RoomRoutes.qml, handing it `content.<room>Room.viewModel`.
// Room-long rooms (Dashboard, Installer, Purge, Status, Uninstall, Analyze) need only step
// 3: their view makes its own view model when it is shown.

#include "shell/RoomFactories.h"

#include "care/HomeScanWatch.h"
#include "care/SmartCareWindowRoom.h"
#include "cleaning/CleanRoomAdapter.h"
#include "cleaning/HomeRoomAdapter.h"
#include "clutter/ClutterWindowRoom.h"
#include "maintenance/MaintenanceWindowRooms.h"
#include "protection/room/ProtectionWindowRoom.h"

namespace {

// The health figures the Clutter and Protection rooms read: the junk core of the window's
// Home room, when that room has its view model.
HealthFigures* healthFiguresOf(HomeRoomModel& home)
{
    auto* model = qobject_cast<HomeViewModel*>(home.viewModel());
    return model ? &model->core() : nullptr;
}

} // namespace

RoomFactories RoomFactories::production()
{
    RoomFactories factories;
    factories.home = [] {
        auto home = std::make_unique<HomeRoomAdapter>();
        // The background care check reads a running home scan rather than start its own.
        HomeScanWatch::shared().add(&home->model().core());
        return home;
    };
    factories.optimize = [] { return std::make_unique<OptimizeWindowRoom>(); };
    factories.startup = [] { return std::make_unique<StartupWindowRoom>(); };
    factories.clutter = [](HomeRoomModel& home) { return std::make_unique<ClutterWindowRoom>(healthFiguresOf(home)); };
    factories.smartCare = [](const SmartCareInputs& inputs) -> std::unique_ptr<SmartCareRoomModel> {
        // Smart Care drives the Home and Optimize view models; without them the window
        // shows its placeholder page.
        if (std::unique_ptr<SmartCareWindowRoom> room = SmartCareWindowRoom::make(inputs))
            return room;
        return std::make_unique<PlaceholderSmartCareRoom>();
    };
    factories.protection = [](HomeRoomModel& home, StartupRoomModel& startup) {
        auto protection = ProtectionWindowRoom::production(healthFiguresOf(home));
        // The window's Startup room flags the startup items its Protection room found.
        if (auto* startupModel = qobject_cast<StartupViewModel*>(startup.viewModel()))
            startupModel->setProtectionLookup(protection->protection().findingLookup());
        return protection;
    };
    factories.clean = [] { return std::make_unique<CleanRoomAdapter>(); };
    return factories;
}
