#pragma once

#include "care/SmartCareViewModel.h"
#include "cleaning/DefaultsCleanSettings.h"
#include "cleaning/HomeViewModel.h"
#include "cleaning/JunkCategoryNames.h"
#include "maintenance/OptimizeViewModel.h"
#include "maintenance/SystemOptimizer.h"
#include "platform/UserDefaults.h"
#include "shared/ActivityStore.h"
#include "shared/Analytics.h"
#include "shared/ModuleStateManager.h"
#include "shared/OperationLogger.h"
#include "shared/RemovalHold.h"

#include "CareFakes.h"
#include "FakeHome.h"
#include "FakeRemover.h"
#include "FixtureFiles.h"

#include <QCoroTimer>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

// The Smart Care room's view model over a fake home whose home core finds the junk files
// the test writes, the real maintenance core over a fake runner, and an activity store in
// the fake home. The clock is fixed; the disk is 20 % free.
struct CareRoomFixture {
    CareRoomFixture()
    {
        Analytics::Deps analyticsDeps;
        analyticsDeps.sink = sink;
        analytics = std::make_unique<Analytics>(analyticsDeps);
        defaults = std::make_unique<UserDefaults>(fake.home(QStringLiteral(".config/defaults.json")));
        settings = std::make_unique<DefaultsCleanSettings>(*defaults);
        hold = std::make_unique<RemovalHold>([this] { return settings->protectedRemovalHold(); });
        store = std::make_unique<ActivityStore>(fake.home(QStringLiteral("activity.json")), logger.get());
    }

    QString junkFile(const QString& name)
    {
        const QString path = fake.home(QStringLiteral("Library/Caches/") + name);
        FakeHome::file(path, 4096);
        junk.append(path);
        return path;
    }

    void make()
    {
        CleanCore::Deps cleanDeps;
        cleanDeps.runningAppNames = [] { return QSet<QString>(); };
        cleanDeps.scanWork = [this]() -> QCoro::Task<CleanCore::ScanResults> {
            CleanCore::ScanResults results;
            CleanupCategory category{QUuid::createUuid(), JunkCategoryNames::userCaches, {}, {}, true};
            for (const QString& path : junk)
                category.items.append({QUuid::createUuid(), path, junkSize, scannedParts(path, junkSize)});
            results.categories.append(category);
            if (holdScan) {
                while (holdScan)
                    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            }
            co_return results;
        };
        cleanDeps.settings = cleanSettings ? cleanSettings : settings.get();
        cleanDeps.analytics = analytics.get();
        cleanDeps.readDisk = [this] { return disk; };
        cleanDeps.now = [this] { return now; };
        cleanDeps.remover = &trasher;
        cleanDeps.logger = logger.get();
        cleanDeps.hold = hold.get();
        cleanDeps.stopAsked = [this] { return quitAsked.load(); };
        home = std::make_unique<HomeViewModel>(cleanDeps);

        OptimizeCore::Deps optimizeDeps;
        optimizeDeps.helper = &runner;
        optimizeDeps.catalogue = [] { return SystemOptimizer::availableOperations(QStringLiteral("/Users/ann"), 501); };
        optimizeDeps.now = [this] { return now; };
        optimizeDeps.toolExists = [this](const QString& program) { return !missingTools.contains(program); };
        optimizeDeps.logger = logger.get();
        optimize = std::make_unique<OptimizeViewModel>(optimizeDeps, OptimizeViewModel::Deps{analytics.get(), &modules});

        SmartCareCore::Deps deps;
        deps.isFDAGranted = [this] { return fdaGranted; };
        deps.now = [this] { return now; };
        deps.emptiesTrash = [this] { return emptiesTrash; };
        deps.analytics = analytics.get();
        deps.brokenStartupCount = [this] { return brokenStartup; };
        deps.clutterSummary = [this] { return clutter; };
        deps.dangerousProtectionCount = [this] { return dangerous; };
        deps.hold = hold.get();
        model = std::make_unique<SmartCareViewModel>(*home, *optimize, *store, deps);
    }

    void scanHome() { QCoro::waitFor(home->core().scan()); }

    // The settings file cannot be read (its protected paths are cut off): it is set aside
    // and removals are held until the notice is dismissed (liftHold()). Read on the
    // window's thread, the file is set aside by a save on the stores' thread, under the
    // settings lock; that save has ended on return, so the lock is free for a test that
    // plays another program holding it, and the hold says what it says once the file is
    // set aside.
    void holdRemovals()
    {
        ASSERT_TRUE(FixtureFiles::write(defaults->filePath(), "{\"settings.whitelist\": [\"/Users/ann/Pro"));
        defaults->reload();
        defaults->flush();
        ASSERT_TRUE(defaults->setAside().has_value());
        ASSERT_FALSE(defaults->setAside()->keptAs.isEmpty());
        ASSERT_FALSE(defaults->pending());
        hold->recheck();
        ASSERT_TRUE(hold->held());
    }
    void liftHold()
    {
        defaults->dismissNotice();
        hold->recheck();
    }

    FakeHome fake;
    FakeRemover trasher;
    FakeRunner runner;
    ModuleStateManager modules;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::unique_ptr<Analytics> analytics;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<DefaultsCleanSettings> settings;
    // The settings' hold on removals, told again when the notice is dismissed.
    std::unique_ptr<RemovalHold> hold;
    CleanSettings* cleanSettings = nullptr;  // null: `settings`
    QDateTime now = QDateTime(QDate(2024, 3, 9), QTime(14, 5, 33), Qt::UTC);
    std::unique_ptr<OperationLogger> logger = std::make_unique<OperationLogger>(
        OperationLogger::Deps{fake.home(QStringLiteral("Library/Logs/Brimvel")), [this] { return now; }, QTimeZone::utc()});
    std::unique_ptr<ActivityStore> store;
    std::optional<DiskCapacity> disk = DiskCapacity{500'000'000'000, 100'000'000'000, QStringLiteral("Disk")};
    QStringList junk;
    quint64 junkSize = 2000;
    bool holdScan = false;
    // The program was asked to quit (the home core's scan and removal stop), from any thread.
    std::atomic<bool> quitAsked{false};
    QSet<QString> missingTools;  // the Mac tools this computer lacks
    bool fdaGranted = true;
    bool emptiesTrash = false;
    int brokenStartup = 0;
    std::optional<ClutterSummary> clutter = ClutterSummary{0, QStringLiteral("1 GB"), 0};
    int dangerous = 0;
    std::unique_ptr<HomeViewModel> home;
    std::unique_ptr<OptimizeViewModel> optimize;
    std::unique_ptr<SmartCareViewModel> model;
};
