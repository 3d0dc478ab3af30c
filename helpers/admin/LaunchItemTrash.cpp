#include "LaunchItemTrash.h"

#include "Digest.h"
#include "FileAttributes.h"
#include "FolderWalk.h"
#include "StopSignals.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

enum Status {
    trashed = 0,
    failed = 1,
    usage = 2,
    changed = 3,
    link = 4,
    notAFolder = 7,
    notYours = 8,
    taken = 9,
    noTrash = 10,
    userMount = 11,
};

int report(Status status, const std::string& detail = {})
{
    const char* word = "";
    switch (status) {
    case trashed: word = "brimvel-trashed"; break;
    case failed: word = "brimvel-failed"; break;
    case usage: break;
    case changed: word = "brimvel-changed"; break;
    case link: word = "brimvel-link"; break;
    case notAFolder: word = "brimvel-not-a-folder"; break;
    case notYours: word = "brimvel-trash-not-yours"; break;
    case taken: word = "brimvel-trash-taken"; break;
    case noTrash: word = "brimvel-no-trash"; break;
    case userMount: word = "brimvel-user-mount"; break;
    }
    if (detail.empty())
        std::printf("%s\n", word);
    else
        std::printf("%s %s\n", word, detail.c_str());
    std::fflush(stdout);
    return status;
}

int reportErrno(const std::string& step, int error)
{
    return report(failed, step + ": " + std::strerror(error));
}

// The word for a walk to `role` (an item, or "trash") that did not get through.
int reportBlocked(const WalkFailure& failure, const std::string& role, const std::string& step)
{
    switch (failure.blocked) {
    case Blocked::link:
        return report(link, role);
    case Blocked::notAFolder:
        return report(notAFolder, role);
    case Blocked::missing:
        return role == "trash" ? report(noTrash) : report(changed, role);
    case Blocked::userMount:
        return report(userMount, role);
    case Blocked::none:
    case Blocked::other:
        break;
    }
    return reportErrno(step, failure.error);
}

// What the application read of an item's entry before the prompt.
struct Figures {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modifiedNs = 0;

    bool matches(const struct stat& info) const
    {
        return info.st_dev == device && info.st_ino == inode && info.st_size == size
               && static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec == modifiedNs;
    }
};

std::optional<long long> wholeNumber(const std::string& text, bool negativeAllowed)
{
    const bool negative = negativeAllowed && !text.empty() && text.front() == '-';
    const std::string digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    errno = 0;
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, 10);
    if (errno != 0 || value > 0x7fffffffffffffffULL)
        return std::nullopt;
    return negative ? -static_cast<long long>(value) : static_cast<long long>(value);
}

// "device:inode:size:nanoseconds", each a whole decimal number (the time may be negative).
std::optional<Figures> figuresFrom(const std::string& text)
{
    const std::vector<std::string> parts = split(text, ':');
    if (parts.size() != 4)
        return std::nullopt;
    const std::optional<long long> device = wholeNumber(parts[0], false);
    const std::optional<long long> inode = wholeNumber(parts[1], false);
    const std::optional<long long> size = wholeNumber(parts[2], false);
    const std::optional<long long> modified = wholeNumber(parts[3], true);
    if (!device || !inode || !size || !modified)
        return std::nullopt;
    return Figures{static_cast<unsigned long long>(*device), static_cast<unsigned long long>(*inode), *size, *modified};
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

constexpr const char* capabilityAttribute = "security.capability";

// One item to move, as the command line gives it and as it was found.
struct Item {
    std::string role;  // "plist" or "program": the word the outcome names it by
    std::vector<std::string> folders;
    std::string name;
    Figures figures;
    std::optional<std::string> digest;
    std::string trashName;

    FolderChain chain;
    struct stat found {};
    std::unique_ptr<Descriptor> file;  // a regular file, opened for reading
};

// Hashes the whole regular file open at `fd` from its start, and when `copy` is given
// writes every byte to it as well. Nothing when a read or a write fails.
std::optional<std::string> hashWhole(int fd, int copy = -1)
{
    Sha256Stream digest;
    const bool read = readPieces(fd, [&](const char* data, size_t size) {
        digest.add(data, size);
        return copy < 0 || writeAll(copy, data, size);
    });
    std::string hex = read ? digest.hex() : std::string();
    if (hex.empty())
        return std::nullopt;
    return hex;
}

// Finds the item from "/" and checks it against what the application read. 0 when it is
// the item, else the status reported.
int findItem(Item& item)
{
    if (const WalkFailure failure = item.chain.open("/", item.folders); failure.blocked != Blocked::none)
        return reportBlocked(failure, item.role, "open the folders of the " + item.role);
    const std::optional<struct stat> entry = statAt(item.chain.parent(), item.name);
    if (!entry) {
        const int error = errno;
        return error == EXDEV ? report(userMount, item.role)
               : error == ENOENT ? report(changed, item.role)
                                 : reportErrno("look up the " + item.role, error);
    }
    if (!item.figures.matches(*entry) || !(S_ISREG(entry->st_mode) || S_ISLNK(entry->st_mode)))
        return report(changed, item.role);
    item.found = *entry;
    if (S_ISREG(entry->st_mode)) {
        const int fd = openEntry(item.chain.parent(), item.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            const WalkFailure failure = blockedBy(item.chain.parent(), item.name, errno);
            if (failure.blocked == Blocked::userMount)
                return report(userMount, item.role);
            return failure.blocked == Blocked::other ? reportErrno("open the " + item.role, failure.error)
                                                     : report(changed, item.role);
        }
        item.file = std::make_unique<Descriptor>(fd);
        const std::optional<struct stat> opened = statOf(fd);
        if (!opened || opened->st_dev != entry->st_dev || opened->st_ino != entry->st_ino)
            return report(changed, item.role);
    }
    if (item.digest) {
        // A link is checked as itself (its device and inode); its target is never read here.
        if (item.file && hashWhole(item.file->get()) != *item.digest)
            return report(changed, item.role);
    }
    return 0;
}

// The item's entry is still the one found: the same file, with the same figures.
bool stillThere(const Item& item)
{
    const std::optional<struct stat> entry = statAt(item.chain.parent(), item.name);
    return entry && item.figures.matches(*entry) && entry->st_ino == item.found.st_ino
           && (entry->st_mode & S_IFMT) == (item.found.st_mode & S_IFMT);
}

// The set-user-ID and set-group-ID bits and the file capabilities of a regular file,
// taken off while it moves into the user's Trash (where the user could run it) and put
// back should it stay where it was.
class RunAsPowers {
public:
    explicit RunAsPowers(const Item& item) : m_fd(item.file ? item.file->get() : -1), m_mode(item.found.st_mode & 07777)
    {
        if (m_fd < 0)
            return;
        const ssize_t length = ::fgetxattr(m_fd, capabilityAttribute, nullptr, 0);
        if (length > 0) {
            m_capabilities.resize(static_cast<size_t>(length));
            const ssize_t read = ::fgetxattr(m_fd, capabilityAttribute, m_capabilities.data(), m_capabilities.size());
            m_capabilities.resize(read > 0 ? static_cast<size_t>(read) : 0);
        }
    }

    // 0 or the errno value.
    int drop()
    {
        if (m_fd < 0)
            return 0;
        if (!m_capabilities.empty() && ::fremovexattr(m_fd, capabilityAttribute) != 0)
            return errno;
        m_dropped = true;
        if ((m_mode & 06000) != 0 && ::fchmod(m_fd, m_mode & ~06000u) != 0) {
            const int error = errno;
            restore();
            return error;
        }
        return 0;
    }

    void restore()
    {
        if (!m_dropped)
            return;
        ::fchmod(m_fd, m_mode);
        if (!m_capabilities.empty())
            ::fsetxattr(m_fd, capabilityAttribute, m_capabilities.data(), m_capabilities.size(), 0);
        m_dropped = false;
    }

private:
    int m_fd;
    mode_t m_mode;
    std::string m_capabilities;
    bool m_dropped = false;
};

// A copy that cannot stand for the item: its entry in the Trash folder `trash` goes, when
// it is still the copy `made`, and the status is reported.
int discardCopy(int trash, const Item& item, const struct stat& made, Status status, const std::string& detail)
{
    const std::optional<struct stat> there = statAt(trash, item.trashName);
    if (there && there->st_dev == made.st_dev && there->st_ino == made.st_ino)
        ::unlinkat(trash, item.trashName.c_str(), 0);
    return report(status, detail);
}

// The item copied into the Trash folder open at `trash` (it lies on another file
// system), checked, and then removed from its own folder.
int copyAcross(Item& item, int trash)
{
    const int folder = item.chain.parent();
    struct timespec times[2] = {item.found.st_atim, item.found.st_mtim};
    if (S_ISLNK(item.found.st_mode)) {
        std::string target(static_cast<size_t>(item.found.st_size) + 1, '\0');
        const ssize_t length = ::readlinkat(folder, item.name.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<size_t>(length) != target.size() - 1)
            return report(changed, item.role);
        target.resize(static_cast<size_t>(length));
        if (::symlinkat(target.c_str(), trash, item.trashName.c_str()) != 0)
            return errno == EEXIST ? report(taken, item.role) : reportErrno("copy the " + item.role, errno);
        const std::optional<struct stat> made = statAt(trash, item.trashName);
        if (!made)
            return reportErrno("copy the " + item.role, errno);
        if (::fchownat(trash, item.trashName.c_str(), item.found.st_uid, item.found.st_gid, AT_SYMLINK_NOFOLLOW) != 0
            || ::utimensat(trash, item.trashName.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
            return discardCopy(trash, item, *made, failed, "copy the " + item.role + ": " + std::strerror(errno));
        std::string copied(target.size() + 1, '\0');
        const ssize_t copiedLength = ::readlinkat(trash, item.trashName.c_str(), copied.data(), copied.size());
        if (!S_ISLNK(made->st_mode) || copiedLength != length || copied.compare(0, target.size(), target) != 0)
            return discardCopy(trash, item, *made, failed, "copy the " + item.role + ": the copy does not lead where the link does");
        if (!stillThere(item))
            return discardCopy(trash, item, *made, changed, item.role);
        if (::unlinkat(folder, item.name.c_str(), 0) != 0)
            return discardCopy(trash, item, *made, failed, "remove the " + item.role + " after copying it: " + std::strerror(errno));
        return 0;
    }

    const int source = item.file->get();
    // The item as the copy begins: it must be the same when the copy is done.
    const std::optional<struct stat> before = statOf(source);
    if (!before || !item.figures.matches(*before))
        return report(changed, item.role);
    const int fd = ::openat(trash, item.trashName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? report(taken, item.role) : reportErrno("copy the " + item.role, errno);
    const Descriptor copy(fd);
    const std::optional<struct stat> made = statOf(fd);
    if (!made)
        return reportErrno("copy the " + item.role, errno);
    const std::optional<std::string> digest = hashWhole(source, fd);
    if (!digest)
        return discardCopy(trash, item, *made, failed, "copy the " + item.role + ": " + std::strerror(errno ? errno : EIO));
    // The copy keeps the item's owner, group, mode, access list, extended attributes and
    // times, all but the set-ID bits and file capabilities.
    struct stat powerless = item.found;
    powerless.st_mode &= ~static_cast<mode_t>(06000);
    if (::fsync(fd) != 0)
        return discardCopy(trash, item, *made, failed, "copy the " + item.role + ": " + std::strerror(errno));
    if (const int error = copyExactAttributes(source, fd, powerless, capabilityAttribute); error != 0)
        return discardCopy(trash, item, *made, failed, "copy the " + item.role + ": " + std::strerror(error));
    if (::futimens(fd, times) != 0)
        return discardCopy(trash, item, *made, failed, "copy the " + item.role + ": " + std::strerror(errno));
    // The copy holds the item's bytes, the item did not change while it was read, and it
    // is still the entry of its folder.
    const std::optional<struct stat> after = statOf(source);
    const bool unchanged = after && item.figures.matches(*after) && after->st_ctim.tv_sec == before->st_ctim.tv_sec
                           && after->st_ctim.tv_nsec == before->st_ctim.tv_nsec;
    if (!unchanged || (item.digest && *digest != *item.digest) || !stillThere(item))
        return discardCopy(trash, item, *made, changed, item.role);
    if (hashWhole(fd) != digest)
        return discardCopy(trash, item, *made, failed, "copy the " + item.role + ": the copy does not hold the same bytes");
    if (::unlinkat(folder, item.name.c_str(), 0) != 0)
        return discardCopy(trash, item, *made, failed, "remove the " + item.role + " after copying it: " + std::strerror(errno));
    return 0;
}

// Moves one item into the Trash folder open at `trash`. 0 when it is there.
int moveItem(Item& item, int trash, const std::vector<std::string>& pauses, int stopFd)
{
    if (!stillThere(item))
        return report(changed, item.role);
    RunAsPowers powers(item);
    if (const int error = powers.drop(); error != 0)
        return reportErrno("take the set-ID bits off the " + item.role, error);
    pauseAt(pauses, "before-move", stopFd);
    if (::renameat2(item.chain.parent(), item.name.c_str(), trash, item.trashName.c_str(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        powers.restore();
        if (error == EEXIST)
            return report(taken, item.role);
        if (error == ENOENT)
            return report(changed, item.role);
        if (error == EXDEV)
            return copyAcross(item, trash);
        return reportErrno("move the " + item.role, error);
    }
    // What arrived must be the item: an entry put under its name in the instant between
    // the last check and the rename goes back where it was.
    const std::optional<struct stat> arrived = statAt(trash, item.trashName);
    if (!arrived || arrived->st_dev != item.found.st_dev || arrived->st_ino != item.found.st_ino) {
        ::renameat2(trash, item.trashName.c_str(), item.chain.parent(), item.name.c_str(), RENAME_NOREPLACE);
        powers.restore();
        return report(changed, item.role);
    }
    return 0;
}

// Opens the Trash's "files" folder from "/" and checks that the home folder and every
// folder below it on the way belong to the user. 0 or the status reported.
int openTrash(FolderChain& chain, const std::vector<std::string>& trashNames, size_t homeDepth, uid_t user)
{
    if (const WalkFailure failure = chain.open("/", trashNames); failure.blocked != Blocked::none)
        return reportBlocked(failure, "trash", "open the Trash");
    for (size_t depth = homeDepth; depth < chain.size(); ++depth) {
        const std::optional<struct stat> folder = statOf(chain.folderAt(depth));
        if (!folder)
            return reportErrno("look at the Trash", errno);
        if (folder->st_uid != user)
            return report(notYours);
    }
    return 0;
}

bool readItem(const Options& options, const std::string& role, Item& item)
{
    const std::optional<std::string> path = options.value(role);
    const std::optional<std::string> stat = options.value(role + "-stat");
    const std::optional<std::string> name = options.value(role + "-name");
    if (!path || !stat || !name || !isPlainName(*name))
        return false;
    std::optional<std::vector<std::string>> names = absoluteNames(*path);
    const std::optional<Figures> figures = figuresFrom(*stat);
    if (!names || names->empty() || !figures)
        return false;
    item.role = role;
    item.name = names->back();
    names->pop_back();
    item.folders = *names;
    item.figures = *figures;
    item.trashName = *name;
    return true;
}

int usageError()
{
    std::fprintf(stderr, "usage: brimvel-admin trash-launch-item --uid N --home DIR --trash DIR --plist PATH "
                         "--plist-stat DEV:INO:SIZE:MTIME --plist-digest SHA256 --plist-name NAME [--program PATH "
                         "--program-stat DEV:INO:SIZE:MTIME --program-name NAME] [--pause-at before-move]...\n");
    return usage;
}

} // namespace

int trashLaunchItem(const Options& options)
{
    std::vector<std::unique_ptr<Item>> items;
    items.push_back(std::make_unique<Item>());
    if (!readItem(options, "plist", *items.back()))
        return usageError();
    const std::optional<std::string> digest = options.value("plist-digest");
    if (!digest || !isSha256Hex(*digest))
        return usageError();
    items.back()->digest = *digest;
    if (options.value("program") || options.value("program-stat") || options.value("program-name")) {
        items.push_back(std::make_unique<Item>());
        if (!readItem(options, "program", *items.back()) || items.back()->trashName == items.front()->trashName)
            return usageError();
    }
    const std::optional<long long> user = options.number("uid", 0, 0xfffffffe);
    const std::optional<std::vector<std::string>> homeNames = absoluteNames(options.value("home").value_or(""));
    const std::optional<std::vector<std::string>> trashNames = absoluteNames(options.value("trash").value_or(""));
    // The Trash lies below the home folder.
    if (!user || !homeNames || !trashNames || trashNames->size() <= homeNames->size()
        || !std::equal(homeNames->begin(), homeNames->end(), trashNames->begin()))
        return usageError();
    const std::vector<std::string> pauses = options.values("pause-at");
    for (const std::string& point : pauses) {
        if (point != "before-move")
            return usageError();
    }

    const int stopFd = holdStopSignals();

    for (const std::unique_ptr<Item>& item : items) {
        if (const int status = findItem(*item); status != 0)
            return status;
    }
    FolderChain trash;
    if (const int status = openTrash(trash, *trashNames, homeNames->size(), static_cast<uid_t>(*user)); status != 0)
        return status;
    for (const std::unique_ptr<Item>& item : items) {
        if (const int status = moveItem(*item, trash.parent(), pauses, stopFd); status != 0)
            return status;
        std::printf("brimvel-moved %s\n", item->role.c_str());
        std::fflush(stdout);
    }
    ::fsync(trash.parent());
    return report(trashed);
}
