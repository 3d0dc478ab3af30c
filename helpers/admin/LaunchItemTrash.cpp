#include "LaunchItemTrash.h"

#include "Digest.h"
#include "FileAttributes.h"
#include "FolderWalk.h"
#include "StopSignals.h"
#include "UnnamedFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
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
    hardLinks = 5,
    notAFolder = 7,
    notYours = 8,
    taken = 9,
    noTrash = 10,
    userMount = 11,
    notRoots = 12,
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
    case hardLinks: word = "brimvel-hard-links"; break;
    case notAFolder: word = "brimvel-not-a-folder"; break;
    case notYours: word = "brimvel-trash-not-yours"; break;
    case taken: word = "brimvel-trash-taken"; break;
    case noTrash: word = "brimvel-no-trash"; break;
    case userMount: word = "brimvel-user-mount"; break;
    case notRoots: word = "brimvel-not-roots"; break;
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

// Hashes the whole regular file open at `fd` from its start, and when `copy` is given writes
// every byte to it as well; after each piece, `goOn` (when given) says whether to go on.
// Nothing when a read or a write fails or `goOn` says to stop.
std::optional<std::string> hashWhole(int fd, int copy = -1, const std::function<bool()>& goOn = {})
{
    Sha256Stream digest;
    const bool read = readPieces(fd, [&](const char* data, size_t size) {
        digest.add(data, size);
        return (copy < 0 || writeAll(copy, data, size)) && (!goOn || goOn());
    });
    std::string hex = read ? digest.hex() : std::string();
    if (hex.empty())
        return std::nullopt;
    return hex;
}

// What the step was told besides the items: where it pauses for a test, the signals that ask
// it to stop, and whether its copies are made under a name from the start.
struct Step {
    std::vector<std::string> pauses;
    int stopFd = -1;
    bool namedCopies = false;

    void pause(const char* point) const { pauseAt(pauses, point, stopFd); }
    bool stopAsked() const { return ::stopAsked(stopFd); }
};

// Whether the regular file open at `fd`, whose status is `info`, could make whoever runs it
// someone else: set-user-ID or set-group-ID bits, or file capabilities (a file whose
// capabilities cannot be read counts as having some).
bool hasRunAsPowers(int fd, const struct stat& info)
{
    if ((info.st_mode & 06000) != 0)
        return true;
    if (::fgetxattr(fd, capabilityAttribute, nullptr, 0) >= 0)
        return true;
    return errno != ENODATA && errno != ENOTSUP;
}

// Finds the item from "/" and checks it against what the application read. 0 when it is
// the item, else the status reported.
int findItem(Item& item)
{
    if (const WalkFailure failure = item.chain.open("/", item.folders); failure.blocked != Blocked::none)
        return reportBlocked(failure, item.role, "open the folders of the " + item.role);
    if (runsAsRoot() && !item.chain.onlyRootChangesAll())
        return report(notRoots, item.role);
    const std::optional<struct stat> entry = statAt(item.chain.parent(), item.name);
    if (!entry) {
        const int error = errno;
        return error == EXDEV ? report(userMount, item.role)
               : error == ENOENT ? report(changed, item.role)
                                 : reportErrno("look up the " + item.role, error);
    }
    if (!item.figures.matches(*entry) || !(S_ISREG(entry->st_mode) || S_ISLNK(entry->st_mode)))
        return report(changed, item.role);
    if (runsAsRoot() && !onlyRootChanges(*entry))
        return report(notRoots, item.role);
    // Another name shares the file: whatever happened to it here would happen under that
    // name too (a system tool's, say), and moving this name alone would leave it there.
    if (entry->st_nlink > 1)
        return report(hardLinks, item.role);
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

// Whether the item's entry is still the one found: the same file, with the same figures,
// and no other name (trashed), or the status that says why not.
Status stillThere(const Item& item)
{
    const std::optional<struct stat> entry = statAt(item.chain.parent(), item.name);
    if (!entry || !item.figures.matches(*entry) || entry->st_ino != item.found.st_ino
        || (entry->st_mode & S_IFMT) != (item.found.st_mode & S_IFMT))
        return changed;
    return entry->st_nlink > 1 ? hardLinks : trashed;
}

// The mark a copy made under a name of its own carries from the moment it is made: an
// extended attribute of the "trusted" namespace, which only a process with CAP_SYS_ADMIN
// can set or read, so a marked file was made by a step of this helper.
constexpr const char* copyMark = "trusted.brimvel.copy";

// The copy of a regular file in the Trash's "files" folder, which appears under the item's
// name there whole and checked or not at all. It is made unnamed (see UnnamedFile.h) and
// linked under the name once done. Where the file system makes no unnamed files it is made
// under a name of its own beside that name, marked with `copyMark` and locked while it is
// made, and renamed to the name once done; what a killed step left under such a name is
// removed by the next step (removeKilledCopies). A copy that is not kept goes when this does.
class TrashCopy {
public:
    TrashCopy(int trash, std::string name) : m_trash(trash), m_name(std::move(name)) {}
    TrashCopy(const TrashCopy&) = delete;
    TrashCopy& operator=(const TrashCopy&) = delete;
    ~TrashCopy() { discard(); }

    // Makes the new file, unnamed unless `named`. 0 or the errno value.
    int create(bool named)
    {
        m_fd = createNewFile(m_trash, m_name, named, m_temporary);
        if (m_fd < 0)
            return errno;
        if (m_temporary.empty())
            return 0;
        // Held while the copy is made, so that another step under way at the same time
        // leaves it alone; the lock goes with the process, killed or not.
        ::flock(m_fd, LOCK_EX | LOCK_NB);
        // A file system without such attributes gets no mark: a kill then leaves the copy.
        ::fsetxattr(m_fd, copyMark, "1", 1, XATTR_CREATE);
        return 0;
    }

    int fd() const { return m_fd; }

    // Gives the copy the item's name, never over anything. 0, or the errno value: EEXIST
    // when the name is taken, ESTALE when something else stood under the copy's own name
    // (the folder is the user's), which then has the item's name instead and stays.
    int publish()
    {
        if (m_temporary.empty()) {
            const int error = linkUnnamed(m_fd, m_trash, m_name);
            m_published = error == 0;
            return error;
        }
        if (::renameat2(m_trash, m_temporary.c_str(), m_trash, m_name.c_str(), RENAME_NOREPLACE) != 0)
            return errno;
        m_temporary.clear();
        const std::optional<struct stat> there = statAt(m_trash, m_name);
        const std::optional<struct stat> mine = statOf(m_fd);
        m_published = there && mine && there->st_dev == mine->st_dev && there->st_ino == mine->st_ino;
        return m_published ? 0 : ESTALE;
    }

    // The copy stays under the item's name, without its mark.
    void keep()
    {
        if (m_fd < 0)
            return;
        ::fremovexattr(m_fd, copyMark);
        ::close(m_fd);
        m_fd = -1;
    }

    // Removes the copy from the name it has, while that name still holds it.
    void discard()
    {
        if (m_fd < 0)
            return;
        const std::string& name = m_published ? m_name : m_temporary;
        if (!name.empty()) {
            const std::optional<struct stat> there = statAt(m_trash, name);
            const std::optional<struct stat> mine = statOf(m_fd);
            if (there && mine && there->st_dev == mine->st_dev && there->st_ino == mine->st_ino)
                ::unlinkat(m_trash, name.c_str(), 0);
        }
        ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_trash;
    std::string m_name;
    std::string m_temporary;  // the copy's own name, while it has one
    int m_fd = -1;
    bool m_published = false;
};

// Removes from the Trash's "files" folder open at `trash` what copies made under a name of
// their own left when their step was killed: a file under such a name (randomSiblingName)
// that carries the mark, or that root made and had no time to mark (empty, root's own, mode
// 0600; `user`, the Trash's owner, makes no file of root's unless it is root), and that no
// step under way holds. Anything else under such a name stays.
void removeKilledCopies(int trash, uid_t user)
{
    const std::vector<std::string> names = siblingNames(trash);
    for (const std::string& name : names) {
        // Only a regular file is opened: opening a device could do something.
        const std::optional<struct stat> entry = statAt(trash, name);
        if (!entry || !S_ISREG(entry->st_mode))
            continue;
        const Descriptor file(openEntry(trash, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        const std::optional<struct stat> info = file.get() >= 0 ? statOf(file.get()) : std::nullopt;
        if (!info || !S_ISREG(info->st_mode))
            continue;
        const bool marked = ::fgetxattr(file.get(), copyMark, nullptr, 0) >= 0;
        const bool unmarkedStart =
            user != 0 && info->st_uid == 0 && info->st_size == 0 && (info->st_mode & 07777) == 0600;
        if ((!marked && !unmarkedStart) || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        const std::optional<struct stat> there = statAt(trash, name);
        if (there && there->st_dev == info->st_dev && there->st_ino == info->st_ino)
            ::unlinkat(trash, name.c_str(), 0);
    }
}

// The link `item` copied into the Trash folder open at `trash` (it lies on another file
// system), checked, and then removed from its own folder. A link appears whole at once: its
// target is all it holds.
int copyLink(Item& item, int trash)
{
    const int folder = item.chain.parent();
    const struct timespec times[2] = {item.found.st_atim, item.found.st_mtim};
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
    // Whatever ends here without the item gone takes the copy away again.
    const auto discard = [&](Status status, const std::string& detail = {}) {
        const std::optional<struct stat> there = statAt(trash, item.trashName);
        if (there && there->st_dev == made->st_dev && there->st_ino == made->st_ino)
            ::unlinkat(trash, item.trashName.c_str(), 0);
        return report(status, detail);
    };
    const std::string step = "copy the " + item.role + ": ";
    if (::fchownat(trash, item.trashName.c_str(), item.found.st_uid, item.found.st_gid, AT_SYMLINK_NOFOLLOW) != 0
        || ::utimensat(trash, item.trashName.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return discard(failed, step + std::strerror(errno));
    std::string copied(target.size() + 1, '\0');
    const ssize_t copiedLength = ::readlinkat(trash, item.trashName.c_str(), copied.data(), copied.size());
    if (!S_ISLNK(made->st_mode) || copiedLength != length || copied.compare(0, target.size(), target) != 0)
        return discard(failed, step + "the copy does not lead where the link does");
    if (const Status status = stillThere(item); status != trashed)
        return discard(status, item.role);
    if (::unlinkat(folder, item.name.c_str(), 0) != 0)
        return discard(failed, "remove the " + item.role + " after copying it: " + std::strerror(errno));
    return 0;
}

// The regular file `item` copied into the Trash folder open at `trash` under its name there,
// checked, and only then removed from its own folder. The copy keeps the item's owner,
// group, mode, access list, extended attributes and times, all but the set-ID bits and file
// capabilities, which it never has; it appears under the name whole and checked or not at
// all (TrashCopy). A stop signal gives the copy up while it has no name.
int copyFile(Item& item, int trash, const Step& step)
{
    const int folder = item.chain.parent();
    const int source = item.file->get();
    const std::string failedStep = "copy the " + item.role + ": ";
    // The item as the copy begins: it must be the same when the copy is done.
    const std::optional<struct stat> before = statOf(source);
    if (!before || !item.figures.matches(*before))
        return report(changed, item.role);
    TrashCopy copy(trash, item.trashName);
    if (const int error = copy.create(step.namedCopies); error != 0)
        return reportErrno("copy the " + item.role, error);
    bool paused = false;
    bool stopped = false;
    const auto goOn = [&] {
        if (!paused) {
            paused = true;
            step.pause("mid-copy");
        }
        stopped = step.stopAsked();
        return !stopped;
    };
    const std::optional<std::string> digest = hashWhole(source, copy.fd(), goOn);
    if (stopped)
        return report(failed, failedStep + "told to stop before the copy was done");
    if (!digest)
        return report(failed, failedStep + std::strerror(errno ? errno : EIO));
    struct stat powerless = item.found;
    powerless.st_mode &= ~static_cast<mode_t>(06000);
    const struct timespec times[2] = {item.found.st_atim, item.found.st_mtim};
    if (::fsync(copy.fd()) != 0)
        return report(failed, failedStep + std::strerror(errno));
    if (const int error = copyExactAttributes(source, copy.fd(), powerless, {capabilityAttribute, copyMark});
        error != 0)
        return report(failed, failedStep + std::strerror(error));
    if (::futimens(copy.fd(), times) != 0)
        return report(failed, failedStep + std::strerror(errno));
    // The copy holds the item's bytes, the item did not change while it was read, and it
    // is still the entry of its folder.
    const std::optional<struct stat> after = statOf(source);
    const bool unchanged = after && item.figures.matches(*after) && after->st_ctim.tv_sec == before->st_ctim.tv_sec
                           && after->st_ctim.tv_nsec == before->st_ctim.tv_nsec;
    if (!unchanged || (item.digest && *digest != *item.digest))
        return report(changed, item.role);
    if (const Status status = stillThere(item); status != trashed)
        return report(status, item.role);
    const std::optional<std::string> copied = hashWhole(copy.fd(), -1, goOn);
    if (stopped)
        return report(failed, failedStep + "told to stop before the copy was done");
    if (copied != digest)
        return report(failed, failedStep + "the copy does not hold the same bytes");
    step.pause("before-link");
    if (step.stopAsked())
        return report(failed, failedStep + "told to stop before the copy was done");
    if (const int error = copy.publish(); error != 0) {
        if (error == EEXIST)
            return report(taken, item.role);
        return report(failed, failedStep + (error == ESTALE ? "something took the copy's place before it was named"
                                                            : std::strerror(error)));
    }
    step.pause("after-link");
    if (const Status status = stillThere(item); status != trashed)
        return report(status, item.role);
    if (::unlinkat(folder, item.name.c_str(), 0) != 0)
        return report(failed, "remove the " + item.role + " after copying it: " + std::strerror(errno));
    copy.keep();
    return 0;
}

// How a file with run-as powers (set-user-ID or set-group-ID bits, file capabilities) goes
// into the user's Trash. It must never stand in the Trash with its powers, where the user
// could run it, not even for an instant; and it must never be left without them in its
// own place, where the system still runs it, whatever ends this step (the batch's SIGKILL,
// the out-of-memory killer). A rename moves the name and a change of mode or attributes
// changes the file: done in either order, a kill between the two leaves one of those
// states, and taking the file first to a folder only root may enter leaves it lost there.
// So such a file is never changed at all: it is copied into a new file in the Trash that
// never has the powers and gets the item's name only when whole and checked (TrashCopy),
// and only then does the original go from its folder. A kill at any instant leaves the
// file in place as it was (with, between the copy's naming and the removal, its whole
// powerless copy in the Trash beside it, which the application keeps under its info
// entry), or only the copy in the Trash. A file without such powers is renamed: one atomic
// step, which leaves it either in place or in the Trash; the application keeps the info
// entry of whatever it finds there. Powers cannot be added meanwhile by anyone but the
// file's owner or root, and this owner's powers are the owner's to give.
int moveItem(Item& item, int trash, const Step& step)
{
    if (const Status status = stillThere(item); status != trashed)
        return report(status, item.role);
    step.pause("before-move");
    if (item.file) {
        const std::optional<struct stat> now = statOf(item.file->get());
        if (!now || hasRunAsPowers(item.file->get(), *now))
            return copyFile(item, trash, step);
    }
    if (::renameat2(item.chain.parent(), item.name.c_str(), trash, item.trashName.c_str(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        if (error == EEXIST)
            return report(taken, item.role);
        if (error == ENOENT)
            return report(changed, item.role);
        if (error == EXDEV)
            return item.file ? copyFile(item, trash, step) : copyLink(item, trash);
        return reportErrno("move the " + item.role, error);
    }
    // What arrived must be the item: an entry put under its name in the instant between
    // the last check and the rename goes back where it was.
    const std::optional<struct stat> arrived = statAt(trash, item.trashName);
    if (!arrived || arrived->st_dev != item.found.st_dev || arrived->st_ino != item.found.st_ino) {
        ::renameat2(trash, item.trashName.c_str(), item.chain.parent(), item.name.c_str(), RENAME_NOREPLACE);
        return report(changed, item.role);
    }
    step.pause("after-move");
    return 0;
}

// Opens the Trash's "files" folder from "/" and checks that the home folder and every
// folder below it on the way belong to the user. Below the home folder no mount is
// crossed, whoever made it: one there is a file system the user may have mounted (the
// home's own mount lies above). 0 or the status reported.
int openTrash(FolderChain& chain, const std::vector<std::string>& trashNames, size_t homeDepth, uid_t user)
{
    if (const WalkFailure failure = chain.open("/", trashNames, homeDepth); failure.blocked != Blocked::none)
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
                         "--program-stat DEV:INO:SIZE:MTIME --program-name NAME] [--pause-at POINT]... "
                         "[--copies named]\n");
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
    Step step;
    step.pauses = options.values("pause-at");
    for (const std::string& point : step.pauses) {
        if (point != "before-move" && point != "after-move" && point != "mid-copy" && point != "before-link"
            && point != "after-link")
            return usageError();
    }
    if (const std::optional<std::string> copies = options.value("copies")) {
        if (*copies != "named")
            return usageError();
        step.namedCopies = true;
    }

    step.stopFd = holdStopSignals();

    for (const std::unique_ptr<Item>& item : items) {
        if (const int status = findItem(*item); status != 0)
            return status;
    }
    FolderChain trash;
    if (const int status = openTrash(trash, *trashNames, homeNames->size(), static_cast<uid_t>(*user)); status != 0)
        return status;
    removeKilledCopies(trash.parent(), static_cast<uid_t>(*user));
    for (const std::unique_ptr<Item>& item : items) {
        if (const int status = moveItem(*item, trash.parent(), step); status != 0)
            return status;
        std::printf("brimvel-moved %s\n", item->role.c_str());
        std::fflush(stdout);
    }
    ::fsync(trash.parent());
    return report(trashed);
}
