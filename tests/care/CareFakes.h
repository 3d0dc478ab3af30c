#pragma once

#include "shared/AnalyticsSink.h"
#include "shared/PrivilegedRunning.h"

#include <QCoroTimer>

#include "platform/SafeRemoval.h"

#include "FakeRemover.h"

#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// Usage events as the sinks receive them.
struct RecordingSink : AnalyticsSink {
    QStringList names;
    // Parallel to `names`: the same index in both lists is the same event.
    QList<EventParameters> parameters;
    void send(const QString& name, const EventParameters& values) override
    {
        names.append(name);
        parameters.append(values);
    }
};

// The maintenance runner's programs: answers from the test's settings.
class FakeRunner : public PrivilegedRunning {
public:
    qint32 commandExit = 0;        // exit status of every program run as the user
    bool batchRefused = false;     // the password prompt is refused
    qint32 batchLineExit = 0;      // exit status of every administrator line
    int delayMs = 0;               // each call waits this long first
    bool hold = false;             // calls wait while this is set
    int commandCalls = 0;
    int batchCalls = 0;

    QCoro::Task<Fallible<CommandResult>> runCommand(QString, QStringList) override
    {
        // Counted before any wait, so a test can see a call that is still held.
        ++commandCalls;
        if (delayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
        // Read again after each 5 ms sleep: clearing `hold` lets the call go on, and leaving it
        // set keeps the call from ever finishing.
        while (hold)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        // A non-zero exit is still a successful Fallible holding a failed result. `commandExit` is
        // read after the waits, so a change made during a hold counts.
        co_return Fallible<CommandResult>(CommandResult{commandExit, {}, commandExit ? QStringLiteral("broken") : QString()});
    }

    QCoro::Task<Fallible<QList<CommandResult>>> runPrivilegedCommands(QStringList commands) override
    {
        ++batchCalls;
        if (delayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
        while (hold)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        // A refusal fails the whole batch, with no result for any line.
        if (batchRefused)
            co_return Fallible<QList<CommandResult>>(
                Failure{QStringLiteral("Brimvel.PrivilegedHelper"), -128, QStringLiteral("User cancelled.")});
        // One result per command: three commands with `batchLineExit` 1 give three results of exit
        // 1.
        co_return Fallible<QList<CommandResult>>(QList<CommandResult>(commands.size(), CommandResult{batchLineExit, {}, {}}));
    }
};

#include "shared/NotificationScheduling.h"

// The notification centre: records what is posted and answers permission from fields.
class FakeNotifications : public NotificationScheduling {
public:
    struct Posted {
        QString identifier;
        QString title;
        QString body;
        QString category;
        QDateTime at;  // invalid: delivered at once
        bool operator==(const Posted&) const = default;
    };

    bool authorized = true;
    bool grantOnRequest = true;
    bool failPosting = false;
    int delayMs = 0;        // each scheduling waits this long
    std::function<void()> onAuthorizedAsked;
    QList<Posted> posted;   // every request, in order
    QHash<QString, Posted> pending;  // dated requests not cancelled
    QStringList cancelled;
    int authorizationRequests = 0;

    QCoro::Task<Fallible<bool>> requestAuthorization() override
    {
        ++authorizationRequests;
        // Leaves `authorized` alone, so a grant does not change what isAuthorized() answers.
        co_return Fallible<bool>(grantOnRequest);
    }
    QCoro::Task<bool> isAuthorized() override
    {
        // Runs before `authorized` is read, so the hook can still change this answer.
        if (onAuthorizedAsked)
            onAuthorizedAsked();
        co_return authorized;
    }
    QCoro::Task<> cancel(QString identifier) override
    {
        cancelled.append(identifier);
        // `posted` keeps the request as history.
        pending.remove(identifier);
        co_return;
    }
    QCoro::Task<bool> isDenied() override { co_return !authorized; }
    QCoro::Task<> registerCategories() override { co_return; }
    QCoro::Task<Fallible<>> schedule(QString identifier, QString title, QString body, NotificationUserInfo,
                                     QString category) override
    {
        if (failPosting)
            co_return Fallible<>(Failure{QStringLiteral("Test"), 1, QStringLiteral("The centre is closed.")});
        // Undated requests never enter `pending`.
        posted.append({identifier, title, body, category, {}});
        co_return Fallible<>();
    }
    QCoro::Task<Fallible<>> schedule(QString identifier, QString title, QString body, QString category,
                                     QDateTime at) override
    {
        if (delayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
        // Checked after the delay; a failure records nothing.
        if (failPosting)
            co_return Fallible<>(Failure{QStringLiteral("Test"), 1, QStringLiteral("The centre is closed.")});
        posted.append({identifier, title, body, category, at});
        // Scheduling an identifier again replaces its entry here, while `posted` gains a second
        // one.
        pending.insert(identifier, {identifier, title, body, category, at});
        co_return Fallible<>();
    }
};
