#include "FileAttributes.h"

#include "FolderWalk.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The names of the file's extended attributes; none on a file system that keeps none.
std::optional<std::vector<std::string>> attributeNames(int fd)
{
    for (;;) {
        ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::optional<std::vector<std::string>>(std::vector<std::string> {})
                                    : std::nullopt;
        std::string list(static_cast<size_t>(size), '\0');
        size = ::flistxattr(fd, list.data(), list.size());
        if (size < 0 && errno == ERANGE)
            continue;  // one was added meanwhile
        if (size < 0)
            return std::nullopt;
        list.resize(static_cast<size_t>(size));
        std::vector<std::string> names = split(list, '\0');
        names.erase(std::remove(names.begin(), names.end(), std::string()), names.end());
        return names;
    }
}

// 0 or the errno value.
int copyAttribute(int from, int to, const std::string& name)
{
    for (;;) {
        ssize_t length = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (length < 0)
            return errno;
        std::string value(static_cast<size_t>(length), '\0');
        length = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (length < 0 && errno == ERANGE)
            continue;  // it grew meanwhile
        if (length < 0)
            return errno;
        return ::fsetxattr(to, name.c_str(), value.data(), static_cast<size_t>(length), 0) == 0 ? 0 : errno;
    }
}

} // namespace

int copyExactAttributes(int from, int to, const struct stat& info, std::initializer_list<std::string_view> kept)
{
    // The owner first: a change of owner clears the set-id bits and file capabilities. It
    // is compared with what the new file got, never with this program's own: a folder may
    // have given it another group.
    struct stat made {};
    if (::fstat(to, &made) != 0)
        return errno;
    if ((made.st_uid != info.st_uid || made.st_gid != info.st_gid) && ::fchown(to, info.st_uid, info.st_gid) != 0)
        return errno;
    const std::optional<std::vector<std::string>> wanted = attributeNames(from);
    if (!wanted)
        return errno;
    const std::optional<std::vector<std::string>> present = attributeNames(to);
    if (!present)
        return errno;
    const auto isKept = [&kept](const std::string& name) {
        return std::find(kept.begin(), kept.end(), name) != kept.end();
    };
    for (const std::string& name : *present) {
        if (isKept(name) || std::find(wanted->begin(), wanted->end(), name) != wanted->end())
            continue;
        if (::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA)
            return errno;
    }
    for (const std::string& name : *wanted) {
        if (isKept(name))
            continue;
        if (const int error = copyAttribute(from, to, name); error != 0)
            return error;
    }
    // The mode last: an access control list set above sets the group bits from its mask,
    // which the old file's mode holds already, and the set-id bits stay as they were.
    if (::fchmod(to, info.st_mode & 07777) != 0)
        return errno;
    return 0;
}
