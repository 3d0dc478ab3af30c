#include "clutter/ClutterWindowRoom.h"

#include "cleaning/HomeViewModel.h"
#include "shared/ActivityStore.h"

namespace {

std::unique_ptr<ClutterViewModel> makeModel(HomeRoomModel& home)
{
    if (auto* homeModel = qobject_cast<HomeViewModel*>(home.viewModel()))
        return std::make_unique<ClutterViewModel>(ActivityStore::shared(), *homeModel);
    ClutterCore::Deps deps;
    deps.activity = &ActivityStore::shared().log();
    return std::make_unique<ClutterViewModel>(std::move(deps));
}

} // namespace

ClutterWindowRoom::ClutterWindowRoom(HomeRoomModel& home, QObject* parent)
    : ClutterWindowRoom(makeModel(home), parent)
{
}

ClutterWindowRoom::ClutterWindowRoom(std::unique_ptr<ClutterViewModel> viewModel, QObject* parent)
    : WindowRoomModel(parent), m_viewModel(std::move(viewModel))
{
}
