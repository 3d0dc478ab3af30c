#pragma once

#include "FixtureFiles.h"
#include "QtPrinters.h"
#include "platform/FreedesktopTrash.h"
#include "platform/SafeRemoval.h"
#include "platform/ToolRunning.h"
#include "platform/UserIdentity.h"
#include "protection/core/ProtectionRemediator.h"
#include "shared/PrivilegedRunning.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QCoroTask>

#include <algorithm>
#include <functional>
#include <memory>

// The real removal step, aimed at a Trash inside the test's folder. Counts its calls
// and can be told to fail every move.
class TemporaryTrashRemover : public SafeRemoving {
public:
    explicit TemporaryTrashRemover(QString trash) : m_trash(std::move(trash)) {}
    Fallible<QString> moveToTrash(const RemovalTarget& target) override
    {
        targets.append(target);
        if (whileMoving)
            whileMoving();
        if (failure)
            return *failure;
        return SafeRemoval::moveToTrash(target, FreedesktopTrash::Locations{m_trash, UserIdentity::realUserID()});
    }
    Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget& target) override
    {
        // A removal never deletes; only a copy put in this remover's own Trash may be taken
        // back out of it.
        if (target.root != RemovalTarget::rootBytes(m_trash + QStringLiteral("/files")))
            return Failure{QStringLiteral("test"), 1, QStringLiteral("a removal never deletes")};
        return SafeRemoval::deleteForGood(target);
    }
    QList<RemovalTarget> targets;
    std::optional<Failure> failure;
    std::function<void()> whileMoving;  // runs at each move, before it is made

private:
    QString m_trash;
};

// A tool runner that records every run and answers from the test's function.
class RecordingToolRunner : public ToolRunning {
public:
    struct Call {
        QString executable;
        QStringList arguments;
        QByteArray input;
        double timeLimit = 0;
    };
    // Default: the tool exits 0 without output.
    std::function<ToolResult(const Call&)> answer = [](const Call&) { return ToolResult{0, {}, {}}; };
    QList<Call> calls;

    QCoro::Task<ToolResult> run(QString executable, QStringList arguments, QByteArray input, double timeLimit) override
    {
        calls.append({executable, arguments, input, timeLimit});
        co_return answer(calls.back());
    }
    QList<QStringList> argumentsOf(const QString& executable) const
    {
        QList<QStringList> lists;
        for (const Call& call : calls) {
            if (call.executable == executable)
                lists.append(call.arguments);
        }
        return lists;
    }
};

// An administrator runner that records each batch and answers from the test's function.
class RecordingAdministrator : public PrivilegedRunning {
public:
    std::function<Fallible<QList<CommandResult>>(const QStringList&)> onBatch = [](const QStringList& lines) {
        return Fallible<QList<CommandResult>>(QList<CommandResult>(lines.size()));
    };
    QList<QStringList> batches;
    QStringList commands;

    QCoro::Task<Fallible<CommandResult>> runCommand(QString executable, QStringList) override
    {
        commands.append(executable);
        co_return Failure{QStringLiteral("test"), 1, QStringLiteral("the remediator runs its tools elsewhere")};
    }
    QCoro::Task<Fallible<QList<CommandResult>>> runPrivilegedCommands(QStringList lines) override
    {
        batches.append(lines);
        co_return onBatch(lines);
    }
};

// A fake home, a fake system root and a Trash, all inside one temporary folder, with
// the remediator's tools and administrator runner recorded.
struct RemediatorFixture {
    QTemporaryDir dir;
    QString home = dir.filePath(QStringLiteral("home"));
    QString root = dir.filePath(QStringLiteral("root"));
    QString trash = home + QStringLiteral("/.local/share/Trash");
    QString volumes = dir.filePath(QStringLiteral("media"));
    TemporaryTrashRemover remover{trash};
    std::shared_ptr<RecordingToolRunner> tools = std::make_shared<RecordingToolRunner>();
    RecordingAdministrator administrator;
    QStringList stopped;  // what stopRunning was asked to stop
    std::optional<QString> stopFailure;
    std::function<void(const QString&)> whileStopping;  // runs inside stopRunning

    RemediatorFixture()
    {
        QDir().mkpath(home);
        QDir().mkpath(root);
        QDir().mkpath(volumes);
    }

    ProtectionRemediator::Deps deps()
    {
        ProtectionRemediator::Deps deps;
        deps.runner = &administrator;
        deps.tools = tools;
        deps.remover = &remover;
        deps.uid = 501;
        deps.roots = PathRoots{home, root, dir.filePath(QStringLiteral("tmp"))};
        deps.homeTrash = trash;
        deps.stagingParent = home + QStringLiteral("/Library/Application Support/Brimvel");
        deps.timeZone = QTimeZone::utc();
        deps.volumesFolder = volumes;
        deps.toolExists = [](const QString&) { return true; };
        deps.stopRunning = [this](QString path) -> QCoro::Task<std::optional<QString>> {
            stopped.append(path);
            if (whileStopping)
                whileStopping(path);
            co_return stopFailure;
        };
        return deps;
    }

    // The names in the Trash's files folder, sorted.
    QStringList trashed() const
    {
        QStringList names = QDir(trash + QStringLiteral("/files"))
                                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        std::sort(names.begin(), names.end());
        return names;
    }
    bool hasTrashEntry(const QString& name) const
    {
        return QFileInfo::exists(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
    }
    // Where a restore from the Trash would put the trashed item: the Path of its info file.
    QString trashedRestorePath(const QString& name) const
    {
        QFile info(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        if (!info.open(QIODevice::ReadOnly))
            return QStringLiteral("<no info file>");
        for (const QByteArray& line : info.readAll().split('\n')) {
            if (line.startsWith("Path="))
                return QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(5)));
        }
        return QStringLiteral("<no Path>");
    }
    QByteArray trashedContents(const QString& name) const
    {
        QFile file(trash + QStringLiteral("/files/") + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

inline QByteArray readAll(const QString& path)
{
    return FixtureFiles::read(path);
}

inline void PrintTo(const RemovalError& error, std::ostream* out)
{
    *out << "RemovalError(" << int(error.kind) << ", \"" << error.text.toStdString() << "\")";
}

// The outcome of a removal as one printable value.
inline QString outcome(const Removal<quint64>& removal)
{
    if (removal.ok())
        return QStringLiteral("moved %1 bytes").arg(removal.value());
    return QStringLiteral("error %1: %2").arg(int(removal.error().kind)).arg(removal.error().text);
}
