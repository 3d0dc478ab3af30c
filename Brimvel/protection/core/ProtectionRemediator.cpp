/*
 * Removes what a finding points at. remove() hands a copy of the remediator to the coroutine
 * run(), which picks the step by the kind of source and refuses history commands and processes.
 * The helpers before it serve such steps: they test paths against the protected folders, put a
 * copy of a file's bytes in the Trash, and rewrite a file against the content that was read. The
 * constructor fills in every service the caller left out, and some defaults are built from earlier
 * ones, so its order matters. Failures are returned as RemovalError values.
 */
#include "protection/core/ProtectionRemediator.h"

#include "platform/AdministratorHelper.h"
#include "platform/FileSave.h"
#include "platform/FreedesktopTrash.h"
#include "platform/MountTable.h"
#include "platform/PathBytes.h"
#include "platform/PathStat.h"
#include "platform/PathStatus.h"
#include "platform/ProcessToolRunner.h"
#include "platform/PropertyList.h"
#include "platform/SafeFile.h"
#include "platform/UserIdentity.h"
#include "protection/scan/ProtectionScanner.h"
#include "shared/PrivilegedHelperManager.h"
#include "shared/Sha256.h"
#include "shared/ShellQuote.h"
#include "shared/StartupCommands.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

// Gives one piece more than there are newlines, so joining the pieces with a newline restores the
// exact bytes: "a\nb\n" gives "a", "b" and an empty piece, and empty input gives one empty piece.
// A carriage return stays at the end of its line.
QList<QByteArray> ProtectionRemediator::splitLines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) {
            lines.append(bytes.mid(start));
            return lines;
        }
        lines.append(bytes.mid(start, end - start));
        start = end + 1;
    }
}

QString ProtectionRemediator::stamp(const QDateTime& date, const QTimeZone& timeZone)
{
    // QDateTime writes format strings with the C locale and the Gregorian calendar.
    return date.toTimeZone(timeZone).toString(QStringLiteral("yyyy-MM-dd"));
}

QString ProtectionRemediator::defaultStagingParent(const PathRoots& roots)
{
    return roots.applicationSupport();
}

// Writes the bytes to a file in a new staging folder, moves that file to the Trash and deletes the
// folder. `name` must be a bare file name, as a slash would lead out of the folder. Returns the
// number of bytes, or backupFailed. `place` may be null, and it is filled only when the copy can
// be found in the Trash afterwards, so success alone does not mean it was set.
Removal<quint64> ProtectionRemediator::backUp(const QByteArray& bytes, const QString& name, SafeRemoving& remover,
                                              const QString& stagingParent, const QString& restoreFolder,
                                              RemovalTarget* place)
{
    const QString folderName = QStringLiteral("Brimvel-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString folder = stagingParent + u'/' + folderName;
    // Every step by the paths' own bytes: the staging folder lies in the home, whose name
    // need not be UTF-8.
    if (name.isEmpty() || name.contains(u'/') || !FileSave::makeFolders(folder))
        return RemovalError::backupFailed();
    // Taken before the copy is written, because the deletion at the end needs the folder's
    // identity even when the write fails.
    const std::optional<ItemStatus> staging = ItemStatus::ofPath(folder);
    if (!staging || !staging->isFolder())
        return RemovalError::backupFailed();
    const QString path = folder + u'/' + name;
    bool ok = false;
    // Mode 0600 lets the owner alone read the copy, whatever the original allowed.
    if (FileSave::writeNew(path, bytes, 0600)) {
        const std::optional<ItemStatus> copy = ItemStatus::ofPath(path);
        if (copy) {
            RemovalTarget target =
                RemovalTarget::under(folder, PathBytes::bytes(name), copy->identity).withMode(copy->mode);
            // The staging folder goes at once: the Trash entry names the folder of the file
            // the copy is of, so that a restore puts it there.
            target.restorePath = PathBytes::bytes(QDir::cleanPath(restoreFolder + u'/' + name));
            const Fallible<QString> moved = remover.moveToTrash(target);
            // Stays false when the write, the status lookup or the move fails; cleaning up still
            // follows in each case.
            ok = bool(moved);
            // The copy as it stands in the Trash now: a later take-back removes that alone.
            const std::optional<ItemStatus> trashed = ok ? ItemStatus::ofPath(moved.value()) : std::nullopt;
            if (place && trashed) {
                const QByteArray location = PathBytes::bytes(moved.value());
                // Splits the location into folder and name: "/T/files/x" gives "/T/files" and "x".
                const qsizetype slash = location.lastIndexOf('/');
                *place = RemovalTarget::under(PathBytes::text(location.left(slash)), location.mid(slash + 1),
                                              trashed->identity)
                             .withMode(trashed->mode)
                             .withTrashInfo();
            }
        }
    }
    // The staging folder goes (with the copy, where it was not moved) through the removal
    // step, only while it is still the folder made here; one left behind loses nothing.
    static_cast<void>(
        SafeRemoval::deleteForGood(RemovalTarget::under(stagingParent, PathBytes::bytes(folderName), staging->identity)));
    if (!ok)
        return RemovalError::backupFailed();
    return quint64(bytes.size());
}

bool ProtectionRemediator::takeBack(const RemovalTarget& place, SafeRemoving& remover)
{
    // The validity test comes first, so an invalid target never reaches the remover.
    return place.isValid() && bool(remover.deleteForGood(place));
}

Removal<Done> ProtectionRemediator::ensureWritable(const QString& path, const QString& displayPath)
{
    // The folder that holds the file is asked as well: a writable file in a folder that is not
    // writable is refused.
    if (!FileReplacement::isWritable(path) || !FileReplacement::isWritable(QFileInfo(path).path()))
        return RemovalError::commandFailed(QStringLiteral("Brimvel can't write ") + displayPath);
    return Done{};
}

Removal<FileReplacement::Outcome> ProtectionRemediator::replaceContents(const QString& path, const QByteArray& bytes,
                                                                        const FileReplacement::Content& read,
                                                                        const QString& displayPath)
{
    // `read` is the content the new bytes were worked out from. Only a failed replacement becomes
    // an error here; the Outcome is passed on unread, so the caller must look at it before taking
    // the file as rewritten.
    const Fallible<FileReplacement::Outcome> replaced = FileReplacement::replaceIfUnchanged(path, bytes, read);
    if (!replaced)
        return RemovalError::commandFailed(QStringLiteral("Could not rewrite ") + displayPath);
    return replaced.value();
}

// ---------------------------------------------------------------------------------
// The remediator value

namespace {

using namespace Qt::StringLiterals;

QString lowerCleanPath(const QString& path)
{
    return QDir::cleanPath(path).toLower();
}

// `lowered` must already be clean and in lower case. The added slash keeps the match to whole
// folder names: "/usr" covers "/usr/lib" but not "/usrdata". A base of "/" gets no second slash,
// since no clean path would start with it.
bool underAny(const QString& lowered, const QStringList& folders)
{
    for (const QString& folder : folders) {
        const QString base = lowerCleanPath(folder);
        if (lowered == base || lowered.startsWith(base == u"/"_s ? base : base + u'/'))
            return true;
    }
    return false;
}

// The path with "~" expanded, "." and ".." and doubled slashes removed.
QString standardised(const QString& path, const QString& home)
{
    // With the home "/home/u", "~/a/../b" becomes "/home/u/b". A form such as "~name/x" is not
    // expanded, and a relative path stays relative.
    QString expanded = path;
    if (expanded == u"~"_s)
        expanded = home;
    else if (expanded.startsWith(u"~/"_s))
        expanded = home + expanded.mid(1);
    return QDir::cleanPath(expanded);
}

// The standardised path with every link resolved: the deepest part that exists is
// resolved, the rest kept as written.
QString resolved(const QString& standardPath)
{
    // Expects an absolute path. canonicalFilePath() is empty for a path that does not exist, so
    // names move from the end of `existing` to `rest` until something resolves. If "/a/link" leads
    // to "/b" and has no "new" in it, "/a/link/new/x" gives "/b/new/x".
    QString existing = standardPath;
    QString rest;
    while (!existing.isEmpty() && existing != u"/"_s) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty())
            return QDir::cleanPath(canonical + rest);
        const qsizetype slash = existing.lastIndexOf(u'/');
        rest.prepend(existing.mid(slash));
        existing = slash <= 0 ? u"/"_s : existing.left(slash);
    }
    return QDir::cleanPath(u"/"_s + rest);
}

} // namespace

ProtectionRemediator::ProtectionRemediator() : ProtectionRemediator(Deps{}) {}

ProtectionRemediator::ProtectionRemediator(Deps deps) : m_deps(std::move(deps))
{
    if (!m_deps.runner)
        m_deps.runner = &PrivilegedHelperManager::shared();
    if (!m_deps.tools)
        m_deps.tools = std::make_shared<ProcessToolRunner>();
    if (!m_deps.remover)
        m_deps.remover = &SystemSafeRemover::shared();
    m_uid = m_deps.uid.value_or(UserIdentity::realUserID());
    if (m_deps.homeTrash.isEmpty())
        m_deps.homeTrash = FreedesktopTrash::Locations::current().homeTrash;
    if (m_deps.stagingParent.isEmpty())
        m_deps.stagingParent = defaultStagingParent(m_deps.roots);
    if (m_deps.administratorHelper.isEmpty())
        m_deps.administratorHelper = AdministratorHelper::path();
    if (!m_deps.helperIsTrusted)
        m_deps.helperIsTrusted = &AdministratorHelper::onlyRootCanChange;
    // A list given by the caller is used as it stands, even an empty one; only the built-in table
    // is mapped through the roots.
    if (m_deps.protectedFolders) {
        m_protectedFolders = *m_deps.protectedFolders;
    } else {
        for (const QString& folder : protectedFolderTable())
            m_protectedFolders.append(m_deps.roots.system(folder));
    }
    if (m_deps.volumesFolder.isEmpty())
        m_deps.volumesFolder = MountTable::volumesFolder();
    if (!m_deps.systemPlistExists)
        m_deps.systemPlistExists = &ProtectionRemediator::fileExistsWithExactName;
    if (!m_deps.toolExists)
        m_deps.toolExists = &PathStatus::isExecutableFile;
    if (!m_deps.isReadOnlyVolume)
        m_deps.isReadOnlyVolume = &ItemStatus::isOnReadOnlyVolume;
    // Taken after both defaults are set, and captured by value. run() works on a copy of the
    // remediator, so a lambda that held `this` would still point at the object it was made in.
    const std::shared_ptr<ToolRunning> tools = m_deps.tools;
    const std::function<bool(const QString&)> toolExists = m_deps.toolExists;
    if (!m_deps.diskImage) {
        // A missing tool and a failed run both give an absent path, so the caller can't tell them
        // apart.
        m_deps.diskImage = [tools, toolExists](QString mountPoint) -> QCoro::Task<std::optional<QString>> {
            if (!toolExists(diskImageTool()))
                co_return std::nullopt;
            const QStringList arguments{u"info"_s, u"-plist"_s};
            const ToolResult result = co_await tools->run(diskImageTool(), arguments, QByteArray(), diskImageTimeLimit);
            if (result.status != 0)
                co_return std::nullopt;
            co_return imagePath(result.stdout, mountPoint);
        };
    }
    if (!m_deps.detachVolume) {
        m_deps.detachVolume = [tools, toolExists](QString mountPoint) -> QCoro::Task<bool> {
            if (!toolExists(diskImageTool()))
                co_return false;
            const QStringList arguments{u"detach"_s, mountPoint};
            const ToolResult result = co_await tools->run(diskImageTool(), arguments, QByteArray(), diskImageTimeLimit);
            co_return result.status == 0;
        };
    }
    if (!m_deps.readCrontab) {
        m_deps.readCrontab = [tools]() -> QCoro::Task<std::optional<QByteArray>> {
            const QStringList arguments{u"-l"_s};
            const ToolResult result = co_await tools->run(crontabTool(), arguments, QByteArray(), crontabTimeLimit);
            co_return ProtectionScanner::crontabFrom(result).bytes;
        };
    }
    if (!m_deps.runCrontabInstall) {
        // With "-", crontab reads a table from standard input and puts it in place of the user's
        // whole table. `bytes` must therefore hold every line that is to stay.
        m_deps.runCrontabInstall = [tools](QByteArray bytes) -> QCoro::Task<bool> {
            const QStringList arguments{u"-"_s};
            const ToolResult result = co_await tools->run(crontabTool(), arguments, bytes, crontabTimeLimit);
            co_return result.status == 0;
        };
    }
    if (!m_deps.stopRunning) {
        // Unlike the defaults above, this one does no work: whoever needs a running program
        // stopped has to supply the function.
        m_deps.stopRunning = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    }
}

QString ProtectionRemediator::homeTrashFiles() const
{
    return m_deps.homeTrash + u"/files"_s;
}

const QStringList& ProtectionRemediator::protectedFolderTable()
{
    // An entry covers everything below it. "/etc" and "/private/etc" are both listed because on
    // macOS the first is a link to the second.
    static const QStringList folders{u"/bin"_s,          u"/sbin"_s, u"/usr"_s,         u"/System"_s, u"/Applications"_s,
                                     u"/opt"_s,          u"/etc"_s,  u"/private/etc"_s, u"/Library"_s};
    return folders;
}

const QStringList& ProtectionRemediator::systemLaunchFolderTable()
{
    static const QStringList folders{u"/System/Library/LaunchAgents"_s, u"/System/Library/LaunchDaemons"_s,
                                     u"/Library/Apple/System/Library/LaunchAgents"_s,
                                     u"/Library/Apple/System/Library/LaunchDaemons"_s};
    return folders;
}

// Tests the path as written and again with its links resolved. The first test catches a link that
// lies in a protected folder and leads out of it, the second a link in the home that leads into
// one, such as "~/x" pointing to "/usr/bin/x". Case is ignored in both. A relative path gets the
// first test alone.
bool ProtectionRemediator::isInProtectedFolder(const QString& path, const QStringList& protectedFolders)
{
    const QString home = PathRoots::current().home;
    const QString standard = standardised(path, home);
    if (underAny(standard.toLower(), protectedFolders))
        return true;
    if (!standard.startsWith(u'/'))
        return false;
    return underAny(resolved(standard).toLower(), protectedFolders);
}

// Refuses relative paths, protected folders, anything inside an application bundle, and folders. A
// bundle's own path has no slash after ".app", so it is the folder test that stops it. A path
// where nothing exists passes, so true does not prove that there is a file.
bool ProtectionRemediator::isRemovableProgramPath(const QString& path, const QStringList& protectedFolders)
{
    if (!path.startsWith(u'/') || isInProtectedFolder(path, protectedFolders))
        return false;
    const QString standard = standardised(path, PathRoots::current().home);
    if (standard.toLower().contains(u".app/"_s) || resolved(standard).toLower().contains(u".app/"_s))
        return false;
    return !QFileInfo(path).isDir();
}

quint64 ProtectionRemediator::size(const QString& path)
{
    const std::optional<PathStat::Info> info = PathStat::lookup(path, false);
    // Zero stands for a failed lookup as well as for an empty file.
    return info && info->size > 0 ? quint64(info->size) : 0;
}

QString ProtectionRemediator::message(const CommandResult& result)
{
    // The error text wins over the output, and text of blanks alone counts as none. With both
    // empty, exit code 5 gives "launchctl failed (5)".
    QString text = result.error.trimmed();
    if (text.isEmpty())
        text = result.output.trimmed();
    if (!text.isEmpty())
        return text;
    return u"launchctl failed ("_s + QString::number(result.exitCode) + u')';
}

bool ProtectionRemediator::fileExistsWithExactName(const QString& path)
{
    const QFileInfo info(path);
    const QDir folder = info.dir();
    if (!folder.exists())
        return false;
    // Reads the names from the folder because, on a file system that ignores case, asking for
    // "com.a.plist" would also find "com.A.plist". Without the Hidden and System filters, Qt would
    // leave out dot files and broken links.
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    return entries.contains(info.fileName(), Qt::CaseSensitive);
}

RemovalTarget ProtectionRemediator::targetFor(const QString& path, const ItemStatus& status) const
{
    // An item in the home folder is re-checked from the home folder down; anything else
    // from the folder that holds it. Either way no link on the way is followed.
    const QString standard = QDir::cleanPath(path);
    const QString home = QDir::cleanPath(m_deps.roots.home);
    // The slash keeps "/home/u2/x" from counting as inside "/home/u". With that home,
    // "/home/u/a/b" is checked from "/home/u", and "/opt/x/y" from "/opt/x".
    const QString root = standard.startsWith(home + u'/') ? home : QFileInfo(standard).path();
    return RemovalTarget::forPath(root, standard, status.identity).withMode(status.mode);
}

QCoro::Task<Removal<quint64>> ProtectionRemediator::remove(ProtectionFinding finding, bool alsoTrashProgram,
                                                           QDateTime now) const
{
    // run() is static and takes its arguments by value, so the coroutine owns them. A member
    // coroutine would keep only `this`, which would dangle if the remediator went away during a
    // wait.
    return run(*this, std::move(finding), alsoTrashProgram, std::move(now));
}

QCoro::Task<Removal<quint64>> ProtectionRemediator::run(ProtectionRemediator self, ProtectionFinding finding,
                                                        bool alsoTrashProgram, QDateTime now)
{
    // Refers into `finding`, which lives in the coroutine's own frame and so outlasts every wait
    // below.
    const ProtectionSource& source = finding.source();
    const QString hash = finding.contentHash();
    // Only this step is told alsoTrashProgram; for the other kinds the flag has no effect.
    if (const auto* launch = source.as<ProtectionSource::LaunchItem>())
        co_return co_await self.removeLaunchItem(launch->item, hash, alsoTrashProgram);
    if (const auto* shell = source.as<ProtectionSource::ShellLine>()) {
        const QString day = stamp(now, self.m_deps.timeZone);
        if (self.isSystemShellFile(shell->path))
            co_return co_await self.removeSystemShellLine(shell->path, shell->line, hash, day);
        co_return co_await self.removeShellLine(shell->path, shell->line, hash, day);
    }
    if (const auto* cron = source.as<ProtectionSource::CronLine>())
        co_return co_await self.removeCronLine(cron->line, hash, stamp(now, self.m_deps.timeZone));
    // History commands and processes must be turned away here, because the code after them takes
    // the source to be a file.
    if (source.as<ProtectionSource::HistoryCommand>())
        co_return RemovalError::commandFailed(u"History findings have nothing to remove"_s);
    if (source.as<ProtectionSource::Process>())
        co_return RemovalError::commandFailed(u"Use Stop for a running process"_s);
    // Dereferenced without a check, as each other kind has returned by now. A new kind of source
    // needs its own branch above this line.
    const auto* file = source.as<ProtectionSource::File>();
    co_return co_await self.removeFile(file->path, hash);
}

