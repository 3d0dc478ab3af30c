#include "design/LuminousFonts.h"
#include "platform/ApplicationEvents.h"
#include "platform/ProcessSeal.h"
#include "platform/SecureStart.h"
#include "platform/StoreEngine.h"
#include "platform/TerminationSignals.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "protection/core/ProtectionMonitor.h"
#include "shared/OperationLogger.h"
#include "shared/StallWatch.h"
#include "shared/SystemNotificationScheduler.h"
#include "shell/AppDelegate.h"
#include "shell/ShellServices.h"
#include "shell/ShellWindows.h"
#include "status/MenuBarLabel.h"
#include "status/ProtectionWatchBinding.h"

#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>

#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(BrimvelPlugin)

namespace {

// A new last care moves the care reminder; an overdue one comes shortly.
QCoro::Task<> refreshReminderAfterCare()
{
    co_await ShellServices::reminders().refresh(ReminderOverdue::shortly);
}

// Started set-ID, the application keeps of its session's environment only what names no
// code, before the constructor of any library reads it: the loader runs the program's
// pre-initialisers first (see SecureStart.h).
[[gnu::used, gnu::section(".preinit_array")]] void (*keepSessionSafe)(int, char**, char**) = SecureStart::atExec;

} // namespace

// libdbus's doors to a bus, which Qt's D-Bus module calls: this program's stand in front of
// them, and a secure start passes only the addresses of sockets (see SecureStart.h).
extern "C" {
[[gnu::used, gnu::visibility("default")]] void* dbus_connection_open(const char* address, void* error)
{
    return SecureStart::openBus(SecureStart::BusDoor::open, address, 0, error);
}
[[gnu::used, gnu::visibility("default")]] void* dbus_connection_open_private(const char* address, void* error)
{
    return SecureStart::openBus(SecureStart::BusDoor::openPrivate, address, 0, error);
}
[[gnu::used, gnu::visibility("default")]] void* dbus_bus_get(int kind, void* error)
{
    return SecureStart::openBus(SecureStart::BusDoor::get, nullptr, kind, error);
}
[[gnu::used, gnu::visibility("default")]] void* dbus_bus_get_private(int kind, void* error)
{
    return SecureStart::openBus(SecureStart::BusDoor::getPrivate, nullptr, kind, error);
}

// The cursor library's door to its theme, which it asks each time it looks a cursor up: a
// secure start answers only a name (see SecureStart.h).
[[gnu::used, gnu::visibility("default")]] char* XcursorGetTheme(void* display)
{
    return SecureStart::cursorTheme(display);
}
}

int main(int argc, char* argv[])
{
    // Before any library sees the group of the application's set-group-ID start, and before
    // any thread, pipe or secret exists, for the whole run: no other program of the user's
    // traces the application or holds a file of it in /proc (see ProcessSeal.h).
    if (!ProcessSeal::sealForLife()) {
        std::fputs("Brimvel could not give up the group it was started with, so it did not start.\n", stderr);
        return 1;
    }
    // Started set-ID: the system's plugin and QML folders as Qt was built, and none of Qt's
    // options from the command line (the application takes no argument of its own).
    const bool secureStart = SecureStart::active();
    const SecureStart::Folders systemFolders = secureStart ? SecureStart::systemFolders() : SecureStart::Folders{};
    int qtArguments = secureStart ? std::min(argc, 1) : argc;
    // Its plugins from the system's folder alone, not from the program's own, which Qt adds;
    // no compiled shaders from the home's caches, Qt's or the graphics driver's, where a
    // program of the user's could put its own; no library in the home; buses at sockets alone.
    if (secureStart) {
        // The session's environment as the start kept it, for the programs the application
        // starts as the user: none of what follows reaches them.
        SecureStart::holdSessionEnvironment();
        SecureStart::switchOffDriverCaches();
        SecureStart::keepLibrariesOutOfTheHome();
        SecureStart::keepBusesToSockets();
        SecureStart::confinePlugins(systemFolders);
        QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    }
    QApplication application(qtArguments, argv);
    if (secureStart)
        SecureStart::confinePlugins(systemFolders);
    QApplication::setApplicationName(QStringLiteral("Brimvel"));
    QApplication::setOrganizationName(QStringLiteral("Brimvel"));
    QApplication::setApplicationVersion(QStringLiteral(BRIMVEL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("brimvel"));
    // What goes wrong with the settings file is a line of the operation log.
    UserDefaults::setStandardNotice(OperationLogger::settingsNotice());
    // BRIMVEL_STALL_LOG_MS=50 logs every gap of the event loop over 50 ms.
    StallWatch::installFromEnvironment();

    QApplication::setWindowIcon(QIcon(QStringLiteral(":/artwork/hero-bubble.svg")));
    LuminousFonts::registerFonts();
    ApplicationEvents::install();
    // A log-out ends Brimvel as its Quit does: what is not saved yet is saved first. The
    // quit's budget runs from the signal (or the Quit command) on, whatever the window's
    // thread is doing then: a start that waits for a home whose server stopped answering
    // reaches its event loop, where the quit runs, only once the disk answers, and the quit
    // ends without it at the budget's end.
    TerminationSignals::install(
        [] {
            if (ShellWindows* windows = ShellWindows::instance())
                windows->quit();
            else
                QCoreApplication::quit();
        },
        [] { StoreEngine::beginQuit(0); });
    // The desktop's own way of opening an address, where the session may choose it; a secure
    // start opens it with the system's opener, by its full path (Workspace).
    if (!secureStart)
        Workspace::setOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });

    AppDelegate::Deps launch;
    launch.activate = [] {
        if (ShellWindows* windows = ShellWindows::instance())
            windows->activate();
    };
    AppDelegate delegate(std::move(launch));
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     &AppDelegate::applicationShouldTerminate);
    QObject::connect(&SystemNotificationScheduler::shared(), &SystemNotificationScheduler::responded, &delegate,
                     &AppDelegate::didReceiveNotificationResponse);

    // The windows are drawn for the Fusion controls (and the basic ones Fusion lacks),
    // whatever style the session names for Qt's widgets or controls.
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QQuickStyle::setFallbackStyle(QStringLiteral("Basic"));
    QQmlEngine engine;
    if (secureStart)
        engine.setImportPathList(SecureStart::importPaths(systemFolders));
    else
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(&engine, &QQmlEngine::quit, &application, &QCoreApplication::quit);
    ShellWindows windows(engine, &delegate);
    // The Quit command (the menu, Ctrl+Q, the tray) asks the quit as a termination signal
    // does: the start goes no further, and the quit's budget runs.
    QObject::connect(&windows, &ShellWindows::quitBegun, &windows, [] { TerminationSignals::ask(); });

    // The status-bar label: raises or opens the main window for a pending command, follows
    // the last care date, and shows a dot while the watch for threats has unseen findings.
    MenuBarLabel::Deps label;
    label.launchFinished = [&delegate] { return delegate.launchFinished(); };
    label.raiseMainWindow = [&windows] { return windows.raiseMainWindow(); };
    label.openMainWindow = [&windows] { windows.showMainWindow(); };
    label.refreshReminder = [] { refreshReminderAfterCare(); };
    label.protectionUnseen = ProtectionWatchBinding::unseen(ProtectionMonitor::shared());
    label.watchProtection = ProtectionWatchBinding::watch(ProtectionMonitor::shared());
    MenuBarLabel menuBarLabel(std::move(label));
    windows.setStatusIcon(menuBarLabel.icon());
    QObject::connect(&menuBarLabel, &MenuBarLabel::iconChanged, &windows,
                     [&] { windows.setStatusIcon(menuBarLabel.icon()); });

    // A quit asked while the application starts (a log-out in its first moments) ends the
    // start where it is: what has not begun of it (the launch sequence, the main window, the
    // status-bar icon) does not begin, and the event loop runs the quit as it would once
    // the window showed: the stores saved or marked within the same budget.
    if (!TerminationSignals::quitAsked())
        delegate.applicationDidFinishLaunching();
    windows.start();
    // With a status-bar icon the application lives on when its windows close.
    QApplication::setQuitOnLastWindowClosed(!windows.hasStatusIcon());
    // Every change of a store not on disk yet (the history's last entry, a change a disk
    // that was full or a lock another copy held kept back) is saved before the process
    // ends, within the quit's budget whatever the disk does; what still cannot be is said
    // and marked for the next start, and a save left waiting for a disk that stopped
    // answering holds nothing up.
    const int status = StoreEngine::finishRun(QApplication::exec());
    // Then the watch for threats stops (a walk of its folders under way ends at its next
    // folder), within what is left of the quit's budget like the rest of the run's end.
    ProtectionMonitor::shared().core().stop();
    return status;
}
