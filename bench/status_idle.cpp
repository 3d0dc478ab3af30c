// The live readings' idle cost: the three samplers at their refresh rates (the menu-bar
// panel's, the Status room's with its process lists, the Dashboard's), all at once, for
// a number of seconds; prints the process's CPU time over that span as a share of one
// core. The bar is 1 %.
//
//   build/bench/brimvel-status-idle [seconds, default 60]

#include "platform/UserDefaults.h"
#include "shared/ActivityStore.h"
#include "shared/Analytics.h"
#include "shared/AppSettings.h"
#include "platform/LoginItemControlling.h"
#include "status/DashboardViewModel.h"
#include "status/MenuBarLiveModel.h"
#include "status/StatusViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

class NoLoginItems final : public LoginItemControlling {
public:
    std::optional<QString> registerItem() override { return std::nullopt; }
    std::optional<QString> unregisterItem() override { return std::nullopt; }
    LoginItemStatus status() const override { return LoginItemStatus::notRegistered; }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;

    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    NoLoginItems loginItems;
    AppSettings settings(defaults, &loginItems);
    ActivityStore activity(dir.filePath(QStringLiteral("activity.json")));
    Analytics analytics;

    MenuBarLiveModel::Deps panelDeps;
    panelDeps.analytics = &analytics;
    panelDeps.activity = &activity;
    panelDeps.settings = &settings;
    panelDeps.defaults = &defaults;
    panelDeps.readPowerUser = [] { return false; };
    MenuBarLiveModel panel(std::move(panelDeps));
    StatusViewModel status;
    DashboardViewModel::Deps dashboardDeps;
    dashboardDeps.fullDiskAccess = [] { return false; };
    DashboardViewModel dashboard(std::move(dashboardDeps));

    // Everything the views would read on each change.
    int snapshots = 0;
    QObject::connect(&panel, &MenuBarLiveModel::snapshotChanged, [&] {
        panel.tiles();
        ++snapshots;
    });
    int statusStates = 0;
    QObject::connect(&status, &StatusViewModel::stateChanged, [&] {
        status.metrics();
        ++statusStates;
    });

    const std::clock_t cpuStart = std::clock();
    QElapsedTimer wall;
    wall.start();
    panel.setOpen(true);
    status.startMonitoring();
    dashboard.startMonitoring();
    QTimer::singleShot(seconds * 1000, &application, &QCoreApplication::quit);
    application.exec();
    const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const double elapsed = double(wall.elapsed()) / 1000.0;
    panel.setOpen(false);
    status.stopMonitoring();
    dashboard.stopMonitoring();

    const double share = cpu / elapsed * 100.0;
    std::printf("samplers: menu-bar panel, Status room (with process lists), Dashboard, every 2 s\n");
    std::printf("wall time     %.1f s\n", elapsed);
    std::printf("CPU time      %.3f s (all threads)\n", cpu);
    std::printf("share of one core  %.3f %%  (bar: under 1 %%)\n", share);
    std::printf("panel snapshots %d, Status room states %d, top processes now: %lld\n", snapshots, statusStates,
                static_cast<long long>(status.state().topProcessesByCPU.size()));
    return share < 1.0 ? 0 : 1;
}
