#pragma once

#include "platform/Fallible.h"
#include "platform/FileTrasher.h"
#include "platform/SafeRemoval.h"
#include "shared/AnalyticsSink.h"
#include "shared/FunnelEvent.h"
#include "shared/PrivilegedRunning.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <QCoroSignal>
#include <QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// A door that a fake keeps shut until the test opens it, so a test can look at a
// core while it waits at a suspension point.
class Gate : public QObject {
    Q_OBJECT

public:
    bool isOpen() const { return m_open; }
    void open()
    {
        m_open = true;
        emit opened();
    }
    QCoro::Task<> wait()
    {
        if (!m_open)
            co_await qCoro(this, &Gate::opened);
    }

signals:
    void opened();

private:
    bool m_open = false;
};

// A PrivilegedRunning that answers from the test's functions and remembers every call.
class FakeRunner : public PrivilegedRunning {
public:
    struct Call {
        QString executable;
        QStringList arguments;
        bool operator==(const Call&) const = default;
    };

    // Default: every program exits 0 without output.
    std::function<Fallible<CommandResult>(const QString&, const QStringList&)> onCommand =
        [](const QString&, const QStringList&) { return Fallible<CommandResult>(CommandResult{}); };
    // Default: the batch runs and every line exits 0.
    std::function<Fallible<QList<CommandResult>>(const QStringList&)> onBatch = [](const QStringList& lines) {
        return Fallible<QList<CommandResult>>(QList<CommandResult>(lines.size()));
    };
    // When set, batches wait for it to open.
    Gate* batchGate = nullptr;
    // When set, direct commands wait for it to open.
    Gate* commandGate = nullptr;
    // When set, what the runner says of a copy that runs no administrator steps.
    std::optional<QString> withoutSteps;

    QList<Call> commands;
    QList<QStringList> batches;

    QCoro::Task<Fallible<CommandResult>> runCommand(QString executable, QStringList arguments) override
    {
        commands.append({executable, arguments});
        if (commandGate)
            co_await commandGate->wait();
        co_return onCommand(executable, arguments);
    }

    QCoro::Task<Fallible<QList<CommandResult>>> runPrivilegedCommands(QStringList lines) override
    {
        batches.append(lines);
        if (batchGate)
            co_await batchGate->wait();
        co_return onBatch(lines);
    }

    std::optional<QString> withoutAdministratorSteps() const override { return withoutSteps; }

    static Failure refusal()
    {
        return Failure{QStringLiteral("Brimvel.PrivilegedHelper"), -128, QStringLiteral("User canceled.")};
    }
    static Failure notStarted(const QString& executable)
    {
        return Failure{QStringLiteral("POSIX"), 2,
                       QStringLiteral("“%1” could not be started: No such file or directory").arg(executable)};
    }
};

// A Trashing (and removal step) that really moves nothing: it removes the file (so a
// rescan no longer finds it) unless told to fail, and remembers the paths and the thread
// of the last call. Read `paths` once the caller's work is over.
class FakeTrasher : public Trashing, public SafeRemoving {
public:
    Fallible<QString> moveToTrash(const RemovalTarget& target) override
    {
        if (missingIsGone && !QFileInfo::exists(target.displayPath()))
            return Failure{SafeRemoval::changedDomain(), SafeRemoval::Gone, QStringLiteral("gone")};
        const TrashResult moved = moveToTrash(target.displayPath());
        if (!moved)
            return moved.error();
        return moved.value().value_or(QString());
    }
    Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget& target) override
    {
        const TrashResult moved = moveToTrash(target.displayPath());
        if (!moved)
            return moved.error();
        return TrashEmptying::Removed{};
    }

    QStringList paths;
    QStringList failing;  // paths whose move fails
    // A path no longer there fails as gone, as with the system's removal step.
    bool missingIsGone = false;
    std::atomic<QThread*> lastThread{nullptr};

    TrashResult moveToTrash(const QString& path) override
    {
        lastThread = QThread::currentThread();
        paths.append(path);
        if (failing.contains(path))
            return Failure::fromErrno(13);
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
        return std::optional<QString>(QStringLiteral("/Trash/") + path.section(u'/', -1));
    }
};

// An analytics sink that keeps every event.
class RecordingSink : public AnalyticsSink {
public:
    QList<QString> names;
    QList<EventParameters> parameters;

    void send(const QString& name, const EventParameters& values) override
    {
        names.append(name);
        parameters.append(values);
    }
};
