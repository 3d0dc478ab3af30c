#include "protection/core/ProtectionRemediator.h"

#include "platform/SafeFile.h"
#include "platform/WorkPool.h"
#include "protection/scan/ProtectionScanner.h"
#include "shared/DisplayText.h"
#include "shared/PrivilegedBatch.h"
#include "shared/Sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

#include <QCoroFuture>

// Removal of a line of a system-wide shell start-up file (/etc/zshrc and the like), which
// only an administrator may change. The line becomes the same dated comment as in the
// user's own files, after a backup of the whole file in the Trash. The edit itself is made
// by our administrator helper, run by one administrator line under one password prompt:
// it is handed the file's place, the digest of the bytes read here, the line's number and
// hash and the date, all on its command line, and makes the edit from the file it opens
// itself. Nothing a program of the user's could change while the prompt is up is read as
// root.

namespace {

using namespace Qt::StringLiterals;

// What the administrator line needs, besides the line's number, hash and date.
struct Prepared {
    QString root;      // the file-system root the helper starts from
    QString relative;  // the file below it
    QString digest;    // SHA-256 of the bytes read and backed up
    quint64 backup = 0;
    RemovalTarget backupPlace;  // where the backup went in the Trash
};

QString linkText(const QString& path)
{
    return path + u" is reached through a symbolic link, so Brimvel left it as it is. Edit it by hand."_s;
}

QString backupLeftText(const QString& path)
{
    return u"The copy of "_s + path + u" that Brimvel made before the change is in the Trash."_s;
}

// The text and the sentence after it, the text ended as a sentence first: "Cancelled", or a
// prompt's own words, may end without a full stop.
QString followedBy(const QString& text, const QString& sentence)
{
    const bool ended = text.endsWith(u'.') || text.endsWith(u'!') || text.endsWith(u'?');
    return text + (ended ? u" "_s : u". "_s) + sentence;
}

QString notAFolderText(const QString& path)
{
    return u"A folder on the way to "_s + path
           + u" is no longer a folder, so Brimvel left the file as it is. Check the folder, then try again."_s;
}

// The failure of an edit that changed nothing, with the backup of the file taken back out of
// the Trash, where it would only puzzle; where it cannot be, the failure says it is there.
QCoro::Task<RemovalError> withBackupTakenBack(RemovalError failure, RemovalTarget backup, SafeRemoving* remover,
                                              QString shown)
{
    auto takingBack =
        QtConcurrent::run(&WorkPool::shared(), &ProtectionRemediator::takeBack, backup, std::ref(*remover));
    if (!co_await takingBack)
        failure.text = followedBy(failure.text, backupLeftText(shown));
    co_return failure;
}

// Reads and checks the line and backs the file up. Blocking.
Removal<Prepared> prepare(const QString& path, const QString& shownPath, int line, const QString& hash,
                          const QString& stamp, SafeRemoving* remover, const QString& stagingParent,
                          const QString& root)
{
    using Remediator = ProtectionRemediator;
    // The file is read the way the helper will reach it: each folder from the root down,
    // and the file itself, without following a link.
    const QString rootFolder = root.isEmpty() ? u"/"_s : QDir::cleanPath(root);
    const RemovalTarget place = RemovalTarget::forPath(rootFolder, QDir::cleanPath(path), FileIdentity{});
    if (!place.isValid())
        return RemovalError::changedSinceScan();
    const Fallible<QByteArray> bytes = SafeRemoval::readFile(place, Remediator::maxReadBytes);
    if (!bytes) {
        if (bytes.error().domain == SafeRemoval::changedDomain() && bytes.error().code == SafeRemoval::Replaced)
            return RemovalError::commandFailed(linkText(shownPath));
        if (bytes.error().domain == SafeRemoval::changedDomain() && bytes.error().code == SafeRemoval::NotAFolder)
            return RemovalError::commandFailed(notAFolderText(shownPath));
        return RemovalError::changedSinceScan();
    }
    const QList<QByteArray> lines = Remediator::splitLines(bytes.value());
    const Removal<QByteArray> flagged = Remediator::verifiedLine(lines, line, hash);
    if (!flagged)
        return flagged.error();
    if (flagged.value().endsWith('\\'))
        return RemovalError::lineContinues();
    if (Remediator::continuesFromAbove(lines, line - 1))
        return RemovalError::commandFailed(Remediator::continuedLineText());

    RemovalTarget backupPlace;
    const Removal<quint64> backup = Remediator::backUp(bytes.value(), Remediator::shellBackupName(path, stamp),
                                                       *remover, stagingParent, QFileInfo(path).path(), &backupPlace);
    if (!backup)
        return backup.error();
    return Prepared{QFile::decodeName(place.root), QFile::decodeName(place.relative), Sha256::hex(bytes.value()),
                    backup.value(), backupPlace};
}

} // namespace

bool ProtectionRemediator::isSystemShellFile(const QString& path) const
{
    return ProtectionScanner::systemShellFiles(m_deps.roots).contains(QDir::cleanPath(path));
}

QString ProtectionRemediator::systemShellLine(const QString& helper, const QString& root, const QString& relative,
                                              const QString& digest, int line, const QString& hash,
                                              const QString& stamp)
{
    return PrivilegedBatch::trustedHelperLine(helper, {u"disable-line"_s, u"--root"_s, root, u"--file"_s, relative,
                                                       u"--digest"_s, digest, u"--line"_s, QString::number(line),
                                                       u"--hash"_s, hash, u"--stamp"_s, stamp});
}

QCoro::Task<Removal<quint64>> ProtectionRemediator::removeSystemShellLine(QString path, int line, QString hash,
                                                                          QString stamp) const
{
    // A helper that others could change is refused before any backup or prompt.
    const QString helper = m_deps.administratorHelper;
    if (!m_deps.helperIsTrusted(helper))
        co_return RemovalError::commandFailed(PrivilegedBatch::untrustedHelper(helper).localizedDescription);
    // Reading, checking and backing up the file is slow work: it runs on the pool.
    const QString shown = DisplayText::path(path, m_deps.roots);
    auto preparing = QtConcurrent::run(&WorkPool::shared(), &prepare, path, shown, line, hash, stamp,
                                       m_deps.remover, m_deps.stagingParent, m_deps.roots.root);
    const Removal<Prepared> prepared = co_await preparing;
    if (!prepared)
        co_return prepared.error();
    const Prepared& edit = prepared.value();
    const QStringList lines{systemShellLine(helper, edit.root, edit.relative, edit.digest, line, hash, stamp)};
    PrivilegedRunning* runner = m_deps.runner;
    const Fallible<QList<CommandResult>> batch = co_await runner->runPrivilegedCommands(lines);
    // The batch ran nothing (the password was not asked, or not given).
    if (!batch)
        co_return co_await withBackupTakenBack(administratorFailure(batch.error()), edit.backupPlace, m_deps.remover,
                                               shown);
    if (batch.value().isEmpty())
        co_return RemovalError::commandFailed(u"Could not rewrite "_s + shown);
    const CommandResult& result = batch.value().front();
    const QString& output = result.output;
    if (result.exitCode == 0 && output.contains(disabledMarker()))
        co_return edit.backup;
    if (output.contains(changedMarker()))
        co_return RemovalError::changedSinceScan();
    if (output.contains(u"brimvel-link"_s))
        co_return RemovalError::commandFailed(linkText(shown));
    if (output.contains(u"brimvel-not-a-folder"_s))
        co_return RemovalError::commandFailed(notAFolderText(shown));
    // Root's step found the file, or a folder on the way to it, not root's alone, and left it.
    if (output.contains(PrivilegedBatch::notRootsMarker()))
        co_return co_await withBackupTakenBack(RemovalError::commandFailed(PrivilegedBatch::notRootsAloneText(shown)),
                                               edit.backupPlace, m_deps.remover, shown);
    if (output.contains(u"brimvel-user-mount"_s))
        co_return RemovalError::commandFailed(
            shown + u" is on a file system that a user may have mounted, which Brimvel does not touch as "
                   "administrator, so it was left as it is."_s);
    if (output.contains(u"brimvel-hard-links"_s))
        co_return RemovalError::commandFailed(
            shown + u" has other hard links, which a new copy would leave behind, so Brimvel left it as it is. "
                   "Edit it by hand."_s);
    if (output.contains(u"brimvel-kept-changing"_s))
        co_return RemovalError::commandFailed(
            shown + u" kept changing while Brimvel rewrote it, so it was left as it is. Try again."_s);
    if (output.contains(PrivilegedBatch::untrustedHelperMarker()))
        co_return RemovalError::commandFailed(PrivilegedBatch::untrustedHelper(helper).localizedDescription);
    // What the batch itself said of the command (stopped at its time limit, its helper
    // ended, a result that cannot be trusted) is what happened: never said as a plain
    // failure to rewrite, which would claim the file unchanged.
    if (!result.error.isEmpty())
        co_return RemovalError::commandFailed(shown + u": "_s + result.error);
    co_return RemovalError::commandFailed(u"Could not rewrite "_s + shown);
}
