#include "protection/core/ProtectionRemediator.h"

#include "platform/SafeFile.h"
#include "platform/WorkPool.h"
#include "shared/Sha256.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

// Removal of a line of a shell start-up file (turned into a dated comment) and of a line
// of the user's crontab (deleted), each after a backup of the whole file in the Trash.

namespace {

using namespace Qt::StringLiterals;

QString crontabMissingText()
{
    return QCoreApplication::translate("ProtectionRemediator",
                                       "crontab isn't available on this computer, so nothing was changed.");
}

// Turns the line of a shell start-up file into a dated comment, after a backup of the
// whole file in the Trash; the bytes moved there, or why nothing changed. Blocking.
Removal<quint64> disableShellLine(const QString& path, int line, const QString& hash, const QString& stamp,
                                  SafeRemoving* remover, const QString& stagingParent)
{
    using Remediator = ProtectionRemediator;
    // The file behind any links is read, checked and rewritten; messages and the backup
    // name use the path as the finding gives it.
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
    if (const Removal<Done> writable = Remediator::ensureWritable(file, path); !writable)
        return writable.error();

    const Removal<quint64> backup =
        Remediator::backUp(*bytes, Remediator::shellBackupName(path, stamp), *remover, stagingParent);
    if (!backup)
        return backup.error();
    const std::optional<QByteArray> again = SafeFile::readWhole(file, Remediator::maxReadBytes);
    if (!again || *again != *bytes)
        return RemovalError::changedSinceScan();

    const bool carriageReturn = lines.at(line - 1).endsWith('\r');
    lines[line - 1] = (u": # disabled by Brimvel "_s + stamp + u": "_s).toUtf8() + flagged.value()
                      + (carriageReturn ? QByteArray("\r") : QByteArray());
    if (const Removal<Done> replaced = Remediator::replaceContents(file, lines.join('\n'), path); !replaced)
        return replaced.error();
    return backup.value();
}

} // namespace

Removal<QByteArray> ProtectionRemediator::verifiedLine(const QList<QByteArray>& lines, int line, const QString& hash)
{
    if (line < 1 || line > lines.size())
        return RemovalError::changedSinceScan();
    QByteArray text = lines.at(line - 1);
    if (text.endsWith('\r'))
        text.chop(1);
    if (Sha256::hex(text) != hash)
        return RemovalError::changedSinceScan();
    return text;
}

QString ProtectionRemediator::shellBackupName(const QString& path, const QString& stamp)
{
    QString name = QFileInfo(path).fileName();
    if (name.startsWith(u'.'))
        name.remove(0, 1);
    return name + u" (Brimvel backup "_s + stamp + u')';
}

QCoro::Task<Removal<quint64>> ProtectionRemediator::removeShellLine(QString path, int line, QString hash,
                                                                    QString stamp) const
{
    // Reading, backing up and rewriting a file of up to maxReadBytes (the rewrite syncs)
    // is slow work: all of it runs on the pool, from plain values.
    auto editing = QtConcurrent::run(&WorkPool::shared(), &disableShellLine, path, line, hash, stamp, m_deps.remover,
                                     m_deps.stagingParent);
    co_return co_await editing;
}

QCoro::Task<Removal<quint64>> ProtectionRemediator::removeCronLine(int line, QString hash, QString stamp) const
{
    if (!m_deps.toolExists(crontabTool()))
        co_return RemovalError::commandFailed(crontabMissingText());
    const auto readCrontab = m_deps.readCrontab;
    const auto install = m_deps.runCrontabInstall;
    const std::optional<QString> text = co_await readCrontab();
    if (!text)
        co_return RemovalError::commandFailed(u"Could not read the crontab"_s);
    const QByteArray bytes = text->toUtf8();
    QList<QByteArray> lines = splitLines(bytes);
    if (const Removal<QByteArray> flagged = verifiedLine(lines, line, hash); !flagged)
        co_return flagged.error();

    const Removal<quint64> backup =
        backUp(bytes, u"crontab (Brimvel backup "_s + stamp + u')', *m_deps.remover, m_deps.stagingParent);
    if (!backup)
        co_return backup.error();
    const std::optional<QString> again = co_await readCrontab();
    if (!again || *again != *text)
        co_return RemovalError::changedSinceScan();

    lines.removeAt(line - 1);
    const QString shortened = QString::fromUtf8(lines.join('\n'));
    if (co_await install(shortened))
        co_return backup.value();

    const QString refused = u"crontab refused the change"_s;
    const std::optional<QString> after = co_await readCrontab();
    if (after && *after == *text)
        co_return RemovalError::commandFailed(refused);
    if (co_await install(*text))
        co_return RemovalError::commandFailed(refused);
    co_return RemovalError::commandFailed(
        u"crontab refused the change and the original could not be put back; a backup is in the Trash"_s);
}

