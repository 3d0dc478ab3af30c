#include "protection/core/ProtectionRemediator.h"

#include "platform/FileReplacement.h"
#include "platform/WorkPool.h"
#include "protection/scan/ProtectionScanner.h"
#include "shared/DisplayText.h"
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

// How often an edit starts over on a file that changed while it was being rewritten.
constexpr int editRounds = 3;

// Turns the line of a shell start-up file into a dated comment, after a backup of the
// whole file in the Trash; the bytes moved there, or why nothing changed. The new file
// goes in only while the file is still what was read, so a line another program
// appends meanwhile is never lost: the edit then starts over on the longer file (with a
// backup of it), a few times at most. Blocking.
Removal<quint64> disableShellLine(const QString& path, const QString& shownPath, int line, const QString& hash,
                                  const QString& stamp, SafeRemoving* remover, const QString& stagingParent)
{
    using Remediator = ProtectionRemediator;
    // The file behind any links is read, checked and rewritten; the backup is named after
    // the path as the finding gives it, and messages show that path as the Mac names it.
    const QString file = QFileInfo(path).canonicalFilePath();
    if (file.isEmpty())
        return RemovalError::changedSinceScan();
    for (int round = 0; round < editRounds; ++round) {
        const std::optional<FileReplacement::Content> read = FileReplacement::read(file, Remediator::maxReadBytes);
        if (!read)
            return RemovalError::changedSinceScan();
        QList<QByteArray> lines = Remediator::splitLines(read->bytes);
        const Removal<QByteArray> flagged = Remediator::verifiedLine(lines, line, hash);
        if (!flagged)
            return flagged.error();
        if (flagged.value().endsWith('\\'))
            return RemovalError::lineContinues();
        if (Remediator::continuesFromAbove(lines, line - 1))
            return RemovalError::commandFailed(Remediator::continuedLineText());
        if (const Removal<Done> writable = Remediator::ensureWritable(file, shownPath); !writable)
            return writable.error();

        const Removal<quint64> backup = Remediator::backUp(read->bytes, Remediator::shellBackupName(path, stamp),
                                                           *remover, stagingParent, QFileInfo(path).path());
        if (!backup)
            return backup.error();
        const std::optional<FileReplacement::Content> again = FileReplacement::read(file, Remediator::maxReadBytes);
        if (!again || again->bytes != read->bytes)
            continue;

        const bool carriageReturn = lines.at(line - 1).endsWith('\r');
        lines[line - 1] = (u": # disabled by Brimvel "_s + stamp + u": "_s).toUtf8() + flagged.value()
                          + (carriageReturn ? QByteArray("\r") : QByteArray());
        const Removal<FileReplacement::Outcome> replaced =
            Remediator::replaceContents(file, lines.join('\n'), *again, shownPath);
        if (!replaced)
            return replaced.error();
        if (replaced.value() == FileReplacement::Outcome::replaced)
            return backup.value();
    }
    return RemovalError::commandFailed(path
                                       + u" kept changing while Brimvel rewrote it, so it was left as it is. Try again."_s);
}

// Whether the line ends in a backslash that is not itself escaped (one final carriage
// return dropped first): the shell then reads the next line as part of it.
bool endsInContinuation(QByteArrayView line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    qsizetype backslashes = 0;
    while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

// Whether the first character that is not a blank is "#".
bool isCommentLine(QByteArrayView line)
{
    for (const char c : line) {
        if (c != ' ' && c != '\t')
            return c == '#';
    }
    return false;
}

} // namespace

bool ProtectionRemediator::continuesFromAbove(const QList<QByteArray>& lines, qsizetype index)
{
    for (qsizetype at = index; at > 0; --at) {
        const QByteArray& above = lines.at(at - 1);
        if (!endsInContinuation(above))
            return false;
        if (!isCommentLine(above))
            return true;
    }
    return false;
}

QString ProtectionRemediator::continuedLineText()
{
    return u"This line continues the command on the line above it. Edit the file by hand."_s;
}

Removal<QByteArray> ProtectionRemediator::verifiedLine(const QList<QByteArray>& lines, int line, const QString& hash)
{
    if (line < 1 || line > lines.size())
        return RemovalError::changedSinceScan();
    QByteArray text = lines.at(line - 1);
    if (text.endsWith('\r'))
        text.chop(1);
    if (Sha256::hex(text) == hash)
        return text;
    // A command over several lines was found whole, at its first line: one comment cannot
    // disable it.
    QStringList texts;
    texts.reserve(lines.size());
    for (QByteArray each : lines) {
        if (each.endsWith('\r'))
            each.chop(1);
        texts.append(QString::fromUtf8(each));
    }
    for (const ProtectionScanner::LineSpan& span : ProtectionScanner::shellCommandSpans(texts)) {
        if (span.first == line - 1 && span.count > 1 && Sha256::hex(ProtectionScanner::spanBytes(lines, span)) == hash)
            return RemovalError::lineContinues();
    }
    return RemovalError::changedSinceScan();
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
    const QString shown = DisplayText::path(path, m_deps.roots);
    auto editing = QtConcurrent::run(&WorkPool::shared(), &disableShellLine, path, shown, line, hash, stamp,
                                     m_deps.remover, m_deps.stagingParent);
    co_return co_await editing;
}

QCoro::Task<Removal<quint64>> ProtectionRemediator::removeCronLine(int line, QString hash, QString stamp) const
{
    if (!m_deps.toolExists(crontabTool()))
        co_return RemovalError::commandFailed(crontabMissingText());
    const auto readCrontab = m_deps.readCrontab;
    const auto install = m_deps.runCrontabInstall;
    // The crontab stays bytes from the read to the install: a line in another encoding
    // is installed, and backed up, exactly as it was.
    const std::optional<QByteArray> bytes = co_await readCrontab();
    if (!bytes)
        co_return RemovalError::commandFailed(u"Could not read the crontab"_s);
    QList<QByteArray> lines = splitLines(*bytes);
    if (const Removal<QByteArray> flagged = verifiedLine(lines, line, hash); !flagged)
        co_return flagged.error();

    const Removal<quint64> backup =
        backUp(*bytes, u"crontab (Brimvel backup "_s + stamp + u')', *m_deps.remover, m_deps.stagingParent,
               m_deps.roots.home);
    if (!backup)
        co_return backup.error();
    const std::optional<QByteArray> again = co_await readCrontab();
    if (!again || *again != *bytes)
        co_return RemovalError::changedSinceScan();

    lines.removeAt(line - 1);
    if (co_await install(lines.join('\n')))
        co_return backup.value();

    const QString refused = u"crontab refused the change"_s;
    const std::optional<QByteArray> after = co_await readCrontab();
    if (after && *after == *bytes)
        co_return RemovalError::commandFailed(refused);
    if (co_await install(*bytes))
        co_return RemovalError::commandFailed(refused);
    co_return RemovalError::commandFailed(
        u"crontab refused the change and the original could not be put back; a backup is in the Trash"_s);
}

