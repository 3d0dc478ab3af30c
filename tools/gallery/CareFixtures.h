#pragma once

#include "care/ActivityViewModel.h"
#include "care/SmartCareViewModel.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QTemporaryDir>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ActivityStore;
class Analytics;
class CareGalleryRemover;
class CareGalleryRunner;
class HomeViewModel;
class ModuleStateManager;
class OperationLogger;
class OptimizeViewModel;
class RemovalHold;
class UserDefaults;
class DefaultsCleanSettings;

// The Smart Care room over a fake home core (safe junk in three categories, some to review)
// and the maintenance core over a fake runner, with a broken startup item and a clutter
// summary to recommend. Variants: "ready", "scanning", "running" (waiting in the
// maintenance step), "done", "attention" (a refused move and a failed task), "nothing"
// (both switches off), "held" (a run made while removals are held: the settings file
// could not be read) and "heldLifted" (the same once the notice was dismissed);
// "readyEmptying", "doneEmptying" and "doneEmptyingPartly" (one deletion from the Trash
// refused) with "Empty Trash after cleaning" on and two earlier items in the Trash. Nothing
// outside a temporary folder is read or written.
class SmartCareRoomFixture : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString variant MEMBER m_variant)
    Q_PROPERTY(SmartCareViewModel* viewModel READ viewModel NOTIFY viewModelChanged)

public:
    explicit SmartCareRoomFixture(QObject* parent = nullptr);
    ~SmartCareRoomFixture() override;

    SmartCareViewModel* viewModel() const { return m_viewModel.get(); }
    void classBegin() override {}
    void componentComplete() override;

signals:
    void viewModelChanged();

private:
    QString m_variant = QStringLiteral("ready");
    QTemporaryDir m_dir;
    std::unique_ptr<CareGalleryRunner> m_runner;
    std::unique_ptr<CareGalleryRemover> m_remover;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<DefaultsCleanSettings> m_settings;
    std::unique_ptr<RemovalHold> m_hold;
    std::unique_ptr<OperationLogger> m_logger;
    std::unique_ptr<ActivityStore> m_store;
    std::unique_ptr<HomeViewModel> m_home;
    std::unique_ptr<OptimizeViewModel> m_optimize;
    std::unique_ptr<SmartCareViewModel> m_viewModel;
};

// The Activity room over a fixture history of Smart Care runs, cleanings, a Clutter removal
// and a protection removal. Variants: "history", "empty".
class ActivityRoomFixture : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString variant MEMBER m_variant)
    Q_PROPERTY(ActivityViewModel* viewModel READ viewModel NOTIFY viewModelChanged)

public:
    explicit ActivityRoomFixture(QObject* parent = nullptr);
    ~ActivityRoomFixture() override;

    ActivityViewModel* viewModel() const { return m_viewModel.get(); }
    void classBegin() override {}
    void componentComplete() override;

signals:
    void viewModelChanged();

private:
    QString m_variant = QStringLiteral("history");
    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<DefaultsCleanSettings> m_settings;
    std::unique_ptr<OperationLogger> m_logger;
    std::unique_ptr<ActivityStore> m_store;
    std::unique_ptr<HomeViewModel> m_home;
    std::unique_ptr<ActivityViewModel> m_viewModel;
};
