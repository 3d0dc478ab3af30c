#include "FolderWalk.h"

#include "MountTable.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// openat() that never crosses a mount on the way (EXDEV where it would).
int openWithinMount(int folder, const char* name, int flags)
{
    open_how how {};
    how.flags = static_cast<unsigned long long>(flags);
    how.resolve = RESOLVE_NO_XDEV;
    return static_cast<int>(::syscall(SYS_openat2, folder, name, &how, sizeof how));
}

// Opens the file system mounted at the handle `mounted` (an O_PATH descriptor of its root,
// which asked nothing of it) with `flags` when another than a user made it; else -1 with
// errno EXDEV. The handle is closed.
int openMounted(int mounted, int flags)
{
    int fd = -1;
    int error = EXDEV;
    if (!onAUsersMount(mounted)) {
        if ((flags & O_PATH) != 0)
            return mounted;
        // Opened through the handle itself: a file system mounted on the place since, by
        // anyone, is not entered.
        fd = (flags & O_DIRECTORY) != 0 ? openWithinMount(mounted, ".", flags) : -1;
        error = (flags & O_DIRECTORY) != 0 ? errno : EBUSY;
    }
    ::close(mounted);
    errno = error;
    return fd;
}

} // namespace

int openEntry(int folder, const std::string& name, int flags)
{
    const int fd = openWithinMount(folder, name.c_str(), flags);
    if (fd >= 0 || errno != EXDEV)
        return fd;
    // A mount stands on the entry: a handle of the mounted file system's root, taken
    // without asking it anything, tells whose it is.
    const int mounted = ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (mounted < 0)
        return -1;
    return openMounted(mounted, flags);
}

std::optional<struct stat> statOf(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return info;
}

std::optional<struct stat> statAt(int folder, const std::string& name)
{
    const int fd = openEntry(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<struct stat> info = statOf(fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    return info;
}

bool writeAll(int fd, const char* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd, data + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

bool readPieces(int fd, const std::function<bool(const char* data, size_t size)>& take)
{
    // Not on the stack: the stack a caller left this program may be small (see RootDefaults.h).
    std::vector<char> buffer(65536);
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), at);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!take(buffer.data(), static_cast<size_t>(got)))
            return false;
        at += got;
    }
}

std::optional<std::string> readWhole(int fd, size_t maxBytes)
{
    std::string bytes;
    const bool read = readPieces(fd, [&](const char* data, size_t size) {
        if (bytes.size() + size > maxBytes)
            return false;
        bytes.append(data, size);
        return true;
    });
    if (!read)
        return std::nullopt;
    return bytes;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::optional<std::vector<std::string>> absoluteNames(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    if (path == "/")
        return std::vector<std::string>();
    std::vector<std::string> names = split(path.substr(1), '/');
    if (!std::all_of(names.begin(), names.end(), isPlainName))
        return std::nullopt;
    return names;
}

WalkFailure blockedBy(int folder, const std::string& name, int error)
{
    if (error == ENOENT)
        return {Blocked::missing, error};
    if (error == EXDEV)
        return {Blocked::userMount, error};
    if (error != ELOOP && error != ENOTDIR)
        return {Blocked::other, error};
    const std::optional<struct stat> entry = statAt(folder, name);
    if (!entry)
        return {errno == ENOENT ? Blocked::missing : errno == EXDEV ? Blocked::userMount : Blocked::other, errno};
    if (S_ISLNK(entry->st_mode))
        return {Blocked::link, error};
    if (!S_ISDIR(entry->st_mode))
        return {Blocked::notAFolder, error};
    // A folder again by now, though the open just met something else there: something
    // keeps swapping it, as a link would.
    return {Blocked::link, error};
}

bool onlyRootChanges(const struct stat& info, Reach reach)
{
    if (info.st_uid != 0)
        return false;
    if (S_ISLNK(info.st_mode))
        return true;
    const bool sticky = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
    return (sticky && reach == Reach::asItStands) || (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool runsAsRoot()
{
    return ::geteuid() == 0;
}

FolderChain::~FolderChain()
{
    for (const int fd : m_fds)
        ::close(fd);
}

WalkFailure FolderChain::open(const std::string& root, const std::vector<std::string>& folders,
                              std::optional<size_t> sealedBelow)
{
    // The root's own file system is looked up by a handle first, as a mount met below is.
    const int handle = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int fd = handle < 0 ? -1 : openMounted(handle, folderFlags);
    if (fd < 0 && errno == EXDEV)
        return {Blocked::userMount, EXDEV};
    if (fd < 0) {
        const int error = errno;
        if (error != ELOOP && error != ENOTDIR)
            return {error == ENOENT ? Blocked::missing : Blocked::other, error};
        struct stat entry {};
        if (::lstat(root.c_str(), &entry) != 0)
            return {Blocked::missing, error};
        return {S_ISLNK(entry.st_mode) || S_ISDIR(entry.st_mode) ? Blocked::link : Blocked::notAFolder, error};
    }
    m_fds.push_back(fd);
    for (const std::string& name : folders) {
        // The folder about to be opened lies at the depth m_fds.size().
        const bool sealed = sealedBelow && m_fds.size() > *sealedBelow;
        fd = sealed ? openWithinMount(m_fds.back(), name.c_str(), folderFlags) : openEntry(m_fds.back(), name, folderFlags);
        if (fd < 0 && sealed && errno == EXDEV)
            return {Blocked::userMount, EXDEV};
        if (fd < 0)
            return blockedBy(m_fds.back(), name, errno);
        m_fds.push_back(fd);
    }
    return {};
}

bool FolderChain::stillLeads(const std::string& root, const std::vector<std::string>& folders) const
{
    FolderChain again;
    if (again.open(root, folders).blocked != Blocked::none || again.m_fds.size() != m_fds.size())
        return false;
    for (size_t i = 0; i < m_fds.size(); ++i) {
        const std::optional<struct stat> held = statOf(m_fds[i]);
        const std::optional<struct stat> now = statOf(again.m_fds[i]);
        if (!held || !now || held->st_dev != now->st_dev || held->st_ino != now->st_ino)
            return false;
    }
    return true;
}

bool FolderChain::onlyRootChangesAll() const
{
    return std::all_of(m_fds.begin(), m_fds.end(), [](int fd) {
        const std::optional<struct stat> info = statOf(fd);
        return info && onlyRootChanges(*info);
    });
}
