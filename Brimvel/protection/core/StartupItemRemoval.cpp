#include "protection/core/ProtectionRemediator.h"

#include "platform/FreedesktopTrash.h"
#include "platform/SafeFile.h"
#include "platform/WorkPool.h"
#include "shared/Sha256.h"
#include "shared/ShellQuote.h"
#include "shared/StartupCommands.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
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

QString ProtectionRemediator::administratorLine(const QList<QStringList>& commands, const QStringList& paths,
                                                QStringList* destinations) const
{
    const auto q = [](const QString& text) { return ShellQuote::quote(text); };
    QString line = commands.isEmpty() ? u"echo "_s + disabledMarker()
                                      : StartupCommands::shellLine(commands, 0) + u" && echo "_s + disabledMarker();
    const QString trash = q(homeTrashFiles());
    line += u" && [ -d "_s + trash + u" ] && [ ! -L "_s + trash + u" ]"_s;
    QSet<QString> reserved;
    for (const QString& path : paths) {
        const QString destination = freeTrashDestination(path, reserved);
        if (destinations)
            destinations->append(destination);
        const QString to = q(destination);
        const QString from = q(path);
        line += u" && [ ! -e "_s + to + u" ] && [ ! -L "_s + to + u" ]"_s;
        line += u" && /bin/mv -n "_s + from + u' ' + to;
        line += u" && [ ! -e "_s + from + u" ] && [ ! -L "_s + from + u" ]"_s;
    }
    return line;
}

RemovalError ProtectionRemediator::administratorFailure(const Failure& failure)
{
    if (failure.code == PrivilegedHelperError::userCancelled || failure.localizedDescription.contains(u"-128"_s))
        return RemovalError::commandFailed(StartupCommands::cancelledText());
    return RemovalError::commandFailed(failure.localizedDescription);
}

void ProtectionRemediator::recordTrashEntries(const QStringList& paths, const QStringList& destinations) const
{
    // The administrator line moves the items; their Trash entries are written here, as
    // the user, so that they can be put back. An entry that cannot be written loses
    // nothing: the item is in the Trash all the same.
    const QString info = m_deps.homeTrash + u"/info/"_s;
    const QDateTime now = QDateTime::currentDateTime();
    for (qsizetype index = 0; index < paths.size() && index < destinations.size(); ++index) {
        QFile entry(info + QFileInfo(destinations.at(index)).fileName() + u".trashinfo"_s);
        if (entry.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            entry.write(FreedesktopTrash::trashInfo(paths.at(index), now));
    }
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
    quint64 bytes = 0;
    for (const QString& path : std::as_const(paths))
        bytes += size(path);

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
            if (!statuses.at(index))
                co_return RemovalError::trashFailed();
            const Fallible<QString> moved = m_deps.remover->moveToTrash(targetFor(paths.at(index), *statuses.at(index)));
            if (!moved)
                co_return moved.error().domain == SafeRemoval::changedDomain() ? RemovalError::changedSinceScan()
                                                                                 : RemovalError::trashFailed();
        }
        co_return bytes;
    }

    // The system's and all users' items: one administrator line under one prompt.
    QDir().mkpath(homeTrashFiles());
    QDir().mkpath(m_deps.homeTrash + u"/info"_s);
    QStringList destinations;
    const QString line = administratorLine(commands, paths, &destinations);
    PrivilegedRunning* runner = m_deps.runner;
    const QStringList lines{line};
    const Fallible<QList<CommandResult>> batch = co_await runner->runPrivilegedCommands(lines);
    if (!batch)
        co_return administratorFailure(batch.error());
    if (batch.value().isEmpty())
        co_return RemovalError::commandFailed(u"launchctl did not run"_s);
    const CommandResult& first = batch.value().front();
    if (first.exitCode == 0) {
        recordTrashEntries(paths, destinations);
        co_return bytes;
    }
    if (first.output.contains(disabledMarker())) {
        // Some moves may have been made before the failing check: they keep their entries.
        QStringList movedPaths;
        QStringList movedDestinations;
        for (qsizetype index = 0; index < paths.size(); ++index) {
            if (!ItemStatus::ofPath(paths.at(index)) && ItemStatus::ofPath(destinations.at(index))) {
                movedPaths.append(paths.at(index));
                movedDestinations.append(destinations.at(index));
            }
        }
        recordTrashEntries(movedPaths, movedDestinations);
        co_return RemovalError::trashFailed();
    }
    co_return RemovalError::commandFailed(message(first));
}

