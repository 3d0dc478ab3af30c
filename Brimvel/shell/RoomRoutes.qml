import QtQuick
import Brimvel

// Which view each room shows: one component per room view named by RoomRouting
// ("smartCare", "home", "dashboard", …). The window's detail area loads the component
// of the selected room's view and builds it again when the room's row changes.
//
// A room with a window-long model (smartCare, activity, home, protection, optimize,
// startup, clutter, and the classic clean) is handed `routes.content.<room>Room.viewModel`
// (the factory in RoomFactories.cpp builds that model), and shows its placeholder page
// instead when the model has no view model; a room-long view (uninstall, analyze, status,
// dashboard, purge, installer) makes its own model inside the component, which lives as
// long as the view. For example:
//     readonly property Component clutter: Component {
//         ClutterView { model: routes.content.clutterRoom.viewModel; scrolls: true }
//     }
QtObject {
    id: routes

    // The window's ContentViewModel.
    property var content

    function component(view) {
        switch (view) {
        case "smartCare": return hasViewModel("smartCareRoom") ? smartCare : smartCarePlaceholder
        case "activity": return activity
        case "home": return hasViewModel("homeRoom") ? home : homePlaceholder
        case "uninstall": return uninstall
        case "protection": return hasViewModel("protectionRoom") ? protection : protectionPlaceholder
        case "optimize": return hasViewModel("optimizeRoom") ? optimize : optimizePlaceholder
        case "startup": return hasViewModel("startupRoom") ? startup : startupPlaceholder
        case "clutter": return hasViewModel("clutterRoom") ? clutter : clutterPlaceholder
        case "analyze": return analyze
        case "status": return status
        case "dashboard": return dashboard
        case "clean": return hasViewModel("cleanRoom") ? clean : cleanAlone
        case "purge": return purge
        case "installer": return installer
        }
        return null
    }

    // Whether the window's room model of that name brings a view model; a room model with
    // nothing behind it has none, and its view would read a null model.
    function hasViewModel(room) { return !!(content && content[room] && content[room].viewModel) }

    // The placeholder page of a room without a view model, in the look of the shell in use.
    function title(room) { return content ? content.roomTitle(room) : "" }
    readonly property int family: content ? content.family : LuminousFamily.smartCare
    readonly property bool onBackdrop: content ? !content.classicShell || content.detailInChrome : true

    // Consumer shell and both shells.
    readonly property Component smartCare: Component {
        SmartCareView {
            model: routes.content.smartCareRoom.viewModel
            onOpenRoom: room => routes.content.selectedRoom = room
            onOpenFullDiskAccess: routes.content.showFullDiskAccess()
            onProtectedItemsRequested: ShellWindows.openSettings(1)
        }
    }
    readonly property Component smartCarePlaceholder: Component {
        PlaceholderRoom { title: routes.title("smartCare"); family: routes.family; object: LuminousAsset.heroBubble
                          symbol: "sparkles"; onBackdrop: routes.onBackdrop }
    }
    readonly property Component activity: Component {
        ActivityView {
            scrolls: true
            model: ActivityViewModel {
                store: routes.content ? routes.content.activityStore : null
                home: routes.content && routes.content.homeRoom ? routes.content.homeRoom.viewModel : null
            }
        }
    }
    readonly property Component home: Component {
        HomeView {
            model: routes.content.homeRoom.viewModel
            onSettingsRequested: ShellWindows.openSettings()
            onProtectedItemsRequested: ShellWindows.openSettings(1)
            onAccessSettingsRequested: {
                routes.content.fdaChecker.openSystemSettings()
                routes.content.fdaChecker.startPolling()
            }
        }
    }
    readonly property Component homePlaceholder: Component {
        PlaceholderRoom { title: routes.title("home"); family: routes.family; object: LuminousAsset.donut
                          symbol: "brimvel.broom"; onBackdrop: routes.onBackdrop }
    }
    readonly property Component uninstall: Component {
        UninstallView {
            title: routes.title("uninstall")
            scrolls: true
            onBackdrop: routes.onBackdrop
            onProtectedItemsRequested: ShellWindows.openSettings(1)
        }
    }
    readonly property Component protection: Component {
        ProtectionView { model: routes.content.protectionRoom.viewModel; scrolls: true }
    }
    readonly property Component protectionPlaceholder: Component {
        PlaceholderRoom { title: routes.title("protection"); family: routes.family; object: LuminousAsset.shield
                          symbol: "shield"; onBackdrop: routes.onBackdrop }
    }
    readonly property Component optimize: Component {
        OptimizeView { viewModel: routes.content.optimizeRoom.viewModel; scrolls: true }
    }
    readonly property Component optimizePlaceholder: Component {
        PlaceholderRoom { title: routes.title("optimize"); family: routes.family; object: LuminousAsset.gauge
                          symbol: "gauge.with.dots.needle.33percent"; onBackdrop: routes.onBackdrop }
    }
    readonly property Component startup: Component {
        StartupView {
            model: routes.content.startupRoom.viewModel
            scrolls: true
            onSelectProtection: routes.content.selectedRoom = "protection"
        }
    }
    readonly property Component startupPlaceholder: Component {
        PlaceholderRoom { title: routes.title("startup"); family: routes.family; object: LuminousAsset.power
                          symbol: "power"; onBackdrop: routes.onBackdrop }
    }
    readonly property Component clutter: Component {
        ClutterView {
            model: routes.content.clutterRoom.viewModel
            scrolls: true
            onProtectedItemsRequested: ShellWindows.openSettings(1)
        }
    }
    readonly property Component clutterPlaceholder: Component {
        PlaceholderRoom { title: routes.title("clutter"); family: routes.family; object: LuminousAsset.documents
                          symbol: "folder"; onBackdrop: routes.onBackdrop }
    }
    readonly property Component analyze: Component {
        AnalyzeView { title: routes.title("analyze"); scrolls: true; onProtectedItemsRequested: ShellWindows.openSettings(1) }
    }
    readonly property Component status: Component {
        StatusView { scrolls: true }
    }

    // Classic shell only.
    readonly property Component dashboard: Component {
        DashboardView { fda: routes.content ? routes.content.fdaChecker : null }
    }
    // The window keeps the Clean room's model, so its scan is there again after another room.
    readonly property Component clean: Component {
        CleanView {
            model: routes.content.cleanRoom.viewModel
            onProtectedItemsRequested: ShellWindows.openSettings(1)
        }
    }
    readonly property Component cleanAlone: Component {
        CleanView { onProtectedItemsRequested: ShellWindows.openSettings(1) }
    }
    readonly property Component purge: Component {
        PurgeView { onProtectedItemsRequested: ShellWindows.openSettings(1) }
    }
    readonly property Component installer: Component {
        InstallerView { onProtectedItemsRequested: ShellWindows.openSettings(1) }
    }
}
