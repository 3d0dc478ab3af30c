#include "LineEdit.h"

#include "Digest.h"
#include "FolderWalk.h"
#include "PausePoints.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/random.h>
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

enum Status { disabled = 0, failed = 1, usage = 2, changed = 3, link = 4, hardLinks = 5, keptChanging = 6, notAFolder = 7 };

int report(Status status, const char* detail = nullptr)
{
    static const char* const words[] = {"brimvel-disabled", "brimvel-failed", "", "brimvel-changed",
                                        "brimvel-link", "brimvel-hard-links", "brimvel-kept-changing",
                                        "brimvel-not-a-folder"};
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
    std::string bytes;
    const bool read = readPieces(fd, [&bytes](const char* data, size_t size) {
        if (static_cast<off_t>(bytes.size() + size) > maxBytes)
            return false;
        bytes.append(data, size);
        return true;
    });
    if (!read)
        return std::nullopt;
    return bytes;
}

// The new file beside the old one: created exclusively, and whatever lies under its name
// when the edit ends (the new file, or the old one after the exchange) goes, only when it
// is one of those two.
class Sibling {
public:
    Sibling(int folder, std::string fileName) : m_folder(folder), m_fileName(std::move(fileName)) {}
    Sibling(const Sibling&) = delete;
    Sibling& operator=(const Sibling&) = delete;
    ~Sibling() { remove(); }

    // 0 or the errno value.
    int create()
    {
        for (int attempt = 0; attempt < 8; ++attempt) {
            unsigned char random[12];
            if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
                return errno ? errno : EIO;
            static const char digits[] = "0123456789abcdef";
            std::string name = "." + m_fileName + ".brimvel-";
            for (const unsigned char byte : random) {
                name.push_back(digits[byte >> 4]);
                name.push_back(digits[byte & 0x0f]);
            }
            m_fd = ::openat(m_folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (m_fd >= 0) {
                m_name = name;
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

    int fd() const { return m_fd; }
    const std::string& name() const { return m_name; }
    // The old file, once it lies under this name after the exchange.
    void holdsOld(int oldFd) { m_oldFd = oldFd; }

    // Leaves whatever lies under the name where it is.
    void keep()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    void remove()
    {
        if (m_fd < 0)
            return;
        const std::optional<struct stat> there = statAt(m_folder, m_name);
        const std::optional<struct stat> mine = statOf(m_fd);
        const std::optional<struct stat> old = m_oldFd >= 0 ? statOf(m_oldFd) : std::nullopt;
        const auto same = [](const std::optional<struct stat>& a, const std::optional<struct stat>& b) {
            return a && b && a->st_dev == b->st_dev && a->st_ino == b->st_ino;
        };
        if (same(there, mine) || same(there, old))
            ::unlinkat(m_folder, m_name.c_str(), 0);
        ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_folder;
    std::string m_fileName;
    std::string m_name;
    int m_fd = -1;
    int m_oldFd = -1;
};

// Owner, group, mode and every extended attribute (the access control list is one) of
// the open file `from`, given to `to`. 0 or the errno value.
int copyAttributes(int from, int to, const struct stat& info)
{
    // The owner first: a change of owner clears the set-id bits and file capabilities.
    if ((info.st_uid != ::geteuid() || info.st_gid != ::getegid()) && ::fchown(to, info.st_uid, info.st_gid) != 0)
        return errno;
    if (::fchmod(to, info.st_mode & 07777) != 0)
        return errno;
    ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP ? 0 : errno;
    std::string names(static_cast<size_t>(size), '\0');
    size = ::flistxattr(from, names.data(), names.size());
    if (size < 0)
        return errno;
    names.resize(static_cast<size_t>(size));
    for (const std::string& name : split(names, '\0')) {
        if (name.empty())
            continue;
        ssize_t length = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (length < 0)
            return errno;
        std::string value(static_cast<size_t>(length), '\0');
        length = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (length < 0)
            return errno;
        if (::fsetxattr(to, name.c_str(), value.data(), static_cast<size_t>(length), 0) != 0)
            return errno;
    }
    return 0;
}

// Appends the bytes to the file under `name`, only when that is still the file `expected`.
bool appendTo(int folder, const std::string& name, const struct stat& expected, const std::string& tail)
{
    if (tail.empty())
        return true;
    const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const std::optional<struct stat> target = statOf(fd);
    const bool done = target && target->st_dev == expected.st_dev && target->st_ino == expected.st_ino
                      && writeAll(fd, tail) && ::fsync(fd) == 0;
    ::close(fd);
    return done;
}

struct Request {
    std::string root;
    std::vector<std::string> folders;  // below the root
    std::string name;                  // the file's own name
    std::string digest;
    long long line = 0;
    std::string hash;
    std::string stamp;
    std::vector<std::string> pauses;

    void pause(const char* point) const { pauseAt(pauses, point); }
};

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

// One try: reads the file, writes the new one beside it and exchanges the two when all
// still holds. `original` is what the first try read (its digest checked).
Try editOnce(const Request& request, std::optional<std::string>& original)
{
    FolderChain chain;
    if (const WalkFailure failure = chain.open(request.root, request.folders); failure.blocked != Blocked::none)
        return stopWith(reportBlocked(failure, "open folder"));
    const int fd = ::openat(chain.parent(), request.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return stopWith(reportBlocked(blockedBy(chain.parent(), request.name, errno), "open file"));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer {fd};

    const std::optional<struct stat> before = statOf(fd);
    if (!before || !S_ISREG(before->st_mode))
        return stopWith(report(changed));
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
    if (const int error = sibling.create(); error != 0)
        return stopWith(reportErrno("create the new file", error));
    if (!writeAll(sibling.fd(), *rewritten))
        return stopWith(reportErrno("write the new file", errno));
    if (const int error = copyAttributes(fd, sibling.fd(), *after); error != 0)
        return stopWith(reportErrno("give the new file the file's owner, mode and attributes", error));
    if (::fsync(sibling.fd()) != 0)
        return stopWith(reportErrno("sync the new file", errno));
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
    if (old && version.sameContent(*old)) {
        sibling.remove();
        ::fsync(chain.parent());
        return {Try::done, report(disabled)};
    }

    // The old file changed after all: it goes back in place, with what was written to it,
    // and what was added to the new file meanwhile goes to its end too.
    if (!exchange(chain.parent(), sibling.name(), request.name)) {
        // It cannot go back: the new file stays, and what was added to the old one goes
        // to its end instead.
        const int error = errno;
        const std::optional<std::string> oldBytes = readAll(fd);
        if (oldBytes && oldBytes->compare(0, bytes->size(), *bytes) == 0
            && appendTo(chain.parent(), request.name, *written, oldBytes->substr(bytes->size())))
            return {Try::done, report(disabled)};
        sibling.keep();  // it holds lines written nowhere else: better left than lost
        return stopWith(reportErrno("put the file back", error));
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
    bool valid = root && file && digest && line && hash && stamp && !root->empty() && root->front() == '/'
                 && isSha256Hex(*digest) && isSha256Hex(*hash) && stamp->size() == 10
                 && stamp->find_first_not_of("0123456789-") == std::string::npos;
    if (valid) {
        std::vector<std::string> names = split(*file, '/');
        valid = std::all_of(names.begin(), names.end(), isPlainName);
        if (valid) {
            request.name = names.back();
            names.pop_back();
            request.folders = names;
        }
    }
    for (const std::string& point : options.values("pause-at"))
        valid = valid && (point == "before-check" || point == "before-rename" || point == "after-rename");
    if (!valid) {
        std::fprintf(stderr, "usage: brimvel-admin disable-line --root DIR --file RELATIVE --digest SHA256 "
                             "--line N --hash SHA256 --stamp YYYY-MM-DD [--pause-at POINT]...\n");
        return usage;
    }
    request.root = *root;
    request.digest = *digest;
    request.line = *line;
    request.hash = *hash;
    request.stamp = *stamp;
    request.pauses = options.values("pause-at");

    // The edit is short: the batch's stop waits for it rather than leaving it half done.
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    std::optional<std::string> original;
    for (int round = 0; round < rounds; ++round) {
        const Try attempt = editOnce(request, original);
        if (attempt.next != Try::again)
            return attempt.status;
    }
    return report(keptChanging);
}
