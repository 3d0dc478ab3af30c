#include "LineEdit.h"

#include "Digest.h"
#include "FileAttributes.h"
#include "FolderWalk.h"
#include "StopSignals.h"
#include "UnnamedFile.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The largest start-up file that is edited.
constexpr off_t maxBytes = 16 << 20;
// How often the edit starts over on a file that changed meanwhile.
constexpr int rounds = 3;
// How long writers that had the old file open are given after the exchange.
constexpr long settleMs = 20;

enum Status {
    disabled = 0,
    failed = 1,
    usage = 2,
    changed = 3,
    link = 4,
    hardLinks = 5,
    keptChanging = 6,
    notAFolder = 7,
    userMount = 8,
    notRoots = 9,
};

int report(Status status, const char* detail = nullptr)
{
    static const char* const words[] = {"brimvel-disabled", "brimvel-failed", "", "brimvel-changed",
                                        "brimvel-link", "brimvel-hard-links", "brimvel-kept-changing",
                                        "brimvel-not-a-folder", "brimvel-user-mount", "brimvel-not-roots"};
    if (detail)
        std::printf("%s %s\n", words[status], detail);
    else
        std::printf("%s\n", words[status]);
    std::fflush(stdout);
    return status;
}

int reportErrno(const char* step, int error)
{
    const std::string text = std::string(step) + ": " + std::strerror(error);
    return report(failed, text.c_str());
}

// The word for a walk that did not get through to the file.
int reportBlocked(const WalkFailure& failure, const char* step)
{
    switch (failure.blocked) {
    case Blocked::link:
        return report(link);
    case Blocked::notAFolder:
        return report(notAFolder);
    case Blocked::missing:
        return report(changed);
    case Blocked::userMount:
        return report(userMount);
    case Blocked::none:
    case Blocked::other:
        break;
    }
    return reportErrno(step, failure.error);
}

struct Version {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};
    timespec changed {};

    static Version of(const struct stat& info)
    {
        return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    }
    bool sameFile(const struct stat& info) const { return info.st_dev == device && info.st_ino == inode; }
    // The same file with the same bytes as far as its size and modification time tell
    // (a rename moves the change time on, so it is left out here).
    bool sameContent(const struct stat& info) const
    {
        return sameFile(info) && info.st_size == size && info.st_mtim.tv_sec == modified.tv_sec
               && info.st_mtim.tv_nsec == modified.tv_nsec;
    }
    bool same(const struct stat& info) const
    {
        return sameContent(info) && info.st_ctim.tv_sec == changed.tv_sec && info.st_ctim.tv_nsec == changed.tv_nsec;
    }
};

void sleepMs(long ms)
{
    timespec span {ms / 1000, (ms % 1000) * 1000000};
    while (::nanosleep(&span, &span) != 0 && errno == EINTR) {
    }
}

// The whole file from its start; nothing when it cannot be read or is larger than maxBytes.
std::optional<std::string> readAll(int fd)
{
    return readWhole(fd, maxBytes);
}

// The mark a new file carries while its edit is not done: an extended attribute of the
// "trusted" namespace, which only a process with CAP_SYS_ADMIN can set or even read, so a
// mark found was written by an administrator's edit. It names the file the new one was
// made for and the old file it was to replace (device, inode and the digest of its bytes),
// so that the next edit of the file can tell what an edit that was killed before it was
// done left beside the file, and remove that alone.
constexpr const char* editMark = "trusted.brimvel.edit";

struct EditRecord {
    std::string fileName;
    dev_t device = 0;
    ino_t inode = 0;
    std::string digest;  // of the old file's bytes

    // "1 <device> <inode> <digest> <file name>"
    std::string text() const
    {
        return "1 " + std::to_string(device) + ' ' + std::to_string(inode) + ' ' + digest + ' ' + fileName;
    }

    static std::optional<EditRecord> of(int fd)
    {
        char value[512];
        const ssize_t length = ::fgetxattr(fd, editMark, value, sizeof value);
        if (length <= 0)
            return std::nullopt;
        const std::string text(value, static_cast<size_t>(length));
        std::vector<std::string> fields;
        size_t start = 0;
        for (int field = 0; field < 4; ++field) {
            const size_t end = text.find(' ', start);
            if (end == std::string::npos)
                return std::nullopt;
            fields.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        const auto number = [](const std::string& digits) -> std::optional<unsigned long long> {
            if (digits.empty() || digits.size() > 20 || digits.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            return std::strtoull(digits.c_str(), nullptr, 10);
        };
        const std::optional<unsigned long long> device = number(fields[1]);
        const std::optional<unsigned long long> inode = number(fields[2]);
        if (fields[0] != "1" || !device || !inode || !isSha256Hex(fields[3]))
            return std::nullopt;
        return EditRecord {text.substr(start), static_cast<dev_t>(*device), static_cast<ino_t>(*inode), fields[3]};
    }
};

// The new file beside the old one. Made without a name where the file system allows it, it
// is marked at once and gets its name only when written, given its attributes and synced;
// elsewhere it is made under its name, exclusively, and marked at once. Whatever lies under
// that name when the edit ends (the new file, or the old one after the exchange) goes, only
// when it is one of those two.
class Sibling {
public:
    Sibling(int folder, std::string fileName) : m_folder(folder), m_fileName(std::move(fileName)) {}
    Sibling(const Sibling&) = delete;
    Sibling& operator=(const Sibling&) = delete;
    ~Sibling() { remove(); }

    // Makes the new file and marks it with the record. 0 or the errno value.
    int create(const EditRecord& record)
    {
        m_fd = createNewFile(m_folder, m_fileName, false, m_name);
        if (m_fd < 0)
            return errno;
        // A file system without such attributes, or a run without the right to set them,
        // gets no mark: the edit goes on, and what a kill leaves of it then stays.
        const std::string text = record.text();
        m_marked = ::fsetxattr(m_fd, editMark, text.data(), text.size(), XATTR_CREATE) == 0;
        return 0;
    }

    // Gives the new file its name beside the old one, where it has none yet. 0 or the
    // errno value.
    int publish()
    {
        for (int attempt = 0; m_name.empty() && attempt < 8; ++attempt) {
            const std::string name = randomSiblingName(m_fileName);
            if (name.empty())
                return errno ? errno : EIO;
            const int error = linkUnnamed(m_fd, m_folder, name);
            if (error == 0)
                m_name = name;
            else if (error != EEXIST)
                return error;
        }
        return m_name.empty() ? EEXIST : 0;
    }

    int fd() const { return m_fd; }
    const std::string& name() const { return m_name; }
    // The old file, once it lies under this name after the exchange.
    void holdsOld(int oldFd) { m_oldFd = oldFd; }

    // The edit is done, the new file in place: the old one goes from beside it, and only
    // then the new file's mark, which tells the next edit what the old one is.
    void finish()
    {
        removeName();
        unmark();
        keep();
    }

    // Takes the mark off the new file.
    void unmark()
    {
        if (m_fd >= 0 && m_marked && ::fremovexattr(m_fd, editMark) == 0)
            m_marked = false;
    }

    // Leaves whatever lies under the name where it is.
    void keep()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    void remove()
    {
        removeName();
        keep();
    }

private:
    // Removes what lies under the name, when it is the new file or the old one.
    void removeName()
    {
        if (m_fd >= 0 && !m_name.empty()) {
            const std::optional<struct stat> there = statAt(m_folder, m_name);
            const std::optional<struct stat> mine = statOf(m_fd);
            const std::optional<struct stat> old = m_oldFd >= 0 ? statOf(m_oldFd) : std::nullopt;
            const auto same = [](const std::optional<struct stat>& a, const std::optional<struct stat>& b) {
                return a && b && a->st_dev == b->st_dev && a->st_ino == b->st_ino;
            };
            if (same(there, mine) || same(there, old))
                ::unlinkat(m_folder, m_name.c_str(), 0);
        }
        m_name.clear();
    }

    int m_folder;
    std::string m_fileName;
    std::string m_name;  // empty while the new file has none
    int m_fd = -1;
    int m_oldFd = -1;
    bool m_marked = false;
};

// Removes what edits that were killed before they were done left in the folder, and only
// what is provably theirs:
//  - a new file beside a file, under a name made for it, that carries the mark for that
//    file: it never took the file's place, or it was put back;
//  - when the file in place carries the mark (the exchange was made), the old file beside
//    it with the device, inode and bytes the mark names; then the mark goes, from that file
//    and from `fileName` (the file about to be edited) whatever lies beside it.
// Everything else stays: a name like theirs without the mark, or the old file with lines
// written to it after the exchange. Only ever called with the folder locked, so that no
// other edit is under way in it.
void removeLeftovers(int folder, const std::string& fileName)
{
    const std::vector<std::string> names = siblingNames(folder);

    // The files in place that carry a mark, by name, each held open.
    struct InPlace {
        int fd = -1;
        std::optional<EditRecord> mark;
    };
    std::map<std::string, InPlace> files;
    const auto inPlace = [&](const std::string& name) -> InPlace& {
        const auto found = files.find(name);
        if (found != files.end())
            return found->second;
        InPlace& file = files[name];
        file.fd = openEntry(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const std::optional<struct stat> info = file.fd >= 0 ? statOf(file.fd) : std::nullopt;
        if (info && S_ISREG(info->st_mode)) {
            file.mark = EditRecord::of(file.fd);
            if (file.mark && file.mark->fileName != name)
                file.mark.reset();
        }
        return file;
    };
    inPlace(fileName);

    for (const std::string& name : names) {
        const std::string target = siblingOf(name);
        const int fd = openEntry(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        const std::optional<struct stat> info = statOf(fd);
        bool ours = false;
        if (info && S_ISREG(info->st_mode)) {
            const std::optional<EditRecord> mark = EditRecord::of(fd);
            const std::optional<EditRecord>& placed = mark ? std::nullopt : inPlace(target).mark;
            if (mark) {
                ours = mark->fileName == target;
            } else if (placed && info->st_dev == placed->device && info->st_ino == placed->inode) {
                const std::optional<std::string> bytes = readAll(fd);
                ours = bytes && sha256Hex(*bytes) == placed->digest;
            }
        }
        const std::optional<struct stat> there = statAt(folder, name);
        if (ours && there && there->st_dev == info->st_dev && there->st_ino == info->st_ino)
            ::unlinkat(folder, name.c_str(), 0);
        ::close(fd);
    }
    for (const auto& [name, file] : files) {
        if (file.mark)
            ::fremovexattr(file.fd, editMark);
        if (file.fd >= 0)
            ::close(file.fd);
    }
}

// Appends the bytes to the file under `name`, only when that is still the file `expected`.
bool appendTo(int folder, const std::string& name, const struct stat& expected, const std::string& tail)
{
    if (tail.empty())
        return true;
    const int fd = openEntry(folder, name, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const std::optional<struct stat> target = statOf(fd);
    const bool done = target && target->st_dev == expected.st_dev && target->st_ino == expected.st_ino
                      && writeAll(fd, tail) && ::fsync(fd) == 0;
    ::close(fd);
    return done;
}

struct Request {
    std::string root;                  // "/": the file is reached from it
    std::vector<std::string> folders;  // below the root
    std::string name;                  // the file's own name
    std::string digest;
    long long line = 0;
    std::string hash;
    std::string stamp;
    std::vector<std::string> pauses;
    int stopFd = -1;  // a signalfd of the stop signals, readable once one came

    // Whether a stop signal came: from then on the edit waits for nothing and starts no
    // other try, so that it is over before a SIGKILL can follow.
    bool stopAsked() const { return ::stopAsked(stopFd); }
    void pause(const char* point) const { pauseAt(pauses, point, stopFd); }
};

// Only one edit at a time in a folder: what another edit has beside its file is its own,
// not a leftover. The lock goes with the process that holds it, killed or not.
//
// Run as root, the lock is one byte of "brimvel-admin.edits", a file of root's (0600) beside
// the helper, the byte at a place the edited folder's device and inode choose. The build and
// the install lay the file down with the helper, in a folder only root may change (the
// helper runs nowhere else), so an edit makes nothing new to lock, the first one after the
// system starts included (a program of a user's that used up the free inodes of a file
// system holds no edit off), and no one but root may open the file, so no program of a
// user's can take the lock. A helper whose file went missing makes it again. Run as anyone
// else, or from a folder others may change (a build tree of a user's, which the password
// prompt never runs), the edit has no more rights than its user, and the lock is on the
// edited folder itself.
constexpr const char* lockFileName = "brimvel-admin.edits";

enum class LockWait { held, busy, unsupported, failed };

// The folder this program was started from, open; -1 where it cannot be had as one only
// root may change.
int openOwnFolder()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return -1;
    const std::string program(path, static_cast<size_t>(length));
    const size_t slash = program.rfind('/');
    if (program.front() != '/' || slash == std::string::npos)
        return -1;
    const std::string folder = slash == 0 ? std::string("/") : program.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::optional<struct stat> info = fd >= 0 ? statOf(fd) : std::nullopt;
    // Not even a new name there but root's: the lock file missing, the helper makes it again.
    if (fd >= 0 && !(info && S_ISDIR(info->st_mode) && onlyRootChanges(*info, Reach::newNames))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The lock of a folder's edits, held until it goes.
class FolderLock {
public:
    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Takes the lock of the open folder, waiting up to two seconds for another edit.
    LockWait take(int folder, const Request& request);
    // What the system said, when it failed.
    int error() const { return m_error; }

private:
    LockWait fail(LockWait wait, int error)
    {
        m_error = error;
        return wait;
    }

    int m_fd = -1;
    int m_error = 0;
};

// The lock file in the helper's folder, open for writing (made where it is missing); -1
// with errno where it cannot be had as a file of root's only.
int openLockFile(int folder)
{
    const int fd = ::openat(folder, lockFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    const std::optional<struct stat> info = statOf(fd);
    if (!info || !S_ISREG(info->st_mode) || info->st_uid != 0 || info->st_nlink != 1 || (info->st_mode & 077) != 0) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// The byte of the lock file that stands for an edited folder; two folders that share one
// only wait for each other.
off_t lockByteOf(int folder)
{
    const std::optional<struct stat> info = statOf(folder);
    if (!info)
        return 0;
    std::uint64_t key = (static_cast<std::uint64_t>(info->st_dev) * 0x9e3779b97f4a7c15ULL) ^ static_cast<std::uint64_t>(info->st_ino);
    key ^= key >> 31;
    key *= 0xbf58476d1ce4e5b9ULL;
    key ^= key >> 29;
    return static_cast<off_t>(key & 0x3fffffffffffffffULL);
}

LockWait FolderLock::take(int folder, const Request& request)
{
    const int own = ::geteuid() == 0 ? openOwnFolder() : -1;
    const bool byByte = own >= 0;
    off_t byte = 0;
    if (byByte) {
        m_fd = openLockFile(own);
        const int error = errno;
        ::close(own);
        if (m_fd < 0)
            return fail(LockWait::failed, error);
        byte = lockByteOf(folder);
    } else {
        m_fd = ::dup(folder);
        if (m_fd < 0)
            return fail(LockWait::failed, errno);
    }
    for (int waited = 0;; waited += 10) {
        int taken = 0;
        if (byByte) {
            struct flock range {};
            range.l_type = F_WRLCK;
            range.l_whence = SEEK_SET;
            range.l_start = byte;
            range.l_len = 1;
            taken = ::fcntl(m_fd, F_OFD_SETLK, &range);
        } else {
            taken = ::flock(m_fd, LOCK_EX | LOCK_NB);
        }
        if (taken == 0)
            return LockWait::held;
        if (errno != EWOULDBLOCK && errno != EAGAIN && errno != EACCES && errno != EINTR)
            return fail(byByte ? LockWait::failed : LockWait::unsupported, errno);
        if (waited >= 2000 || request.stopAsked())
            return LockWait::busy;
        sleepMs(10);
    }
}

// The file's bytes with the line turned into the dated comment; nothing when the line is
// not the one flagged.
std::optional<std::string> withLineDisabled(const std::string& bytes, const Request& request)
{
    std::vector<std::string> lines = split(bytes, '\n');
    if (request.line < 1 || request.line > static_cast<long long>(lines.size()))
        return std::nullopt;
    std::string& line = lines[static_cast<size_t>(request.line - 1)];
    const bool carriageReturn = !line.empty() && line.back() == '\r';
    const std::string flagged = carriageReturn ? line.substr(0, line.size() - 1) : line;
    if (sha256Hex(flagged) != request.hash)
        return std::nullopt;
    line = ": # disabled by Brimvel " + request.stamp + ": " + flagged + (carriageReturn ? "\r" : "");
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            joined.push_back('\n');
        joined += lines[i];
    }
    return joined;
}

bool exchange(int folder, const std::string& a, const std::string& b)
{
    return ::renameat2(folder, a.c_str(), folder, b.c_str(), RENAME_EXCHANGE) == 0;
}

// What one try of the edit came to.
struct Try {
    enum { done, again, stop } next = stop;
    int status = failed;
};

Try stopWith(int status)
{
    return {Try::stop, status};
}

// After the exchange, another program put a file under the name in place of the new one:
// nothing goes back over it, and the edit starts over from it. The old file, aside, goes
// when nothing is lost so (its bytes are what was read, or it has another name); with lines
// written to it alone it stays, and the edit ends.
Try overtaken(Sibling& sibling, int oldFd, const Version& version)
{
    const std::optional<struct stat> old = statOf(oldFd);
    if (old && old->st_nlink == 1 && !version.sameContent(*old)) {
        sibling.unmark();
        sibling.keep();
        return stopWith(report(changed));
    }
    return {Try::again, keptChanging};
}

// One try: reads the file, writes the new one beside it and exchanges the two when all
// still holds. `original` is what the first try read (its digest checked).
Try editOnce(const Request& request, std::optional<std::string>& original)
{
    FolderChain chain;
    if (const WalkFailure failure = chain.open(request.root, request.folders); failure.blocked != Blocked::none)
        return stopWith(reportBlocked(failure, "open folder"));
    if (runsAsRoot() && !chain.onlyRootChangesAll())
        return stopWith(report(notRoots));
    FolderLock lock;
    switch (lock.take(chain.parent(), request)) {
    case LockWait::held:
        removeLeftovers(chain.parent(), request.name);
        break;
    case LockWait::busy:
        return stopWith(reportErrno("wait for another edit in the file's folder", EWOULDBLOCK));
    case LockWait::unsupported:
        break;  // without a lock, nothing beside the file is taken for a leftover
    case LockWait::failed:
        return stopWith(reportErrno("lock the file's folder", lock.error()));
    }
    const int fd = openEntry(chain.parent(), request.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return stopWith(reportBlocked(blockedBy(chain.parent(), request.name, errno), "open file"));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer {fd};

    const std::optional<struct stat> before = statOf(fd);
    if (!before || !S_ISREG(before->st_mode))
        return stopWith(report(changed));
    if (runsAsRoot() && !onlyRootChanges(*before))
        return stopWith(report(notRoots));
    if (before->st_nlink > 1)
        return stopWith(report(hardLinks));
    const std::optional<std::string> bytes = readAll(fd);
    const std::optional<struct stat> after = statOf(fd);
    if (!bytes || !after)
        return stopWith(report(changed));
    if (!Version::of(*before).same(*after))
        return {Try::again, keptChanging};  // written to while it was read
    const Version version = Version::of(*after);

    if (!original) {
        if (sha256Hex(*bytes) != request.digest)
            return stopWith(report(changed));
        original = *bytes;
    } else if (bytes->compare(0, original->size(), *original) != 0) {
        // Only a file that kept what was read, with lines added after it, is edited anew.
        return stopWith(report(changed));
    }
    const std::optional<std::string> rewritten = withLineDisabled(*bytes, request);
    if (!rewritten)
        return stopWith(report(changed));

    Sibling sibling(chain.parent(), request.name);
    if (const int error = sibling.create({request.name, version.device, version.inode, sha256Hex(*bytes)});
        error != 0)
        return stopWith(reportErrno("create the new file", error));
    if (!writeAll(sibling.fd(), *rewritten))
        return stopWith(reportErrno("write the new file", errno));
    if (const int error = copyExactAttributes(fd, sibling.fd(), *after, {editMark}); error != 0)
        return stopWith(reportErrno("give the new file the file's owner, mode and attributes", error));
    if (::fsync(sibling.fd()) != 0)
        return stopWith(reportErrno("sync the new file", errno));
    if (const int error = sibling.publish(); error != 0)
        return stopWith(reportErrno("create the new file", error));
    const std::optional<struct stat> written = statOf(sibling.fd());
    if (!written)
        return stopWith(reportErrno("look at the new file", errno));

    request.pause("before-check");
    // The last look before the exchange: the same file, unchanged, still reached the same
    // way from the root.
    const std::optional<struct stat> now = statOf(fd);
    const std::optional<std::string> again = readAll(fd);
    const std::optional<struct stat> there = statAt(chain.parent(), request.name);
    if (!now || !version.same(*now) || !again || *again != *bytes || !there || !version.sameFile(*there)
        || !chain.stillLeads(request.root, request.folders))
        return {Try::again, keptChanging};

    request.pause("before-rename");
    if (!exchange(chain.parent(), sibling.name(), request.name)) {
        const int error = errno;
        if (error == ENOENT)
            return {Try::again, keptChanging};
        return stopWith(reportErrno("put the new file in place", error));
    }
    sibling.holdsOld(fd);
    // What went aside must be the file that was checked: a file put under its name in the
    // instant between the check and the exchange goes back where it was.
    const std::optional<struct stat> aside = statAt(chain.parent(), sibling.name());
    if (!aside || !version.sameFile(*aside)) {
        exchange(chain.parent(), sibling.name(), request.name);
        return {Try::again, keptChanging};
    }

    request.pause("after-rename");
    // A writer that opened the old file just before the exchange writes to it just after:
    // it gets a moment for that.
    sleepMs(settleMs);
    const std::optional<struct stat> old = statOf(fd);
    // The old file must also have no name but the one it went aside under: a name given to
    // it in the instant between the check and the exchange keeps its lines beside the new
    // file, as a hard link found when the file was opened would.
    if (old && version.sameContent(*old) && old->st_nlink <= 1) {
        sibling.finish();
        ::fsync(chain.parent());
        return {Try::done, report(disabled)};
    }

    // The old file changed after all, or has another name now: it goes back in place, with
    // what was written to it, and what was added to the new file meanwhile goes to its end
    // too. Only the new file is taken from under the name: a file another program put there
    // since the exchange stays where it is (one put there in the instant before the exchange
    // back goes back), and the edit starts over from it.
    const auto holdsNew = [&](const std::string& name) {
        const std::optional<struct stat> entry = statAt(chain.parent(), name);
        return entry && entry->st_dev == written->st_dev && entry->st_ino == written->st_ino;
    };
    if (!holdsNew(request.name))
        return overtaken(sibling, fd, version);
    if (!exchange(chain.parent(), sibling.name(), request.name)) {
        // It cannot go back: the new file stays, and what was added to the old one goes
        // to its end instead.
        const int error = errno;
        const std::optional<std::string> oldBytes = readAll(fd);
        if (oldBytes && oldBytes->compare(0, bytes->size(), *bytes) == 0
            && appendTo(chain.parent(), request.name, *written, oldBytes->substr(bytes->size()))) {
            sibling.finish();
            return {Try::done, report(disabled)};
        }
        sibling.unmark();
        sibling.keep();  // it holds lines written nowhere else: better left than lost
        return stopWith(reportErrno("put the file back", error));
    }
    if (!holdsNew(sibling.name())) {
        exchange(chain.parent(), sibling.name(), request.name);
        return overtaken(sibling, fd, version);
    }
    const std::optional<struct stat> newNow = statOf(sibling.fd());
    if (newNow && newNow->st_size > written->st_size) {
        const std::optional<std::string> grown = readAll(sibling.fd());
        if (grown && grown->compare(0, rewritten->size(), *rewritten) == 0)
            appendTo(chain.parent(), request.name, *before, grown->substr(rewritten->size()));
    }
    return {Try::again, keptChanging};
}

} // namespace

int disableLine(const Options& options)
{
    Request request;
    const std::optional<std::string> root = options.value("root");
    const std::optional<std::string> file = options.value("file");
    const std::optional<std::string> digest = options.value("digest");
    const std::optional<long long> line = options.number("line", 1, 1LL << 40);
    const std::optional<std::string> hash = options.value("hash");
    const std::optional<std::string> stamp = options.value("stamp");
    // The root's own names lead to the file from "/" too: every folder on the way is walked
    // and judged, those above the root included.
    const std::optional<std::vector<std::string>> rootNames = absoluteNames(root.value_or(""));
    bool valid = rootNames && file && digest && line && hash && stamp && isSha256Hex(*digest) && isSha256Hex(*hash)
                 && stamp->size() == 10 && stamp->find_first_not_of("0123456789-") == std::string::npos;
    if (valid) {
        std::vector<std::string> names = split(*file, '/');
        valid = std::all_of(names.begin(), names.end(), isPlainName);
        if (valid) {
            request.name = names.back();
            names.pop_back();
            request.folders = *rootNames;
            request.folders.insert(request.folders.end(), names.begin(), names.end());
        }
    }
    for (const std::string& point : options.values("pause-at"))
        valid = valid && (point == "before-check" || point == "before-rename" || point == "after-rename");
    if (!valid) {
        std::fprintf(stderr, "usage: brimvel-admin disable-line --root DIR --file RELATIVE --digest SHA256 "
                             "--line N --hash SHA256 --stamp YYYY-MM-DD [--pause-at POINT]...\n");
        return usage;
    }
    request.root = "/";
    request.digest = *digest;
    request.line = *line;
    request.hash = *hash;
    request.stamp = *stamp;
    request.pauses = options.values("pause-at");

    request.stopFd = holdStopSignals();

    std::optional<std::string> original;
    for (int round = 0; round < rounds; ++round) {
        const Try attempt = editOnce(request, original);
        if (attempt.next != Try::again || request.stopAsked())
            return attempt.next == Try::again ? report(keptChanging) : attempt.status;
    }
    return report(keptChanging);
}
