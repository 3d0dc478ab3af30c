/*
 * Builds the room's view model over the shared activity log and the given health figures, then
 * delegates to the constructor that takes ownership of a ready model.
 */
#include "clutter/ClutterWindowRoom.h"

#include "shared/ActivityStore.h"

namespace {

std::unique_ptr<ClutterViewModel> makeModel(HealthFigures* homeFigures)
{
    ClutterCore::Deps deps;
    // Only the log's address is stored, so the log must outlive its users.
    deps.activity = &ActivityStore::shared().log();
    deps.clean = homeFigures;
    return std::make_unique<ClutterViewModel>(std::move(deps));
}

} // namespace

ClutterWindowRoom::ClutterWindowRoom(HealthFigures* homeFigures, QObject* parent)
    : ClutterWindowRoom(makeModel(homeFigures), parent)
{
}

ClutterWindowRoom::ClutterWindowRoom(std::unique_ptr<ClutterViewModel> viewModel, QObject* parent)
    : WindowRoomModel(parent), m_viewModel(std::move(viewModel))
{
}
