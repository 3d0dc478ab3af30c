/*
 * Creates new files apart from the name they are meant for. createNewFile() first tries a file
 * with no name, which linkUnnamed() can later put in place, and falls back to a random hidden name
 * beside the target; the caller tells the two apart by whether `name` is empty.
 * randomSiblingName() and siblingOf() write and read the same pattern, so they must change
 * together, or siblingNames() would miss leftovers.
 */
#include "UnnamedFile.h"

#include <cerrno>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

int linkUnnamed(int fd, int folder, const std::string& name)
{
    if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    if (errno != ENOENT)
        return errno;
    // Without the right to link an open file as it is: through its entry in /proc.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    // The /proc entry is a symbolic link, so it must be followed to link the file itself.
    return ::linkat(AT_FDCWD, path, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

namespace {

// Whether the errno value of a failed open with O_TMPFILE says only that the file system
// makes no unnamed files. EISDIR: a kernel that does not know the flag took it for
// O_DIRECTORY.
bool makesNoUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

} // namespace

int createNewFile(int folder, const std::string& fileName, bool named, std::string& name)
{
    name.clear();
    if (!named) {
        const int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        // Other errors, such as a full disk, go back to the caller instead of leading to a named
        // file.
        if (fd >= 0 || !makesNoUnnamedFiles(errno))
            return fd;
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string candidate = randomSiblingName(fileName);
        if (candidate.empty()) {
            // A short result from getrandom sets no errno, so a zero one becomes EIO.
            errno = errno ? errno : EIO;
            return -1;
        }
        const int fd = ::openat(folder, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;  // errno: EEXIST
}

namespace {

const std::string siblingMarker = ".brimvel-";
constexpr size_t siblingDigits = 24;

} // namespace

std::string randomSiblingName(const std::string& fileName)
{
    unsigned char random[siblingDigits / 2];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string name = "." + fileName + siblingMarker;
    for (const unsigned char byte : random) {
        name.push_back(digits[byte >> 4]);
        name.push_back(digits[byte & 0x0f]);
    }
    return name;
}

std::string siblingOf(const std::string& entry)
{
    // The shortest name is 35 long: a dot, one character, the 9 of the marker and 24 digits. The
    // check also keeps the subtraction below from wrapping.
    if (entry.size() < 1 + 1 + siblingMarker.size() + siblingDigits || entry.front() != '.')
        return {};
    const size_t markerAt = entry.size() - siblingDigits - siblingMarker.size();
    if (entry.compare(markerAt, siblingMarker.size(), siblingMarker) != 0
        || entry.find_first_not_of("0123456789abcdef", markerAt + siblingMarker.size()) != std::string::npos)
        return {};
    return entry.substr(1, markerAt - 1);
}

std::vector<std::string> siblingNames(int folder)
{
    std::vector<std::string> names;
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // fdopendir takes over the descriptor, so closedir closes it; it is closed by hand only where
    // fdopendir failed.
    if (DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr) {
        while (const dirent* entry = ::readdir(entries)) {
            if (!siblingOf(entry->d_name).empty())
                names.emplace_back(entry->d_name);
        }
        ::closedir(entries);
    } else if (listing >= 0) {
        ::close(listing);
    }
    return names;
}
