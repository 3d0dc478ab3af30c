#include "platform/TrashEmptying.h"

#include "platform/FileLookup.h"
#include "platform/FreedesktopTrash.h"
#include "platform/PathBytes.h"
#include "platform/PathText.h"


#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace TrashEmptying {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

namespace {

int removeLookedUp(int parent, const char* name, const FileLookup::Status& info, Removed& removed);

} // namespace

int removeEntryAt(int parent, const char* name, Removed& removed)
{
    FileLookup::Status info;
    if (const int error = FileLookup::at(parent, name, AT_SYMLINK_NOFOLLOW, info); error != 0)
        return error == ENOENT ? 0 : error;
    // A folder gone between its lookup and its opening is gone as well.
    const int error = removeLookedUp(parent, name, info, removed);
    return error == ENOENT ? 0 : error;
}

int removeEntryAt(int parent, const char* name, Removed& removed, const FileIdentity& expected)
{
    FileLookup::Status info;
    if (const int error = FileLookup::at(parent, name, AT_SYMLINK_NOFOLLOW, info); error != 0)
        return error;
    if (info.identity != expected)
        return ESTALE;
    // A file or link is unlinked by its name right after the check; only another entry
    // of the same, already checked, parent folder could stand in for it. A folder is
    // emptied through a descriptor that is checked again once open.
    return removeLookedUp(parent, name, info, removed);
}

int checkTrashFolder(const QString& rawFilesFolder)
{
    const QString filesFolder = PathText::withoutTrailingSlashes(rawFilesFolder);
    const qsizetype slash = filesFolder.lastIndexOf(u'/');
    if (slash <= 0)
        return EINVAL;
    for (const QString& folder : {filesFolder.left(slash), filesFolder}) {
        struct stat info {};
        if (::lstat(PathBytes::bytes(folder).constData(), &info) != 0)
            return errno;
        if (S_ISLNK(info.st_mode))
            return ELOOP;
        if (!S_ISDIR(info.st_mode))
            return ENOTDIR;
    }
    return 0;
}

namespace {

int removeLookedUp(int parent, const char* name, const FileLookup::Status& info, Removed& removed)
{
    if (!S_ISDIR(info.mode)) {
        if (::unlinkat(parent, name, 0) != 0)
            return errno == ENOENT ? 0 : errno;
        removed.bytes += info.blocks * 512;
        ++removed.items;
        return 0;
    }

    // ENOENT: the folder went since it was looked up; ESTALE: another took its name.
    const int fd = ::openat(parent, name, kFolderFlags);
    if (fd < 0)
        return errno;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || quint64(opened.st_dev) != info.identity.device
        || quint64(opened.st_ino) != info.identity.inode) {
        ::close(fd);
        return ESTALE;
    }
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    // Names first, then removal, so that removing does not disturb the listing.
    std::vector<std::string> names;
    int firstError = 0;
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(folder);
        if (!item) {
            if (errno != 0)
                firstError = errno;
            break;
        }
        const char* child = item->d_name;
        if (child[0] == '.' && (child[1] == '\0' || (child[1] == '.' && child[2] == '\0')))
            continue;
        names.emplace_back(child);
    }
    for (const std::string& child : names) {
        if (const int error = removeEntryAt(::dirfd(folder), child.c_str(), removed); error != 0 && firstError == 0)
            firstError = error;
    }
    ::closedir(folder);
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) {
        if (errno != ENOENT && firstError == 0)
            firstError = errno;
    } else {
        ++removed.items;
    }
    return firstError;
}

} // namespace

namespace {

// Descriptors of the folders from a trash's "files" folder down to the folder that holds
// an item, each opened relative to the one before it, so that none of them can be a
// link or lead out of the trash.
class FolderChain {
public:
    FolderChain() = default;
    FolderChain(const FolderChain&) = delete;
    FolderChain& operator=(const FolderChain&) = delete;
    ~FolderChain()
    {
        for (const int fd : m_fds)
            ::close(fd);
    }

    // Opens `filesFolder`, then each of `names` inside the one before. Returns 0 or the
    // errno value (ELOOP or ENOTDIR for a link on the way).
    int open(const QByteArray& filesFolder, const std::vector<QByteArray>& names)
    {
        int fd = ::open(filesFolder.constData(), kFolderFlags);
        if (fd < 0)
            return errno;
        m_fds.push_back(fd);
        for (const QByteArray& name : names) {
            fd = ::openat(m_fds.back(), name.constData(), kFolderFlags);
            if (fd < 0)
                return errno;
            m_fds.push_back(fd);
        }
        return 0;
    }

    // The folder at `depth`: 0 is the files folder, 1 the first name, and so on.
    int at(size_t depth) const { return m_fds[depth]; }

private:
    std::vector<int> m_fds;
};

bool existsAt(int folder, const char* name)
{
    struct stat info {};
    return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

QString userTrashFiles()
{
    return FreedesktopTrash::Locations::current().homeTrash + QStringLiteral("/files");
}

Fallible<Removed> removeTrashed(const QString& rawPath, const QString& rawFilesFolder)
{
    const QString filesFolder = PathText::withoutTrailingSlashes(rawFilesFolder);
    const QString path = PathText::withoutTrailingSlashes(rawPath);
    const QString prefix = filesFolder + u'/';
    if (!filesFolder.endsWith(QStringLiteral("/files")) || !path.startsWith(prefix) || path.size() == prefix.size())
        return Failure::fromErrno(EINVAL);
    const QString relative = path.mid(prefix.size());
    std::vector<QByteArray> names;
    for (const QStringView name : QStringView(relative).split(u'/', Qt::SkipEmptyParts)) {
        if (name == u"..")
            return Failure::fromErrno(EINVAL);
        if (name != u".")
            names.push_back(PathBytes::bytes(name.toString()));
    }
    if (names.empty())
        return Failure::fromErrno(EINVAL);

    // Every folder on the way is entered through the one above it, never by its path.
    const QByteArray item = names.back();
    names.pop_back();
    FolderChain chain;
    if (const int error = chain.open(PathBytes::bytes(filesFolder), names); error != 0)
        return Failure::fromErrno(error);

    Removed removed;
    if (const int error = removeEntryAt(chain.at(names.size()), item.constData(), removed); error != 0)
        return Failure::fromErrno(error);

    // The folders left empty above the item, up to the trashed entry.
    for (size_t depth = names.size(); depth > 0; --depth) {
        if (::unlinkat(chain.at(depth - 1), names[depth - 1].constData(), AT_REMOVEDIR) != 0)
            break;
        ++removed.items;
    }
    const QByteArray& top = names.empty() ? item : names.front();
    if (!existsAt(chain.at(0), top.constData())) {
        const QByteArray files = PathBytes::bytes(filesFolder);
        const QByteArray trash = files.left(files.size() - qsizetype(sizeof("/files") - 1));
        ::unlink((trash + "/info/" + top + ".trashinfo").constData());
    }
    return removed;
}

std::optional<quint64> entryCount(const QString& filesFolder)
{
    const int fd = ::open(PathBytes::bytes(PathText::withoutTrailingSlashes(filesFolder)).constData(), kFolderFlags);
    if (fd < 0)
        return errno == ENOENT ? std::optional<quint64>(0) : std::nullopt;
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return std::nullopt;
    }
    // A listing that ends on an error is no count: the entries past it are not known.
    quint64 count = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry)
            break;
        if (!isDotOrDotDot(entry->d_name))
            ++count;
    }
    const bool whole = errno == 0;
    ::closedir(listing);
    return whole ? std::optional<quint64>(count) : std::nullopt;
}

Emptied emptyFolder(const QString& rawFilesFolder)
{
    const QString filesFolder = PathText::withoutTrailingSlashes(rawFilesFolder);
    Emptied emptied;
    if (const int error = checkTrashFolder(filesFolder); error != 0 && error != ENOENT) {
        emptied.failedItems = 1;
        emptied.firstError = Failure::fromErrno(error);
        return emptied;
    }
    // The names' own bytes: one that is not UTF-8 still names its entry.
    QStringList names;
    if (DIR* listing = ::opendir(PathBytes::bytes(filesFolder).constData())) {
        while (const dirent* entry = ::readdir(listing)) {
            const char* name = entry->d_name;
            if (!isDotOrDotDot(name))
                names.append(PathBytes::text(name));
        }
        ::closedir(listing);
    }
    for (const QString& name : names) {
        const Fallible<Removed> result = removeTrashed(filesFolder + u'/' + name, filesFolder);
        if (result) {
            emptied.removed.bytes += result.value().bytes;
            emptied.removed.items += result.value().items;
        } else {
            if (emptied.failedItems == 0)
                emptied.firstError = result.error();
            ++emptied.failedItems;
        }
    }
    return emptied;
}

} // namespace TrashEmptying
