#pragma once

#include "shared/AppsFilter.h"
#include "uninstall/UninstallCore.h"
#include "uninstall/UninstallState.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class Analytics;
class KeyedRowsModel;
class ModuleStateManager;

// The Uninstall room's view model: owns the room's core, publishes its state only when
// it changes, keeps the rows of the applications shown (after the search, the sort and
// the "Show" filter) and marks the room busy while an uninstall runs. A new model loads
// nothing until the room asks.
class UninstallViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(UninstallState state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY stateChanged)
    Q_PROPERTY(int sortBy READ sortByValue WRITE setSortByValue NOTIFY stateChanged)
    // An AppsFilter: the "Show" control's value.
    Q_PROPERTY(int filter READ filterValue WRITE setFilterValue NOTIFY filterChanged)
    // One row per application shown, known by "appID".
    Q_PROPERTY(KeyedRowsModel* rows READ rows CONSTANT)
    // The row of the selected application, or -1 when it is not shown.
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY rowsChanged)
    Q_PROPERTY(QString selectedID READ selectedID NOTIFY stateChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY stateChanged)
    Q_PROPERTY(QString selectionText READ selectionText NOTIFY stateChanged)
    Q_PROPERTY(QString confirmationMessage READ confirmationMessage NOTIFY stateChanged)
    Q_PROPERTY(bool canUninstall READ canUninstall NOTIFY stateChanged)
    // The selected application: { name, bundleIdentifier, path }, or null.
    Q_PROPERTY(QVariant selectedInfo READ selectedInfo NOTIFY stateChanged)
    // The selected application's leftovers: { id, type, sizeText, path, shortPath, asset }.
    Q_PROPERTY(QVariantList remnants READ remnants NOTIFY stateChanged)
    // { text, value } per sort option, in menu order.
    Q_PROPERTY(QVariantList sortOptions READ sortOptions CONSTANT)
    Q_PROPERTY(QString sortLabel READ sortLabel NOTIFY stateChanged)

public:
    struct Deps {
        UninstallCore::Deps core;
        ModuleStateManager* modules = nullptr;  // null: ModuleStateManager::shared()
        Analytics* analytics = nullptr;         // null: Analytics::shared()
        // Inside a test host the room loads nothing on its own.
        bool isUnderTest = false;
        std::function<QDateTime()> now;         // empty: the current time
        QString home;                           // empty: PathRoots::current().home
    };

    explicit UninstallViewModel(QObject* parent = nullptr);
    explicit UninstallViewModel(Deps deps, QObject* parent = nullptr);
    ~UninstallViewModel() override;

    UninstallCore& core() { return *m_core; }
    const UninstallCore& core() const { return *m_core; }
    UninstallState state() const { return m_state; }

    QString searchText() const { return m_state.searchText; }
    void setSearchText(const QString& text);
    SortOption sortBy() const { return m_state.sortBy; }
    void setSortBy(SortOption option);
    AppsFilter filter() const { return m_filter; }
    void setFilter(AppsFilter filter);

    KeyedRowsModel* rows() const { return m_rows; }
    // The applications the list shows, in order.
    const QList<InstalledApp>& shownApps() const { return m_shown; }
    int selectedRow() const;
    QString selectedID() const;
    QString subtitle() const;
    QString selectionText() const;
    QString confirmationMessage() const;
    bool canUninstall() const;
    QVariant selectedInfo() const;
    QVariantList remnants() const;
    QVariantList sortOptions() const;
    QString sortLabel() const;

    static const QList<QByteArray>& rowRoles();

    // Loads the inventory, as the room does each time it is shown (not in a test host).
    Q_INVOKABLE void load();
    // Looks up the leftovers of the application with that id and selects it.
    Q_INVOKABLE void select(const QString& appID);
    // Unticks the ticked row.
    Q_INVOKABLE void deselect();
    // The arrow keys: -1 up, +1 down. False when the list is empty (the key goes on).
    Q_INVOKABLE bool moveSelection(int step);
    // "Move to Trash" in the bottom bar: sends its usage event; the room then asks.
    Q_INVOKABLE void requestUninstall();
    // The confirmation's "Move to Trash".
    Q_INVOKABLE void confirmUninstall();

signals:
    void stateChanged();
    void filterChanged();
    void rowsChanged();

private:
    int sortByValue() const { return int(m_state.sortBy); }
    void setSortByValue(int value);
    int filterValue() const { return int(m_filter); }
    void setFilterValue(int value);
    void coreChanged();
    void rebuildRows();
    // `sharedNames`: the names (case folded) more than one installed application has.
    QVariantMap row(const InstalledApp& app, bool first, const QSet<QString>& sharedNames) const;

    Deps m_deps;
    std::unique_ptr<UninstallCore> m_core;
    UninstallState m_state;
    AppsFilter m_filter = AppsFilter::all;
    QList<InstalledApp> m_shown;
    KeyedRowsModel* m_rows = nullptr;
};
