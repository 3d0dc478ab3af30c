#include "protection/core/ProtectionRemediator.h"

#include "platform/SafeFile.h"
#include "platform/WorkPool.h"
#include "protection/scan/ProtectionScanner.h"
#include "shared/DisplayText.h"
#include "shared/ShellQuote.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

// Removal of a line of a system-wide shell start-up file (/etc/zshrc and the like), which
// only an administrator may change. The line becomes the same dated comment as in the
// user's own files, after a backup of the whole file in the Trash; the file itself is
// rewritten by one administrator line under one password prompt, as a system launch
// item is removed.

namespace {

using namespace Qt::StringLiterals;

// What the administrator line needs: the file, and the bytes read and to write, staged
// in a folder of the user's.
struct Prepared {
    QString file;      // the start-up file, links resolved
    QString staging;   // the folder holding "read" and "rewritten"
    quint64 backup = 0;
};

bool writeStaged(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// Reads and checks the line, backs the file up and stages both versions. Blocking.
Removal<Prepared> prepare(const QString& path, const QString& shownPath, int line, const QString& hash,
                          const QString& stamp, SafeRemoving* remover, const QString& stagingParent)
{
    using Remediator = ProtectionRemediator;
    const QString file = QFileInfo(path).canonicalFilePath();
    if (file.isEmpty())
        return RemovalError::changedSinceScan();
    const std::optional<QByteArray> bytes = SafeFile::readWhole(file, Remediator::maxReadBytes);
    if (!bytes)
        return RemovalError::changedSinceScan();
    QList<QByteArray> lines = Remediator::splitLines(*bytes);
    const Removal<QByteArray> flagged = Remediator::verifiedLine(lines, line, hash);
    if (!flagged)
        return flagged.error();
    if (flagged.value().endsWith('\\'))
        return RemovalError::lineContinues();

    const Removal<quint64> backup =
        Remediator::backUp(*bytes, Remediator::shellBackupName(path, stamp), *remover, stagingParent);
    if (!backup)
        return backup.error();

    const bool carriageReturn = lines.at(line - 1).endsWith('\r');
    lines[line - 1] = (u": # disabled by Brimvel "_s + stamp + u": "_s).toUtf8() + flagged.value()
                      + (carriageReturn ? QByteArray("\r") : QByteArray());
    const QString staging =
        stagingParent + u"/Brimvel-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!QDir().mkpath(staging) || !writeStaged(staging + u"/read"_s, *bytes)
        || !writeStaged(staging + u"/rewritten"_s, lines.join('\n'))) {
        QDir(staging).removeRecursively();
        return RemovalError::commandFailed(u"Could not rewrite "_s + shownPath);
    }
    return Prepared{file, staging, backup.value()};
}

} // namespace

bool ProtectionRemediator::isSystemShellFile(const QString& path) const
{
    return ProtectionScanner::systemShellFiles(m_deps.roots).contains(QDir::cleanPath(path));
}

QString ProtectionRemediator::systemShellLine(const QString& file, const QString& read, const QString& rewritten)
{
    const auto q = [](const QString& text) { return ShellQuote::quote(text); };
    const QFileInfo info(file);
    const QString temporary = q(info.path() + u"/."_s + info.fileName() + u".brimvel-"_s
                                + QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString target = q(file);
    // The file must still be a regular file holding what was read; a copy of it, made
    // with its owner and mode, takes the new bytes and replaces it in one rename.
    return u"{ [ -f "_s + target + u" ] && [ ! -L "_s + target + u" ] && /usr/bin/cmp -s "_s + q(read) + u' ' + target
           + u"; } || { echo "_s + changedMarker() + u"; false; }"_s + u" && /bin/cp -p "_s + target + u' ' + temporary
           + u" && /bin/cat "_s + q(rewritten) + u" > "_s + temporary + u" && /bin/mv -f "_s + temporary + u' ' + target
           + u" && echo "_s + disabledMarker() + u" || { /bin/rm -f "_s + temporary + u"; false; }"_s;
}

QCoro::Task<Removal<quint64>> ProtectionRemediator::removeSystemShellLine(QString path, int line, QString hash,
                                                                          QString stamp) const
{
    // Reading, checking and backing up the file is slow work: it runs on the pool.
    const QString shown = DisplayText::path(path, m_deps.roots);
    auto preparing = QtConcurrent::run(&WorkPool::shared(), &prepare, path, shown, line, hash, stamp, m_deps.remover,
                                       m_deps.stagingParent);
    const Removal<Prepared> prepared = co_await preparing;
    if (!prepared)
        co_return prepared.error();
    const QString staging = prepared.value().staging;
    const QStringList lines{
        systemShellLine(prepared.value().file, staging + u"/read"_s, staging + u"/rewritten"_s)};
    PrivilegedRunning* runner = m_deps.runner;
    const Fallible<QList<CommandResult>> batch = co_await runner->runPrivilegedCommands(lines);
    QDir(staging).removeRecursively();
    if (!batch)
        co_return administratorFailure(batch.error());
    if (batch.value().isEmpty())
        co_return RemovalError::commandFailed(u"Could not rewrite "_s + shown);
    const CommandResult& result = batch.value().front();
    if (result.exitCode == 0 && result.output.contains(disabledMarker()))
        co_return prepared.value().backup;
    if (result.output.contains(changedMarker()))
        co_return RemovalError::changedSinceScan();
    co_return RemovalError::commandFailed(u"Could not rewrite "_s + shown);
}
