#pragma once

#include "platform/SafeRemoval.h"
#include "shared/InstalledApp.h"
#include "uninstall/AppUninstaller.h"
#include "shared/ProtectedPathsNotice.h"
#include "shared/RemovedItems.h"
#include "uninstall/UninstallState.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Analytics;
class OperationLogger;
class RemovalHold;

// The Uninstall room's state and actions: loads the inventory off the main thread,
// filters and sorts it, looks up the leftovers of the chosen application (off the main
// thread too), and moves the chosen application with its leftovers to the Trash with
// one operation-log line and one usage event, then loads the inventory again.
//
// While the protected paths may lack some the user set (RemovalHold), an uninstall moves
// nothing and says why, as every room whose removals the protected paths govern.
//
// Lives on the main thread and calls onChange after every change of its fields. A load
// or a leftover search overtaken by a newer one, or still running when the core goes,
// has its result dropped. Only one uninstall runs at a time. What it moves is told to the
// removal notice; what any room removes leaves the inventory and the leftovers at once, and
// so does a leftover the protected paths come to keep (the settings file read at last).
class UninstallCore : public QObject {
    Q_OBJECT

public:
    struct Deps {
        std::shared_ptr<AppUninstaller> service;  // null: an AppUninstaller over the current roots
        // Read at each leftover search and again at each uninstall: a leftover protected
        // since the search stays. Empty: AppSettings::shared().protectedPathsNow(). Nothing
        // when it could not be read just then: an uninstall holds, a search takes the list
        // read last.
        std::function<std::optional<QStringList>()> whitelist;
        // While it holds removals, an uninstall moves nothing and says why (heldNote).
        RemovalHold* hold = nullptr;              // null: RemovalHold::shared()
        OperationLogger* logger = nullptr;        // null: OperationLogger::shared()
        Analytics* analytics = nullptr;           // null: Analytics::shared()
        RemovalNotice* notice = nullptr;          // where removals are told; null: the shared one
        ProtectedPathsNotice* protectedPaths = nullptr;  // where they change; null: the shared one
        // The home the sentences shorten to "~" where they name an application's folder;
        // empty: the current one.
        QString home;
    };

    explicit UninstallCore(QObject* parent = nullptr);
    explicit UninstallCore(Deps deps, QObject* parent = nullptr);
    ~UninstallCore() override;

    const QList<InstalledApp>& apps() const { return m_apps; }
    const std::optional<InstalledApp>& selectedApp() const { return m_selectedApp; }
    bool isLoading() const { return m_isLoading; }
    const QString& searchText() const { return m_searchText; }
    SortOption sortBy() const { return m_sortBy; }
    const std::optional<QString>& uninstallError() const { return m_uninstallError; }
    // What the last uninstall moved, in the confirmation's words; cleared as the error is.
    const std::optional<QString>& uninstallResult() const { return m_uninstallResult; }
    bool isUninstalling() const { return m_isUninstalling; }
    bool isFindingRemnants() const { return m_isFindingRemnants; }
    const QString& heldNote() const { return m_heldNote; }

    // Fields the view model writes and then announces with onChange.
    void setSearchText(const QString& text) { m_searchText = text; }
    void setSortBy(SortOption option) { m_sortBy = option; }
    // Clears the selection (the ticked row unticked); the caller calls onChange. A
    // leftover search still running is dropped.
    void clearSelection();

    UninstallState state() const;

    // The applications to show: those whose name or bundle identifier holds the search
    // text (ignoring case), sorted by sortBy; ties keep name order. Computed on each call.
    QList<InstalledApp> filteredApps() const;

    // Replaces the inventory.
    QCoro::Task<> loadApps();
    // Looks up the application's leftovers and makes it the selection.
    QCoro::Task<> selectApp(InstalledApp app);
    // Moves the selected application and its leftovers to the Trash. Returns at once
    // without a selection, or while an uninstall already runs.
    QCoro::Task<> uninstall();

    // The removal targets recorded for the bundles and for the selection's leftovers.
    const QHash<QUuid, RemovalTarget>& targets() const { return m_targets; }

    // Called after the fields above change.
    std::function<void()> onChange;
    // Called with true when an uninstall starts, with false when it ends.
    std::function<void(bool active)> onActiveChange;

    // The name as the operation log writes it: control characters taken out.
    static QString nameForLog(const QString& name);

private:
    void changed();
    QCoro::Task<> reload();
    // A removal anywhere: removed applications leave the inventory, removed leftovers the
    // selection; a load or search that runs leaves them out too.
    void forgetRemoved(const RemovedItems& removed);
    // The protected paths changed: the leftovers an uninstall would leave for them go (a
    // search that runs leaves them out too).
    void forgetProtected(const ProtectedCover& cover);

    Deps m_deps;
    QList<InstalledApp> m_apps;
    std::optional<InstalledApp> m_selectedApp;
    bool m_isLoading = false;
    QString m_searchText;
    SortOption m_sortBy = SortOption::size;
    std::optional<QString> m_uninstallError;
    std::optional<QString> m_uninstallResult;
    bool m_isUninstalling = false;
    bool m_isFindingRemnants = false;
    QString m_heldNote;
    QStringList m_protectedRead;  // the protected paths as last read

    QHash<QUuid, RemovalTarget> m_targets;
    // Only the newest load and the newest leftover search store their results.
    quint64 m_loadGeneration = 0;
    quint64 m_selectGeneration = 0;
    RemovedItems m_removedDuringLoad;
    RemovedItems m_removedDuringSearch;
    std::optional<ProtectedCover> m_protectedDuringSearch;
};
