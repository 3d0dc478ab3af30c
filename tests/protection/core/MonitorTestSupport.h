#pragma once

#include "protection/core/MonitorCore.h"
#include "protection/core/MonitorProcesses.h"
#include "protection/scan/TrustStore.h"
#include "protection/signatures/KnownFindingsStore.h"
#include "shared/NotificationScheduling.h"

#include "Waits.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <QCoroTask>
#include <QCoroTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace MonitorTest {

// Records the alerts it is asked to show; permission can be refused.
class FakeNotifications final : public NotificationScheduling {
public:
    struct Posted {
        QString identifier;
        QString title;
        QString body;
        NotificationUserInfo userInfo;
        QString category;
    };
    QList<Posted> posted;
    bool granted = true;
    int permissionRequests = 0;

    QCoro::Task<Fallible<bool>> requestAuthorization() override
    {
        ++permissionRequests;
        co_return Fallible<bool>(granted);
    }
    QCoro::Task<bool> isAuthorized() override { co_return granted; }
    QCoro::Task<> cancel(QString) override { co_return; }
    QCoro::Task<bool> isDenied() override { co_return !granted; }
    QCoro::Task<> registerCategories() override { co_return; }
    QCoro::Task<Fallible<>> schedule(QString identifier, QString title, QString body, NotificationUserInfo info,
                                     QString category) override
    {
        posted.append({identifier, title, body, info, category});
        co_return Fallible<>();
    }
    QCoro::Task<Fallible<>> schedule(QString, QString, QString, QString, QDateTime) override { co_return Fallible<>(); }
};

// A process table given tick by tick. Copies share the script; each copy keeps its own
// idea of which executables it knows, as the real watcher keeps its cache.
class FakeProcesses final : public MonitorProcesses {
public:
    struct Script {
        std::mutex mutex;
        std::deque<std::optional<ProcessTickResult>> ticks;  // the next ticks; empty: a steady empty table
        std::optional<ProcessTickResult> steady = ProcessTickResult{};
        QHash<ProcessIdentity, QString> executables;        // what the watcher knows after each tick
        int tickCount = 0;
        QList<ProcessMatch> stopped;
        QStringList stoppedPaths;
        std::optional<QString> stopResult;
    };

    explicit FakeProcesses(std::shared_ptr<Script> script = std::make_shared<Script>()) : script(std::move(script)) {}

    std::shared_ptr<MonitorProcesses> clone() const override { return std::make_shared<FakeProcesses>(script); }

    std::optional<ProcessTickResult> tick(const QSet<QString>&) override
    {
        std::lock_guard guard(script->mutex);
        ++script->tickCount;
        if (script->ticks.empty())
            return script->steady;
        std::optional<ProcessTickResult> next = script->ticks.front();
        script->ticks.pop_front();
        return next;
    }
    std::optional<QString> executablePath(const ProcessIdentity& identity) const override
    {
        std::lock_guard guard(script->mutex);
        const auto it = script->executables.constFind(identity);
        return it != script->executables.cend() ? std::optional<QString>(*it) : std::nullopt;
    }
    QCoro::Task<std::optional<QString>> stop(ProcessMatch match) override
    {
        script->stopped.append(match);
        std::optional<QString> result = script->stopResult;  // a member would be moved from
        co_return result;
    }
    QCoro::Task<std::optional<QString>> stopRunningFrom(QString path) override
    {
        script->stoppedPaths.append(path);
        std::optional<QString> result = script->stopResult;
        co_return result;
    }

    std::shared_ptr<Script> script;
};

// A clock that only moves when the watch sleeps.
struct VirtualClock {
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
    QList<double> sleeps;
    // Each sleep hands the event loop a turn and then moves the clock on.
    QCoro::Task<> sleep(double seconds)
    {
        sleeps.append(seconds);
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        now = now.addMSecs(qint64(seconds * 1000.0));
    }
};

inline bool runUntil(const std::function<bool()>& done, int milliseconds = Waits::patient)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done())
            return true;
        QThread::msleep(1);
    }
    return done();
}

inline void runFor(int milliseconds)
{
    runUntil([] { return false; }, milliseconds);
}

} // namespace MonitorTest
