#include "care/SmartCareWindowRoom.h"

#include "cleaning/HomeViewModel.h"
#include "clutter/ClutterViewModel.h"
#include "maintenance/OptimizeViewModel.h"
#include "maintenance/StartupViewModel.h"
#include "protection/room/ProtectionViewModel.h"
#include "shared/AppSettings.h"
#include "shared/FDAChecker.h"
#include "shared/WindowRooms.h"

#include <QPointer>

SmartCareWindowRoom::SmartCareWindowRoom(std::unique_ptr<SmartCareViewModel> viewModel, QObject* parent)
    : SmartCareRoomModel(parent), m_viewModel(std::move(viewModel))
{
}

std::unique_ptr<SmartCareWindowRoom> SmartCareWindowRoom::make(const SmartCareInputs& inputs)
{
    auto* home = qobject_cast<HomeViewModel*>(inputs.home.viewModel());
    auto* optimize = qobject_cast<OptimizeViewModel*>(inputs.optimize.viewModel());
    if (!home || !optimize)
        return nullptr;

    SmartCareCore::Deps deps;
    FDAChecker* checker = &FDAChecker::shared();
    deps.isFDAGranted = [checker] { return checker->isGranted(); };
    AppSettings* settings = &AppSettings::shared();
    deps.emptiesTrash = [settings] { return settings->emptyTrashAfterClean(); };
    QPointer<StartupViewModel> startup = qobject_cast<StartupViewModel*>(inputs.startup.viewModel());
    if (startup) {
        deps.brokenStartupCount = [startup] { return startup ? startup->core().brokenActionableCount() : 0; };
        deps.brokenStartupOfInstalledApps = [startup] {
            return startup ? startup->core().brokenOfInstalledAppsCount() : 0;
        };
    }
    QPointer<ClutterViewModel> clutter = qobject_cast<ClutterViewModel*>(inputs.clutter.viewModel());
    if (clutter)
        deps.clutterSummary = [clutter] { return clutter ? clutter->core().summary() : std::nullopt; };
    QPointer<ProtectionViewModel> protection = qobject_cast<ProtectionViewModel*>(inputs.protection.viewModel());
    if (protection)
        deps.dangerousProtectionCount = [protection] { return protection ? protection->core().dangerousCount() : 0; };

    auto model = std::make_unique<SmartCareViewModel>(*home, *optimize, inputs.activity, std::move(deps));
    SmartCareViewModel* target = model.get();
    QObject::connect(checker, &FDAChecker::isGrantedChanged, target, &SmartCareViewModel::refresh);
    QObject::connect(settings, &AppSettings::emptyTrashAfterCleanChanged, target, &SmartCareViewModel::refresh);
    if (startup)
        QObject::connect(startup, &StartupViewModel::stateChanged, target, &SmartCareViewModel::refresh);
    if (clutter)
        QObject::connect(clutter, &ClutterViewModel::stateChanged, target, &SmartCareViewModel::refresh);
    // The count also moves with the watch's live findings, which the lists signal carries.
    if (protection)
        QObject::connect(protection, &ProtectionViewModel::listsChanged, target, &SmartCareViewModel::refresh);
    return std::make_unique<SmartCareWindowRoom>(std::move(model));
}
