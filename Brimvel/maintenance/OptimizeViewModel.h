#pragma once

#include "maintenance/OptimizeCore.h"
#include "maintenance/OptimizeState.h"

#include <QObject>
#include <QString>

#include <QtQml/qqmlregistration.h>

#include <memory>

class Analytics;
class KeyedRowsModel;
class ModuleStateManager;

// The Optimize room's view model: owns the Optimize core, mirrors its state, gives the
// room its operation rows (changed row by row during a run), and marks the room busy in
// the sidebar while a run goes.
class OptimizeViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(OptimizeState state READ state NOTIFY stateChanged)
    Q_PROPERTY(KeyedRowsModel* rows READ rows CONSTANT)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY stateChanged)
    // "3 operations selected".
    Q_PROPERTY(QString selectedCountText READ selectedCountText NOTIFY stateChanged)
    // A LuminousStateKind, or -1 while no operation has a result.
    Q_PROPERTY(int outcome READ outcome NOTIFY stateChanged)
    // Whether a chosen operation needs administrator rights.
    Q_PROPERTY(bool needsAdministrator READ needsAdministrator NOTIFY stateChanged)
    // Where this copy of Brimvel runs no administrator steps and the catalogue holds tasks
    // that need them: the sentence that says so and how to install one that does; else empty.
    Q_PROPERTY(QString administratorStepsNote READ administratorStepsNote CONSTANT)
    // What the lock of a task that needs administrator rights says: that the password will
    // be asked, or, in a copy that runs no administrator steps, that the task needs one it
    // will not run.
    Q_PROPERTY(QString lockText READ lockText CONSTANT)

public:
    struct Deps {
        Analytics* analytics = nullptr;             // null: Analytics::shared()
        ModuleStateManager* modules = nullptr;      // null: ModuleStateManager::shared()
    };

    explicit OptimizeViewModel(QObject* parent = nullptr);
    OptimizeViewModel(OptimizeCore::Deps coreDeps, Deps deps, QObject* parent = nullptr);
    ~OptimizeViewModel() override;

    OptimizeCore& core() { return *m_core; }
    const OptimizeCore& core() const { return *m_core; }
    OptimizeState state() const { return m_state; }
    KeyedRowsModel* rows() const { return m_rows; }
    int selectedCount() const { return m_state.selectedCount(); }
    QString selectedCountText() const { return selectedCountText(selectedCount()); }
    static QString selectedCountText(int count);
    int outcome() const;
    bool needsAdministrator() const;
    QString administratorStepsNote() const;
    QString lockText() const;

    static const QList<QByteArray>& rowRoles();

    Q_INVOKABLE void toggleOperation(const QString& id);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void deselectAll();
    Q_INVOKABLE void reset();
    // Sends the usage event, then starts the run; returns at once.
    Q_INVOKABLE void runSelected();

signals:
    void stateChanged();

private:
    void coreChanged();
    void rebuildRows();

    std::unique_ptr<OptimizeCore> m_core;
    Deps m_deps;
    OptimizeState m_state;
    KeyedRowsModel* m_rows = nullptr;
};
