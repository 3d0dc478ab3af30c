#include "platform/SafeRemoval.h"

#include "platform/FileLookup.h"
#include "platform/PathBytes.h"
#include "platform/SafeFile.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

QList<QByteArray> namesOf(const QByteArray& relative)
{
    return relative.split('/');
}

bool validName(const QByteArray& name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('\0');
}

Failure changed(SafeRemoval::ChangedCode code, const QString& sentence)
{
    return Failure{SafeRemoval::changedDomain(), int(code), sentence};
}

// The folders from the root down to the item's parent, each opened relative to the one
// above it, and the item looked up in the last of them.
class OpenedParent {
public:
    OpenedParent() = default;
    OpenedParent(const OpenedParent&) = delete;
    OpenedParent& operator=(const OpenedParent&) = delete;
    ~OpenedParent()
    {
        for (const int fd : m_fds)
            ::close(fd);
    }

    // Opens the chain and checks the item. Returns a failure in plain words, or nothing.
    std::optional<Failure> open(const RemovalTarget& target)
    {
        if (std::optional<Failure> failure = openFolders(target))
            return failure;
        if (const int error = FileLookup::at(parent(), m_name.constData(), AT_SYMLINK_NOFOLLOW, m_item); error != 0)
            return lookupFailure(target, error);
        // The same device and inode, and the same birth: an inode number freed since the
        // scan and handed to a new item does not pass.
        if (m_item.identity != target.identity)
            return replaced(target);
        if (target.kind != 0 && m_item.type() != target.kind)
            return replaced(target);
        return std::nullopt;
    }

    // Opens the chain only: the item itself may be missing.
    std::optional<Failure> openFolders(const RemovalTarget& target)
    {
        if (!target.isValid())
            return changed(SafeRemoval::InvalidTarget,
                           QCoreApplication::translate("SafeRemoval", "“%1” can't be removed safely, so it was left in place.")
                               .arg(target.displayName()));
        // The root is a folder the program chose (a scan root), so its own path may pass
        // through links (a home folder under a linked /home); the root itself must not be one.
        int fd = ::open(target.root.constData(), kFolderFlags);
        if (fd < 0)
            return lookupFailure(target, errno);
        m_fds.push_back(fd);
        const QList<QByteArray> names = namesOf(target.relative);
        for (qsizetype index = 0; index + 1 < names.size(); ++index) {
            fd = ::openat(m_fds.back(), names[index].constData(), kFolderFlags);
            if (fd < 0)
                return folderFailure(target, m_fds.back(), names[index], errno);
            m_fds.push_back(fd);
        }
        m_name = names.back();
        return std::nullopt;
    }

    int parent() const { return m_fds.back(); }
    // The folder at `depth`: 0 is the root, 1 the first name below it, and so on.
    int folderAt(qsizetype depth) const { return m_fds[size_t(depth)]; }
    const QByteArray& name() const { return m_name; }
    const FileLookup::Status& item() const { return m_item; }

    static Failure replaced(const RemovalTarget& target)
    {
        return changed(SafeRemoval::Replaced,
                       QCoreApplication::translate("SafeRemoval", "“%1” changed since it was scanned, so it was left in place.")
                           .arg(target.displayName()));
    }

    static Failure lookupFailure(const RemovalTarget& target, int error)
    {
        if (error == ENOENT)
            return changed(SafeRemoval::Gone,
                           QCoreApplication::translate("SafeRemoval", "“%1” is no longer where it was scanned, so nothing was removed.")
                               .arg(target.displayName()));
        if (error == ELOOP || error == ENOTDIR)  // a folder on the way became a link or a file
            return replaced(target);
        return Failure::fromErrno(error);
    }

    // lookupFailure() for a folder on the way, open at `parent` under `name`, that could
    // not be opened: a file of another kind in its place (a plain file, a pipe) is told
    // apart from a link, which the flags refuse the same way.
    static Failure folderFailure(const RemovalTarget& target, int parent, const QByteArray& name, int error)
    {
        FileLookup::Status entry;
        if ((error == ELOOP || error == ENOTDIR) && FileLookup::at(parent, name.constData(), AT_SYMLINK_NOFOLLOW, entry) == 0
            && entry.type() != S_IFLNK && entry.type() != S_IFDIR)
            return changed(SafeRemoval::NotAFolder,
                           QCoreApplication::translate("SafeRemoval", "A folder on the way to “%1” is no longer a folder, so nothing was removed.")
                               .arg(target.displayName()));
        return lookupFailure(target, error);
    }

private:
    std::vector<int> m_fds;
    QByteArray m_name;
    FileLookup::Status m_item;
};

// Renames the entry at `location` in a trash's "files" folder back to `name` in the folder
// open at `parent`, never over anything there, and removes its info file. Returns 0 or the
// errno value.
int restore(const QByteArray& location, int parent, const QByteArray& name)
{
#ifndef RENAME_NOREPLACE
    return ENOSYS;
#else
    if (::renameat2(AT_FDCWD, location.constData(), parent, name.constData(), RENAME_NOREPLACE) != 0)
        return errno;
    const qsizetype files = location.lastIndexOf("/files/");
    if (files > 0)
        ::unlink((location.left(files) + "/info/" + location.mid(files + 7) + ".trashinfo").constData());
    return 0;
#endif
}

bool isTrashRoot(const QByteArray& root)
{
    return root.endsWith("/files");
}

// The trash folder of a trash's "files" folder.
QByteArray trashOf(const QByteArray& filesFolder)
{
    return filesFolder.left(filesFolder.size() - qsizetype(sizeof("/files") - 1));
}

// The identity the info file of the trashed entry `entry` has now, a zero identity when
// there is none (or it cannot be looked up). The info folder is not entered through a link.
FileIdentity infoFileIdentity(const QByteArray& trash, const QByteArray& entry)
{
    const int folder = ::open((trash + "/info").constData(), kFolderFlags);
    if (folder < 0)
        return {};
    FileLookup::Status info;
    const int error = FileLookup::at(folder, (entry + ".trashinfo").constData(), AT_SYMLINK_NOFOLLOW, info);
    ::close(folder);
    return error == 0 ? info.identity : FileIdentity{};
}

} // namespace

RemovalTarget RemovalTarget::under(const QString& root, const QByteArray& relative, const FileIdentity& identity)
{
    return RemovalTarget{rootBytes(root), relative, identity};
}

QByteArray RemovalTarget::rootBytes(const QString& root)
{
    QByteArray bytes = PathBytes::bytes(root);
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    return bytes;
}

RemovalTarget RemovalTarget::withMode(quint32 mode) const
{
    RemovalTarget target = *this;
    target.kind = mode & quint32(S_IFMT);
    return target;
}

RemovalTarget RemovalTarget::withTrashInfo() const
{
    RemovalTarget target = *this;
    if (isTrashRoot(root) && isValid())
        target.trashInfo = infoFileIdentity(trashOf(root), namesOf(relative).front());
    return target;
}

RemovalTarget RemovalTarget::fromWalk(const QByteArray& root, const QByteArray& path, const FileIdentity& identity,
                                      quint32 mode)
{
    return RemovalTarget{root, relativeIn(root, path).toByteArray(), identity, kindOf(mode)};
}

QByteArrayView RemovalTarget::relativeIn(const QByteArray& root, QByteArrayView path)
{
    const qsizetype prefix = root == "/" ? 1 : root.size() + 1;
    if (path.size() > prefix && path.startsWith(root) && path.at(prefix - 1) == '/')
        return path.sliced(prefix);
    return {};
}

quint32 RemovalTarget::kindOf(quint32 mode)
{
    return mode & quint32(S_IFMT);
}

Fallible<RemovalTarget> RemovalTarget::ofNamedItem(const QByteArray& named)
{
    QByteArray path = named;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    FileLookup::Status item;
    if (const int error = FileLookup::at(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, item); error != 0)
        return Failure::fromErrno(error);
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    char* resolved = ::realpath(folder.constData(), nullptr);
    if (!resolved)
        return Failure::fromErrno(errno);
    RemovalTarget target{QByteArray(resolved), path.mid(slash + 1), item.identity, item.type()};
    ::free(resolved);
    return target;
}

bool RemovalTarget::textRoundTrips(const QByteArray& bytes)
{
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

RemovalTarget RemovalTarget::forPath(const QString& root, const QString& path, const FileIdentity& identity)
{
    RemovalTarget target = under(root, QByteArray(), identity);
    QByteArray full = PathBytes::bytes(path);
    while (full.size() > 1 && full.endsWith('/'))
        full.chop(1);
    const QByteArray prefix = target.root == "/" ? QByteArray("/") : target.root + '/';
    if (full.startsWith(prefix) && full.size() > prefix.size())
        target.relative = full.mid(prefix.size());
    return target;
}

bool RemovalTarget::isValid() const
{
    if (!root.startsWith('/') || root.contains('\0') || relative.isEmpty())
        return false;
    const QList<QByteArray> names = namesOf(relative);
    return std::all_of(names.cbegin(), names.cend(), validName);
}

QByteArray RemovalTarget::pathBytes() const
{
    return root == "/" ? '/' + relative : root + '/' + relative;
}

QString RemovalTarget::displayPath() const
{
    return QString::fromUtf8(pathBytes());
}

QString RemovalTarget::displayName() const
{
    const QByteArray path = pathBytes();
    return QString::fromUtf8(path.mid(path.lastIndexOf('/') + 1));
}

namespace SafeRemoval {

QString changedDomain()
{
    return QStringLiteral("BrimvelRemoval");
}

bool isGone(const Failure& failure)
{
    return failure.domain == changedDomain() && failure.code == Gone;
}

Fallible<QString> moveToTrash(const RemovalTarget& target, const FreedesktopTrash::Locations& locations)
{
    OpenedParent opened;
    if (const std::optional<Failure> failure = opened.open(target))
        return *failure;
    const QByteArray recorded = target.restorePath.isEmpty() ? target.pathBytes() : target.restorePath;
    Fallible<QByteArray> moved = FreedesktopTrash::moveEntryToTrash(
        opened.parent(), opened.name(), recorded, opened.item().identity.device, locations, target.trashedBytes);
    if (!moved)
        return moved.error();
    const QByteArray& location = moved.value();

    // The name could have been swapped between the check and the rename: what now lies in
    // the Trash must be the scanned item, or it goes back where it was. (The rename moved
    // the item's change time on, so only a birth time is compared.)
    FileLookup::Status trashed;
    if (FileLookup::at(AT_FDCWD, location.constData(), AT_SYMLINK_NOFOLLOW, trashed) == 0
        && !trashed.identity.sameFileAs(target.identity)) {
        restore(location, opened.parent(), opened.name());
        return OpenedParent::replaced(target);
    }
    // The name's own bytes: one that is not UTF-8 still names the entry (putBack, a later
    // delete from the Trash).
    return PathBytes::text(location);
}

Fallible<> putBack(const QString& location, const RemovalTarget& target)
{
    OpenedParent opened;
    if (const std::optional<Failure> failure = opened.openFolders(target))
        return *failure;
    // Only the item itself comes back, never what took its place in the Trash.
    const QByteArray from = PathBytes::bytes(location);
    FileLookup::Status trashed;
    if (const int error = FileLookup::at(AT_FDCWD, from.constData(), AT_SYMLINK_NOFOLLOW, trashed); error != 0)
        return Failure::fromErrno(error);
    if (!trashed.identity.sameFileAs(target.identity))
        return OpenedParent::replaced(target);
    if (const int error = restore(from, opened.parent(), opened.name()); error != 0)
        return Failure::fromErrno(error);
    return {};
}

Fallible<QByteArray> readFile(const RemovalTarget& place, qint64 maxBytes)
{
    OpenedParent opened;
    if (const std::optional<Failure> failure = opened.openFolders(place))
        return *failure;
    const int fd = ::openat(opened.parent(), opened.name().constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return OpenedParent::lookupFailure(place, errno);  // a link in the file's place gives ELOOP
    QByteArray bytes;
    struct stat info {};
    bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    int error = 0;
    char buffer[65536];
    while (regular) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            break;
        }
        if (got == 0)
            break;
        if (bytes.size() + got > maxBytes) {
            error = EFBIG;
            break;
        }
        bytes.append(buffer, got);
    }
    ::close(fd);
    if (!regular)
        return Failure::fromErrno(EINVAL);
    if (error != 0)
        return Failure::fromErrno(error);
    return bytes;
}

bool staysAsScanned(const KeptFile& file)
{
    OpenedParent opened;
    if (opened.open(file.place))
        return false;  // gone, replaced, or reached only through a link
    const FileLookup::Status& now = opened.item();
    return S_ISREG(now.mode) && now.size == file.size && FileLookup::milliseconds(now.modifiedNs) == file.modifiedMs
           && now.changedNs == file.changedNs;
}

Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget& target)
{
    // A trash's "files" folder reached through a linked trash folder is not emptied: the
    // link could name any folder. Moving into such a trash is refused the same way.
    const bool inTrash = isTrashRoot(target.root);
    if (inTrash) {
        if (const int error = TrashEmptying::checkTrashFolder(PathBytes::text(target.root)); error == ELOOP)
            return changed(Replaced, QCoreApplication::translate(
                                         "SafeRemoval", "The Trash folder is a link, so “%1” was not deleted.")
                                         .arg(target.displayName()));
    }
    OpenedParent opened;
    if (const std::optional<Failure> failure = opened.open(target))
        return *failure;
    // An entry trashed again under the same name since the scan has a new info file.
    if (inTrash && target.trashInfo
        && infoFileIdentity(trashOf(target.root), namesOf(target.relative).front()) != *target.trashInfo)
        return OpenedParent::replaced(target);
    TrashEmptying::Removed removed;
    // The identity is checked again right where the entry is removed.
    if (const int error = TrashEmptying::removeEntryAt(opened.parent(), opened.name().constData(), removed,
                                                       target.identity);
        error != 0) {
        if (error == ESTALE)
            return OpenedParent::replaced(target);
        // Gone since it was looked up: another program deleted it meanwhile.
        if (error == ENOENT)
            return OpenedParent::lookupFailure(target, error);
        return Failure::fromErrno(error);
    }

    // Inside a trash's "files" folder, the folders left empty above the item go up to the
    // trashed entry, and the entry's info file goes with the entry.
    if (inTrash) {
        const QList<QByteArray> names = namesOf(target.relative);
        bool topGone = names.size() == 1;
        for (qsizetype depth = names.size() - 1; depth > 0; --depth) {
            if (::unlinkat(opened.folderAt(depth - 1), names[depth - 1].constData(), AT_REMOVEDIR) != 0)
                break;
            ++removed.items;
            topGone = depth == 1;
        }
        if (topGone) {
            const int info = ::open((trashOf(target.root) + "/info").constData(), kFolderFlags);
            if (info >= 0) {
                const QByteArray infoName = names.front() + ".trashinfo";
                // Read only where asked: an emptying of many entries would open each info
                // file for nothing.
                if (target.readsTrashedBytes) {
                    // An info file names one path and a date: a larger one is none of ours.
                    const std::optional<QByteArray> text =
                        SafeFile::readWhole(PathBytes::text(trashOf(target.root) + "/info/" + infoName), 64 * 1024);
                    removed.trashedBytes = FreedesktopTrash::trashedBytesIn(text.value_or(QByteArray()));
                }
                ::unlinkat(info, infoName.constData(), 0);
                ::close(info);
            }
        }
    }
    return removed;
}

Failure lastCopy(const RemovalTarget& target)
{
    return changed(LastCopy, QCoreApplication::translate("SafeRemoval",
                                                         "“%1” was left in place: no other copy of it is left as it was.")
                                 .arg(target.displayName()));
}

QString failureSentence(const QString& name, const Failure& failure)
{
    if (failure.domain == changedDomain())
        return failure.localizedDescription;
    if (failure.domain == Failure::systemDomain() && failure.code == EROFS)
        return QCoreApplication::translate("SafeRemoval", "“%1” is on a volume that can't be changed.").arg(name);
    return failure.localizedDescription;
}

} // namespace SafeRemoval

Fallible<> SafeRemoving::putBack(const QString& location, const RemovalTarget& target)
{
    return SafeRemoval::putBack(location, target);
}

Fallible<QString> SafeRemoving::moveToTrashKeeping(const RemovalTarget& target, const QList<QList<KeptFile>>& keep)
{
    const auto eachKept = [&keep] {
        return std::all_of(keep.cbegin(), keep.cend(), [](const QList<KeptFile>& files) {
            return std::any_of(files.cbegin(), files.cend(), &SafeRemoval::staysAsScanned);
        });
    };
    if (!eachKept())
        return SafeRemoval::lastCopy(target);
    const Fallible<QString> moved = moveToTrash(target);
    if (!moved || eachKept())
        return moved;
    // A kept file went or changed while the item moved: the item comes back.
    if (putBack(moved.value(), target))
        return SafeRemoval::lastCopy(target);
    return Failure{SafeRemoval::changedDomain(), SafeRemoval::NotPutBack,
                   QCoreApplication::translate("SafeRemoval",
                                               "No other copy of “%1” is left as it was, and it could not be put back "
                                               "from the Trash.")
                       .arg(target.displayName())};
}

SystemSafeRemover& SystemSafeRemover::shared()
{
    static SystemSafeRemover remover;
    return remover;
}

Fallible<QString> SystemSafeRemover::moveToTrash(const RemovalTarget& target)
{
    return SafeRemoval::moveToTrash(target);
}

Fallible<TrashEmptying::Removed> SystemSafeRemover::deleteForGood(const RemovalTarget& target)
{
    return SafeRemoval::deleteForGood(target);
}
