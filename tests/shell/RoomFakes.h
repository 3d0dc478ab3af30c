#pragma once

#include "EmptyRooms.h"
#include "ShellFakes.h"

#include "platform/NotificationCenter.h"
#include "shared/ActivityStore.h"
#include "shared/AppCommands.h"
#include "shared/FDAChecker.h"
#include "shared/ModuleStateManager.h"
#include "shared/WindowRooms.h"
#include "shell/ContentViewModel.h"
#include "shell/RoomFactories.h"

#include <functional>

// A Full Disk Access checker whose probe answers what `*access` holds when asked; it
// writes no relaunch log and opens no System Settings pane.
inline std::unique_ptr<FDAChecker> probingChecker(const bool* access)
{
    FDAChecker::Deps deps;
    deps.probe = [access] { return *access; };
    deps.relaunchLog = RelaunchLog::none();
    deps.openURL = [](const QUrl&) { return false; };
    return std::make_unique<FDAChecker>(std::move(deps));
}

// Window-long rooms that write what they are asked into the journal.
class FakeHomeRoom final : public HomeRoomModel {
public:
    explicit FakeHomeRoom(Journal* journal) : m_journal(journal) {}
    bool isScanning() const override { return scanning; }
    bool hasScanned() const override { return scanned; }
    void applyFDAStatus(bool granted) override
    {
        m_journal->add(QStringLiteral("home.applyFDAStatus(%1)").arg(granted ? "true" : "false"));
    }
    void markFDAIncomplete() override { m_journal->add(QStringLiteral("home.markFDAIncomplete")); }
    QCoro::Task<> scan() override
    {
        m_journal->add(QStringLiteral("home.scan"));
        co_return;
    }
    void setScanning(bool on)
    {
        scanning = on;
        if (!on)
            scanned = true;
        emit isScanningChanged();
    }
    bool scanning = false;
    bool scanned = false;

private:
    Journal* m_journal;
};

class FakeStartupRoom final : public StartupRoomModel {
public:
    explicit FakeStartupRoom(Journal* journal) : m_journal(journal) {}
    QCoro::Task<> scan() override
    {
        m_journal->add(QStringLiteral("startup.scan"));
        co_return;
    }

private:
    Journal* m_journal;
};

class FakeProtectionRoom final : public ProtectionRoomModel {
public:
    explicit FakeProtectionRoom(Journal* journal) : m_journal(journal) {}
    QCoro::Task<> scan() override
    {
        m_journal->add(QStringLiteral("protection.scan"));
        co_return;
    }
    void focus(const std::optional<QString>& findingID) override
    {
        m_journal->add(QStringLiteral("protection.focus(%1)").arg(findingID.value_or(QStringLiteral("none"))));
    }
    bool hasCompletedCheck() const override { return completed; }
    bool isScanning() const override { return scanning; }
    bool completed = false;
    bool scanning = false;

private:
    Journal* m_journal;
};

class FakeSmartCareRoom final : public SmartCareRoomModel {
public:
    explicit FakeSmartCareRoom(Journal* journal) : m_journal(journal) {}
    void requestRun() override { m_journal->add(QStringLiteral("smartCare.requestRun")); }

private:
    Journal* m_journal;
};

// The classic Clean room: without a view model (the room view makes its own), it writes
// what the window asks of it.
class FakeCleanRoom final : public CleanRoomModel {
public:
    explicit FakeCleanRoom(Journal* journal) : m_journal(journal) {}
    void scanUnlessScanned() override { m_journal->add(QStringLiteral("clean.scanUnlessScanned")); }

private:
    Journal* m_journal;
};

// Rooms built over the journal; `built` names the factories in the order they ran and
// the rooms each was given.
struct FakeRooms {
    Journal* journal;
    QStringList built;
    FakeHomeRoom* home = nullptr;
    FakeProtectionRoom* protection = nullptr;
    HomeRoomModel* clutterHome = nullptr;
    HomeRoomModel* protectionHome = nullptr;
    StartupRoomModel* protectionStartup = nullptr;
    QObject* smartCareSaw[5] = {};
    // The classic Clean room; empty: a FakeCleanRoom.
    std::function<std::unique_ptr<CleanRoomModel>()> makeClean;
    // The Optimize room; empty: a room without a view model.
    std::function<std::unique_ptr<WindowRoomModel>()> makeOptimize;

    RoomFactories factories()
    {
        return RoomFactories{
            [this]() -> std::unique_ptr<WindowRoomModel> {
                built.append(QStringLiteral("optimize"));
                if (makeOptimize)
                    return makeOptimize();
                return std::make_unique<PlaceholderRoom>();
            },
            [this] {
                built.append(QStringLiteral("home"));
                auto room = std::make_unique<FakeHomeRoom>(journal);
                home = room.get();
                return room;
            },
            [this] {
                built.append(QStringLiteral("startup"));
                return std::make_unique<FakeStartupRoom>(journal);
            },
            [this](HomeRoomModel& given) {
                built.append(QStringLiteral("clutter"));
                clutterHome = &given;
                return std::make_unique<PlaceholderRoom>();
            },
            [this](HomeRoomModel& given, StartupRoomModel& givenStartup) {
                built.append(QStringLiteral("protection"));
                protectionHome = &given;
                protectionStartup = &givenStartup;
                auto room = std::make_unique<FakeProtectionRoom>(journal);
                protection = room.get();
                return room;
            },
            [this](const SmartCareInputs& inputs) {
                built.append(QStringLiteral("smartCare"));
                smartCareSaw[0] = &inputs.home;
                smartCareSaw[1] = &inputs.optimize;
                smartCareSaw[2] = &inputs.startup;
                smartCareSaw[3] = &inputs.clutter;
                smartCareSaw[4] = &inputs.protection;
                return std::make_unique<FakeSmartCareRoom>(journal);
            },
            [this]() -> std::unique_ptr<CleanRoomModel> {
                built.append(QStringLiteral("clean"));
                if (makeClean)
                    return makeClean();
                return std::make_unique<FakeCleanRoom>(journal);
            },
        };
    }
};

// One main window's model over fakes: a settable probe and clock, rooms that write into
// the journal, usage events recorded there too, and a command bus, notification centre,
// busy-room list and activity store of its own.
struct WindowWorld {
    Journal journal;
    SettingsFixture settings;
    std::unique_ptr<Analytics> analytics = recordingAnalytics(&journal);
    QDateTime clock = QDateTime::fromString(QStringLiteral("2025-03-04T05:06:07Z"), Qt::ISODate);
    bool access = false;
    bool powerUser = false;
    AppCommands commands;
    NotificationCenter center;
    ModuleStateManager busy;
    QTemporaryDir storeDir;
    ActivityStore store{storeDir.filePath(QStringLiteral("activity.json"))};
    FakeRooms rooms{&journal};
    std::unique_ptr<FDAChecker> checker = probingChecker(&access);
    std::unique_ptr<ContentViewModel> window;

    // `defaultsFile`, when given, is the settings file the window's settings read; `clean`,
    // when given, builds the classic Clean room, `optimize` the Optimize room.
    explicit WindowWorld(bool classic, bool isUnderTest = false, const QString& defaultsFile = {},
                         std::function<std::unique_ptr<CleanRoomModel>()> clean = {},
                         std::function<std::unique_ptr<WindowRoomModel>()> optimize = {})
        : settings(defaultsFile), powerUser(classic)
    {
        rooms.makeClean = std::move(clean);
        rooms.makeOptimize = std::move(optimize);
        analytics->configure(std::nullopt, false, false);
        ContentViewModel::Deps deps;
        deps.isUnderTest = isUnderTest;
        deps.readPowerUser = [this] { return powerUser; };
        deps.fdaChecker = checker.get();
        deps.settings = settings.settings.get();
        deps.analytics = analytics.get();
        deps.commands = &commands;
        deps.activityStore = &store;
        deps.center = &center;
        deps.busy = &busy;
        deps.rooms = rooms.factories();
        deps.now = [this] { return clock; };
        window = std::make_unique<ContentViewModel>(std::move(deps));
    }
    WindowWorld(const WindowWorld&) = delete;
    WindowWorld& operator=(const WindowWorld&) = delete;
};
