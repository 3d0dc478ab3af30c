#pragma once

#include "maintenance/StartupState.h"
#include "platform/Fallible.h"
#include "shared/RemovedItems.h"
#include "shared/StartupItem.h"
#include "shared/StartupScanner.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class Analytics;
class PrivilegedRunning;
class SafeRemoving;

// The state and actions of the Startup room: scans the startup items (off the main
// thread), groups them into sections, switches one item at a time on or off through
// launchctl (system items under one administrator prompt), and moves the property list
// of a broken item of the user's own folder to the Trash (off the main thread too). Whether a switch took is
// judged by reading launchd's disabled list again. Lives on the main thread; calls
// onChange after every change of its state.
class StartupCore : public QObject {
    Q_OBJECT

public:
    struct Deps {
        StartupScanner scanner;                 // default: the three launch folders
        PrivilegedRunning* runner = nullptr;    // null: PrivilegedHelperManager::shared()
        std::optional<quint32> uid;             // absent: the process's real user id
        // What `launchctl print-disabled <domain>` prints, whatever its exit status; a
        // failure when launchctl cannot be run. Empty: launchctl through `runner`.
        std::function<QCoro::Task<Fallible<QString>>(QString domain)> printDisabled;
        Analytics* analytics = nullptr;         // null: Analytics::shared()
        // The removal step that moves a broken item's property list to the Trash, checked
        // from the user's launch folder down; null: the shared one. Called off the main thread.
        SafeRemoving* remover = nullptr;
        // Whether a program exists and can be run; empty: an executable file there.
        std::function<bool(const QString& program)> toolExists;
        // Where removals are told: a property list another room removed leaves the list
        // (and one this room removes is told there); null: the shared one.
        RemovalNotice* notice = nullptr;
        // The administrator helper whose step checks, as root, what a system item runs before
        // launchctl turns it on; empty: AdministratorHelper::path().
        QString administratorHelper;
    };

    struct Section {
        QString title;
        QList<StartupItem> items;

        bool operator==(const Section&) const = default;
    };

    explicit StartupCore(QObject* parent = nullptr);
    explicit StartupCore(Deps deps, QObject* parent = nullptr);

    StartupState state() const { return m_state; }
    const QList<StartupItem>& items() const { return m_state.items; }
    bool isScanning() const { return m_state.isScanning; }

    // "Broken" (every broken item) first when there is one, then "Your account",
    // "All users" and "System" with the working items of each group; empty sections
    // are left out.
    QList<Section> sections() const;
    // Broken items that are not switched off (Smart Care's count).
    int brokenActionableCount() const;
    // Of those, the items whose application is still installed: only their program is gone.
    int brokenOfInstalledAppsCount() const;

    // Reads launchd's disabled lists and the three launch folders again, clears all
    // errors. Returns at once when a scan is already running.
    QCoro::Task<> scan();
    // Switches the item on (true) or off (false). Nothing for an unreadable item or one
    // with an operation under way. The outcome shows in the item's flag and in errors.
    QCoro::Task<> setEnabled(bool enabled, StartupItem item);
    // Whether the room offers to move the item's property list to the Trash: a broken
    // item whose property list lies directly in the user's LaunchAgents folder.
    bool canTrashPlist(const StartupItem& item) const;
    // Unloads such an item and moves its property list to the Trash; true on success.
    QCoro::Task<bool> trashBrokenPlist(StartupItem item);
    // Why this copy of Brimvel runs no administrator steps at all (no system item can be
    // switched), and how to install one that does; nothing where it may run them.
    std::optional<QString> withoutAdministratorSteps() const;

    std::function<void()> onChange;

    // The error texts kept at an item.
    static QString couldNotEnableText();
    static QString couldNotDisableText();
    static QString couldNotTrashText();
    static QString stateUnknownText();
    static QString unusableLabelText();
    static QString unreadableAsAdministratorText();
    // Root's check did not read `what` whole (StartupCommands::notCheckedWhole()), so the item
    // was not turned on.
    static QString notCheckedWholeText(const QString& what);
    static QString launchControlNoteText();

private:
    struct DisabledReading {
        StartupScanner::DisabledMap map;
        bool complete = true;  // both domains could be asked
    };

    void changed();
    void forgetRemoved(const RemovedItems& removed);
    QCoro::Task<DisabledReading> readDisabled();
    void setError(const QString& id, const std::optional<QString>& text);
    void setBusy(const QString& id, bool busy);

    Deps m_deps;
    quint32 m_uid = 0;
    std::optional<QString> m_yourAccountFolderPath;
    StartupState m_state;
    // Each property list of the last scan as it was read (identity and type), by path.
    QHash<QString, ItemStatus> m_plists;
    RemovedItems m_removedDuringScan;
};
