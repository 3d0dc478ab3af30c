#include "protection/core/ProtectionRemediator.h"

#include "platform/FileSave.h"
#include "platform/FreedesktopTrash.h"
#include "platform/OnlyRoot.h"
#include "platform/PathBytes.h"
#include "platform/PathStat.h"
#include "platform/SafeFile.h"
#include "platform/UserIdentity.h"
#include "platform/WorkPool.h"
#include "shared/DisplayText.h"
#include "shared/FileHasher.h"
#include "shared/PrivilegedBatch.h"
#include "shared/Sha256.h"
#include "shared/ShellQuote.h"
#include "shared/StartupCommands.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

// Removal of launch agents and daemons: stop and disable through launchctl, then the
// property list, and on request its program, to the Trash.

namespace {

using namespace Qt::StringLiterals;

// A checked item: what the removal step is aimed at, and the digest of what was read.
struct CheckedItem {
    ItemStatus status;
    QString digest;
};

// The bytes of a launch item's property list as the removal sees them: a regular file
// is read through its own descriptor (not following a link, not blocking on a pipe); a
// link is read through to its target; anything else, or anything unreadable, counts as
// no bytes. The status is that of the entry itself.
std::optional<CheckedItem> checkPropertyList(const QString& path, qint64 maxBytes)
{
    const std::optional<ItemStatus> entry = ItemStatus::ofPath(path);
    if (!entry)
        return std::nullopt;
    QByteArray bytes;
    if (entry->isRegularFile()) {
        if (std::optional<SafeFile> file = SafeFile::forReadingRegularFileAtPath(path)) {
            const std::optional<ItemStatus> opened = ItemStatus::ofDescriptor(file->descriptor());
            if (!opened || opened->identity != entry->identity)
                return std::nullopt;  // swapped between the look-up and the open
            // Read to the end (a read may stop short); past the cap it counts as unreadable.
            QByteArray read;
            for (;;) {
                const std::optional<QByteArray> chunk = file->read(64 * 1024);
                if (!chunk || read.size() + chunk->size() > maxBytes) {
                    read.clear();
                    break;
                }
                if (chunk->isEmpty())
                    break;
                read += *chunk;
            }
            bytes = read;
        }
    } else if (entry->isSymbolicLink()) {
        const QString target = QFileInfo(path).canonicalFilePath();
        if (!target.isEmpty())
            bytes = SafeFile::readWhole(target, maxBytes).value_or(QByteArray());
    }
    return CheckedItem{*entry, Sha256::hex(bytes)};
}

CommandResult commandResultOf(const ToolResult& result)
{
    return CommandResult{result.status.value_or(-1), QString::fromUtf8(result.stdout), QString::fromUtf8(result.stderr)};
}

QString launchctlDidNotFinishText()
{
    return QCoreApplication::translate("ProtectionRemediator", "launchctl did not finish, so the removal stopped.");
}

QString tr(const char* text)
{
    return QCoreApplication::translate("ProtectionRemediator", text);
}

QString trashLinkText(const QString& trash)
{
    return tr("The way to your Trash (%1) goes through a symbolic link, so nothing was moved.").arg(trash);
}

QString trashNotAFolderText(const QString& trash)
{
    return tr("Something on the way to your Trash (%1) is not a folder, so nothing was moved.").arg(trash);
}

QString trashNotYoursText(const QString& trash)
{
    return tr("A folder of your Trash (%1) belongs to someone else, so nothing was moved.").arg(trash);
}

QString hardLinksText(const QString& shown)
{
    return tr("%1 is one of several names of the same file (hard links), so Brimvel left it where it is: "
              "whatever happened to it would happen under its other names too.")
        .arg(shown);
}

// What the administrator helper's move said: the items it moved ("plist", "program"),
// then its last word and what follows that word.
struct HelperReport {
    QStringList moved;
    QString word;
    QString detail;
};

HelperReport helperReport(const QString& output)
{
    HelperReport report;
    for (const QString& raw : output.split(u'\n')) {
        const QString line = raw.trimmed();
        if (!line.startsWith(u"brimvel-"_s) || line == ProtectionRemediator::disabledMarker())
            continue;
        const qsizetype blank = line.indexOf(u' ');
        const QString word = line.left(blank);
        const QString detail = blank < 0 ? QString() : line.mid(blank + 1);
        if (word == u"brimvel-moved"_s) {
            report.moved.append(detail);
        } else {
            report.word = word;
            report.detail = detail;
        }
    }
    return report;
}

// The sentence for a move the administrator helper refused or could not make.
RemovalError rootMoveError(const HelperReport& report, const ProtectionRemediator::RootMoves& moves,
                           const PathRoots& roots)
{
    // The item the word names (else the property list).
    QString shown;
    for (const ProtectionRemediator::RootMove& move : moves.moves) {
        if (shown.isEmpty() || move.role == report.detail)
            shown = DisplayText::path(move.path, roots);
    }
    const QString trash = DisplayText::path(moves.trashFiles, roots);
    const QString& word = report.word;
    if (word == u"brimvel-changed"_s && report.detail == u"plist"_s)
        return RemovalError::changedSinceScan();
    if (word == u"brimvel-changed"_s)
        return RemovalError::commandFailed(tr("%1 changed since Brimvel checked it, so it was left where it is.").arg(shown));
    if (word == u"brimvel-link"_s && report.detail == u"trash"_s)
        return RemovalError::commandFailed(trashLinkText(trash));
    if (word == u"brimvel-link"_s)
        return RemovalError::commandFailed(
            tr("%1 is reached through a symbolic link, so Brimvel left it where it is.").arg(shown));
    if (word == u"brimvel-hard-links"_s)
        return RemovalError::commandFailed(hardLinksText(shown));
    if (word == u"brimvel-not-a-folder"_s && report.detail == u"trash"_s)
        return RemovalError::commandFailed(trashNotAFolderText(trash));
    if (word == u"brimvel-not-a-folder"_s)
        return RemovalError::commandFailed(
            tr("A folder on the way to %1 is no longer a folder, so Brimvel left it where it is.").arg(shown));
    if (word == u"brimvel-trash-not-yours"_s)
        return RemovalError::commandFailed(trashNotYoursText(trash));
    if (word == u"brimvel-trash-taken"_s)
        return RemovalError::commandFailed(
            tr("Something took the name Brimvel chose in your Trash for %1, so it was left where it is. Try again.")
                .arg(shown));
    if (word == u"brimvel-user-mount"_s && report.detail == u"trash"_s)
        return RemovalError::commandFailed(
            tr("Your Trash (%1) is on a file system that a user may have mounted, which Brimvel does not touch as "
               "administrator, so nothing was moved.")
                .arg(trash));
    if (word == u"brimvel-user-mount"_s)
        return RemovalError::commandFailed(
            tr("%1 is on a file system that a user may have mounted, which Brimvel does not touch as administrator, so "
               "it was left where it is.")
                .arg(shown));
    if (word == PrivilegedBatch::notRootsMarker())
        return RemovalError::commandFailed(PrivilegedBatch::notRootsAloneText(shown));
    if (word == u"brimvel-no-trash"_s)
        return RemovalError::commandFailed(tr("Your Trash (%1) went missing, so nothing was moved. Try again.").arg(trash));
    if (word == u"brimvel-failed"_s && !report.detail.isEmpty())
        return RemovalError::commandFailed(tr("Could not move it to the Trash: %1.").arg(report.detail));
    return RemovalError::trashFailed();
}

// Why the Trash cannot take what root moves there: from the home folder down to "files",
// each must be a folder of the user's own, none a link. Nothing when it can. `shown` is
// the Trash as the user knows it.
std::optional<QString> trashWayProblem(const QString& home, const QString& files, quint32 uid, const QString& shown)
{
    if (!files.startsWith(home + u'/'))
        return tr("Your Trash (%1) is not inside your home folder, so Brimvel can't move system items there.").arg(shown);
    QString folder = home;
    const QStringList below = files.mid(home.size() + 1).split(u'/');
    for (qsizetype index = -1; index < below.size(); ++index) {
        if (index >= 0)
            folder += u'/' + below.at(index);
        const std::optional<PathStat::Info> info = PathStat::lookup(folder, false);
        if (!info)
            return tr("Your Trash (%1) could not be made, so nothing was moved.").arg(shown);
        if (info->isSymbolicLink())
            return trashLinkText(shown);
        if (!info->isFolder())
            return trashNotAFolderText(shown);
        if (info->owner != uid)
            return trashNotYoursText(shown);
    }
    return std::nullopt;
}

// Gives up a name in the Trash reserved by reserveTrashEntry: its info file goes, through
// the removal step, only while it is still the one made.
void releaseTrashEntry(const QString& infoFolder, const QString& name, const FileIdentity& identity)
{
    SafeRemoval::deleteForGood(RemovalTarget::under(infoFolder, PathBytes::bytes(name + u".trashinfo"_s), identity));
}

// Whether what stands under the item's reserved name in the Trash is the checked item, which
// the administrator helper moved or copied there without getting to say so (it was ended
// first): the item itself (its device and inode), or its copy. A copy is an entry of the
// same kind, size, modification time and owner, with the item's bytes: those the property
// list was checked with, or those of the item while it still stands in its place (a kill
// between the copy's naming and the item's removal leaves both). Where either side cannot be
// read by this user, the figures decide: the helper makes a copy under the name only once it
// is whole and checked. A link's copy leads where the link did. Blocking: it reads files.
bool checkedItemInTrash(const QString& trashFiles, const ProtectionRemediator::RootMove& move,
                        const QString& plistDigest)
{
    const QString there = trashFiles + u'/' + move.trashName;
    const std::optional<PathStat::Info> found = PathStat::lookup(there, false);
    if (!found)
        return false;
    const PathStat::Info& item = move.figures;
    if (found->device == item.device && found->inode == item.inode)
        return true;
    if (found->isSymbolicLink() || item.isSymbolicLink())
        return found->isSymbolicLink() && item.isSymbolicLink() && !move.linkTarget.isEmpty()
               && PathStat::linkTarget(there) == move.linkTarget;
    if (!found->isRegularFile() || !item.isRegularFile() || found->size != item.size
        || found->modifiedNs != item.modifiedNs || found->owner != item.owner)
        return false;
    std::optional<QString> expected;
    if (move.role == u"plist"_s) {
        expected = plistDigest;
    } else if (const std::optional<PathStat::Info> inPlace = PathStat::lookup(move.place, false);
               inPlace && inPlace->device == item.device && inPlace->inode == item.inode) {
        expected = FileHasher::fullDigest(move.place);
    }
    const std::optional<QString> copied = expected ? FileHasher::fullDigest(there) : std::nullopt;
    return !copied || *copied == *expected;
}

// After the administrator's batch: the reserved entry of each item the helper did not say it
// moved is given up, unless the item stands under its name in the Trash all the same.
// Blocking.
void settleTrashEntries(const QString& infoFolder, const ProtectionRemediator::RootMoves& moves,
                        const QStringList& moved, const QString& plistDigest)
{
    for (const ProtectionRemediator::RootMove& move : moves.moves) {
        if (!moved.contains(move.role) && !checkedItemInTrash(moves.trashFiles, move, plistDigest))
            releaseTrashEntry(infoFolder, move.trashName, move.trashInfo);
    }
}

// A name in the Trash reserved by its info file, made exclusively and written whole as
// this user; `identity` gets the info file's.
enum class Reserved { made, taken, failed };

Reserved reserveTrashEntry(const QString& infoFolder, const QString& name, const QByteArray& text,
                           FileIdentity* identity)
{
    // An entry written only in part (a full disk) could not put the item back: it goes.
    const Fallible<FileIdentity> made = FileSave::writeNew(infoFolder + u'/' + name + u".trashinfo"_s, text, 0666);
    if (!made)
        return made.error().code == EEXIST ? Reserved::taken : Reserved::failed;
    *identity = made.value();
    return Reserved::made;
}

// Where the administrator helper reaches the item: its folder with the links resolved as
// this user sees them now, and its own name (a link is moved as the link). Empty when
// the folder cannot be resolved.
QString placeOf(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder + u'/' + info.fileName());
}

} // namespace

bool ProtectionRemediator::skipsDisable(const StartupItem& item) const
{
    if (item.isUnreadable)
        return true;
    if (item.label.contains(u'/'))
        return false;
    for (const QString& folder : systemLaunchFolderTable()) {
        if (m_deps.systemPlistExists(m_deps.roots.system(folder) + u'/' + item.label + u".plist"_s))
            return true;
    }
    return false;
}

bool ProtectionRemediator::canDisable(const StartupItem& item) const
{
    return skipsDisable(item) || m_deps.toolExists(StartupCommands::launchctl);
}

QString ProtectionRemediator::freeTrashDestination(const QString& path, QSet<QString>& reserved) const
{
    const QString files = homeTrashFiles();
    const QString info = m_deps.homeTrash + u"/info/"_s;
    const QString name = QFileInfo(path).fileName();
    // The extension is what follows the last dot, unless the dot begins the name.
    const qsizetype dot = name.lastIndexOf(u'.');
    const bool hasExtension = dot > 0 && dot < name.size() - 1;
    const QString base = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot + 1) : QString();
    QString candidateName = name;
    for (int counter = 2;; ++counter) {
        const QString candidate = files + u'/' + candidateName;
        // A link occupies a name even when it dangles; so does an info file.
        if (!reserved.contains(candidate) && !ItemStatus::ofPath(candidate)
            && !ItemStatus::ofPath(info + candidateName + u".trashinfo"_s)) {
            reserved.insert(candidate);
            return candidate;
        }
        candidateName = base + u' ' + QString::number(counter) + (hasExtension ? u'.' + extension : QString());
    }
}

Removal<ProtectionRemediator::RootMoves> ProtectionRemediator::prepareRootMoves(const QStringList& paths) const
{
    RootMoves prepared;
    const QString home = QFileInfo(m_deps.roots.home).canonicalFilePath();
    const QString files = QDir::cleanPath(homeTrashFiles());
    static_cast<void>(FileSave::makeFolders(files));
    static_cast<void>(FileSave::makeFolders(m_deps.homeTrash + u"/info"_s));
    // The Trash as the helper will reach it: below the home folder with its links resolved.
    const QString relative = QDir(QDir::cleanPath(m_deps.roots.home)).relativeFilePath(files);
    prepared.home = home;
    prepared.trashFiles = relative.startsWith(u"../"_s) || home.isEmpty() ? files : home + u'/' + relative;
    const QString shown = DisplayText::path(prepared.trashFiles, m_deps.roots);
    if (const std::optional<QString> problem =
            trashWayProblem(home, prepared.trashFiles, UserIdentity::realUserID(), shown))
        return RemovalError::commandFailed(*problem);

    for (qsizetype index = 0; index < paths.size(); ++index) {
        RootMove move;
        move.role = index == 0 ? u"plist"_s : u"program"_s;
        move.path = paths.at(index);
        move.place = placeOf(move.path);
        const std::optional<PathStat::Info> figures =
            move.place.isEmpty() ? std::nullopt : PathStat::lookup(move.place, false);
        if (!figures)
            return RemovalError::changedSinceScan();
        if (figures->links > 1)
            return RemovalError::commandFailed(hardLinksText(DisplayText::path(move.path, m_deps.roots)));
        move.figures = *figures;
        if (figures->isSymbolicLink())
            move.linkTarget = PathStat::linkTarget(move.place).value_or(QByteArray());
        prepared.moves.append(move);
    }
    // Each item's name in the Trash is reserved by its info file, made exclusively and as
    // this user before anything moves; whatever does not move loses its entry again.
    const QString info = m_deps.homeTrash + u"/info"_s;
    const QDateTime now = QDateTime::currentDateTime();
    QSet<QString> reserved;
    for (RootMove& move : prepared.moves) {
        const QByteArray text = FreedesktopTrash::trashInfo(move.path, now);
        Reserved outcome = Reserved::taken;
        for (int attempt = 0; outcome == Reserved::taken && attempt <= 100; ++attempt) {
            const QString name = QFileInfo(freeTrashDestination(move.path, reserved)).fileName();
            outcome = reserveTrashEntry(info, name, text, &move.trashInfo);
            if (outcome == Reserved::made)
                move.trashName = name;
        }
        if (outcome != Reserved::made) {
            for (const RootMove& made : std::as_const(prepared.moves)) {
                if (!made.trashName.isEmpty())
                    releaseTrashEntry(info, made.trashName, made.trashInfo);
            }
            return RemovalError::trashFailed();
        }
    }
    return prepared;
}

QString ProtectionRemediator::launchItemLine(const QString& helper, const QList<QStringList>& commands, quint32 uid,
                                            const QString& digest, const RootMoves& moves)
{
    // launchctl, run as root, is handed the property list only once root's own check found
    // that no one else can change it; the helper's step checks each item itself.
    QString line = commands.isEmpty() || moves.moves.isEmpty()
                       ? u"echo "_s + disabledMarker()
                       : StartupCommands::rootLine(commands, 0, moves.moves.front().path) + u" && echo "_s
                             + disabledMarker();
    QStringList arguments{u"trash-launch-item"_s, u"--uid"_s, QString::number(uid), u"--home"_s, moves.home,
                          u"--trash"_s, moves.trashFiles};
    for (const RootMove& move : moves.moves) {
        const PathStat::Info& figures = move.figures;
        arguments << u"--"_s + move.role << move.place << u"--"_s + move.role + u"-stat"_s
                  << u"%1:%2:%3:%4"_s.arg(figures.device).arg(figures.inode).arg(figures.size).arg(figures.modifiedNs);
        if (move.role == u"plist"_s)
            arguments << u"--plist-digest"_s << digest;
        arguments << u"--"_s + move.role + u"-name"_s << move.trashName;
    }
    return line + u" && "_s + PrivilegedBatch::trustedHelperLine(helper, arguments);
}

RemovalError ProtectionRemediator::administratorFailure(const Failure& failure)
{
    if (failure.code == PrivilegedHelperError::userCancelled || failure.localizedDescription.contains(u"-128"_s))
        return RemovalError::commandFailed(StartupCommands::cancelledText());
    return RemovalError::commandFailed(failure.localizedDescription);
}

QCoro::Task<Removal<quint64>> ProtectionRemediator::removeLaunchItem(StartupItem item, QString hash,
                                                                     bool alsoTrashProgram) const
{
    // The property list is read on the pool: it may lie on a slow volume.
    auto checking = QtConcurrent::run(&WorkPool::shared(), &checkPropertyList, item.plistPath, maxReadBytes);
    const std::optional<CheckedItem> plist = co_await checking;
    if ((plist ? plist->digest : Sha256::hex(QByteArray())) != hash)
        co_return RemovalError::changedSinceScan();

    QStringList paths{item.plistPath};
    QList<std::optional<ItemStatus>> statuses{plist ? std::optional(plist->status) : std::nullopt};
    if (alsoTrashProgram && item.programPath && isRemovableProgramPath(*item.programPath, m_protectedFolders)
        && QFileInfo::exists(*item.programPath)) {
        paths.append(*item.programPath);
        statuses.append(ItemStatus::ofPath(*item.programPath));
    }
    QList<quint64> sizes;
    quint64 bytes = 0;
    for (const QString& path : std::as_const(paths)) {
        sizes.append(size(path));
        bytes += sizes.constLast();
    }

    // The removal's entry in the history counts `size` bytes as lying in the Trash.
    const auto moveAsTheUser = [this](const QString& path, const std::optional<ItemStatus>& status,
                                      quint64 size) -> std::optional<RemovalError> {
        if (!status)
            return RemovalError::trashFailed();
        RemovalTarget trashed = targetFor(path, *status);
        trashed.trashedBytes = size;
        const Fallible<QString> moved = m_deps.remover->moveToTrash(trashed);
        if (!moved)
            return moved.error().domain == SafeRemoval::changedDomain() ? RemovalError::changedSinceScan()
                                                                         : RemovalError::trashFailed();
        return std::nullopt;
    };

    const QList<QStringList> commands = skipsDisable(item) ? QList<QStringList>() : StartupCommands::disable(item, m_uid);
    // No password is asked for, and nothing is run, for a launchctl that is not there.
    if (!commands.isEmpty() && !m_deps.toolExists(StartupCommands::launchctl))
        co_return RemovalError::commandFailed(StartupCommands::launchctlMissingText());

    if (item.group == StartupGroup::yourAccount) {
        const std::shared_ptr<ToolRunning> tools = m_deps.tools;
        for (qsizetype index = 0; index < commands.size(); ++index) {
            const ToolResult result =
                co_await tools->run(StartupCommands::launchctl, commands.at(index), QByteArray(), launchctlTimeLimit);
            if (!result.status)
                co_return RemovalError::commandFailed(launchctlDidNotFinishText());
            // The bootout may fail (the item was not loaded); the disable may not.
            if (index > 0 && *result.status != 0)
                co_return RemovalError::commandFailed(message(commandResultOf(result)));
        }
        for (qsizetype index = 0; index < paths.size(); ++index) {
            if (const std::optional<RemovalError> failed = moveAsTheUser(paths.at(index), statuses.at(index), sizes.at(index)))
                co_return *failed;
        }
        co_return bytes;
    }

    // A program that others than root may change is the user's to move, not root's: it goes
    // to the Trash as the user moves it, once root's step is done.
    std::optional<QString> usersProgram;
    std::optional<ItemStatus> usersProgramStatus;
    quint64 usersProgramSize = 0;
    if (paths.size() > 1) {
        auto judging = QtConcurrent::run(&WorkPool::shared(), [program = paths.at(1)] {
            const QString place = placeOf(program);
            return !place.isEmpty() && !OnlyRoot::holdsItem(PathBytes::bytes(place));
        });
        if (co_await judging) {
            usersProgram = paths.takeLast();
            usersProgramStatus = statuses.takeLast();
            usersProgramSize = sizes.takeLast();
        }
    }

    // The system's and all users' items: one administrator line under one prompt. The
    // launchctl commands run first; the administrator helper then moves the items, each
    // only when it is still what was checked here, into the user's own Trash.
    const QString helper = m_deps.administratorHelper;
    if (!m_deps.helperIsTrusted(helper))
        co_return RemovalError::commandFailed(PrivilegedBatch::untrustedHelper(helper).localizedDescription);
    const ProtectionRemediator self = *this;
    auto preparing = QtConcurrent::run(&WorkPool::shared(), [self, paths] { return self.prepareRootMoves(paths); });
    const Removal<RootMoves> prepared = co_await preparing;
    if (!prepared)
        co_return prepared.error();
    const RootMoves& moves = prepared.value();
    const QStringList lines{launchItemLine(helper, commands, UserIdentity::realUserID(), hash, moves)};
    PrivilegedRunning* runner = m_deps.runner;
    const Fallible<QList<CommandResult>> batch = co_await runner->runPrivilegedCommands(lines);
    const CommandResult first =
        batch && !batch.value().isEmpty() ? batch.value().front() : CommandResult{-1, QString(), QString()};
    const HelperReport report = helperReport(first.output);
    // What stayed where it was has no entry in the Trash; what the helper moved without
    // getting to say so (it was ended) keeps its entry.
    auto settling = QtConcurrent::run(&WorkPool::shared(), &settleTrashEntries, m_deps.homeTrash + u"/info"_s, moves,
                                      report.moved, hash);
    co_await settling;
    if (!batch)
        co_return administratorFailure(batch.error());
    if (batch.value().isEmpty())
        co_return RemovalError::commandFailed(u"launchctl did not run"_s);
    if (first.exitCode == 0 && report.word == u"brimvel-trashed"_s && report.moved.size() == moves.moves.size()) {
        if (usersProgram) {
            if (const std::optional<RemovalError> failed = moveAsTheUser(*usersProgram, usersProgramStatus, usersProgramSize))
                co_return *failed;
        }
        co_return bytes;
    }
    if (first.output.contains(PrivilegedBatch::untrustedHelperMarker()))
        co_return RemovalError::commandFailed(PrivilegedBatch::untrustedHelper(helper).localizedDescription);
    if (!first.output.contains(disabledMarker()) && first.output.contains(PrivilegedBatch::notRootsMarker()))
        co_return RemovalError::commandFailed(
            PrivilegedBatch::notRootsAloneText(DisplayText::path(item.plistPath, m_deps.roots)));
    if (!first.output.contains(disabledMarker()))
        co_return RemovalError::commandFailed(message(first));
    co_return rootMoveError(report, moves, m_deps.roots);
}
