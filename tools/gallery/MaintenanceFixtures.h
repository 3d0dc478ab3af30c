#pragma once

#include "maintenance/OptimizeViewModel.h"
#include "maintenance/PurgeViewModel.h"
#include "maintenance/StartupViewModel.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QTemporaryDir>
#include <QtQml/qqmlregistration.h>

#include <memory>

class GalleryRunner;
class FixedFindingLookup;

// The Startup room over a fake Mac tree made from the test fixture of launch agents (your
// account, all users, system; broken, disabled and unreadable ones), with recorded
// launchctl answers, two protection flags, a cancelled administrator prompt and an item
// still busy. Variants: "items", "scanning", "empty", "noLaunchctl".
class StartupRoomFixture : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString variant MEMBER m_variant)
    Q_PROPERTY(StartupViewModel* viewModel READ viewModel NOTIFY viewModelChanged)

public:
    explicit StartupRoomFixture(QObject* parent = nullptr);
    ~StartupRoomFixture() override;

    StartupViewModel* viewModel() const { return m_viewModel.get(); }
    void classBegin() override {}
    void componentComplete() override;

signals:
    void viewModelChanged();

private:
    void afterScan();

    QString m_variant = QStringLiteral("items");
    QTemporaryDir m_tree;
    std::unique_ptr<GalleryRunner> m_runner;
    std::unique_ptr<FixedFindingLookup> m_findings;
    std::unique_ptr<StartupViewModel> m_viewModel;
    int m_scans = 0;
};

// The Optimize room over a fake runner. Variants: "fresh" (three chosen), "finished" (a
// run with a failure and its log), "running" (waiting for the administrator prompt).
class OptimizeRoomFixture : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString variant MEMBER m_variant)
    Q_PROPERTY(OptimizeViewModel* viewModel READ viewModel NOTIFY viewModelChanged)

public:
    explicit OptimizeRoomFixture(QObject* parent = nullptr);
    ~OptimizeRoomFixture() override;

    OptimizeViewModel* viewModel() const { return m_viewModel.get(); }
    void classBegin() override {}
    void componentComplete() override;

signals:
    void viewModelChanged();

private:
    QString m_variant = QStringLiteral("fresh");
    QTemporaryDir m_logs;
    std::unique_ptr<GalleryRunner> m_runner;
    std::unique_ptr<OperationLogger> m_logger;
    std::unique_ptr<OptimizeViewModel> m_viewModel;
};

// The Purge room over a generated folder of projects. Variants: "idle", "results",
// "empty", "freed", "gone" (a purge whose one folder was gone already), "held" (a purge
// asked while removals are held).
class PurgeRoomFixture : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString variant MEMBER m_variant)
    Q_PROPERTY(PurgeViewModel* viewModel READ viewModel NOTIFY viewModelChanged)

public:
    explicit PurgeRoomFixture(QObject* parent = nullptr);
    ~PurgeRoomFixture() override;

    PurgeViewModel* viewModel() const { return m_viewModel.get(); }
    void classBegin() override {}
    void componentComplete() override;

signals:
    void viewModelChanged();

private:
    QString m_variant = QStringLiteral("results");
    QTemporaryDir m_tree;
    QTemporaryDir m_logs;
    std::unique_ptr<OperationLogger> m_logger;
    std::unique_ptr<PurgeViewModel> m_viewModel;
};
