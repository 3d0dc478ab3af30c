#include "platform/DirWalker.h"

#include "platform/FileLookup.h"
#include "platform/PathBytes.h"
#include "platform/WorkPool.h"

#include <QFile>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// Opens the folder `name` in the folder open at `parent` (AT_FDCWD: a path) for listing,
// without moving its access date where the system allows it (the folder's owner, or a
// process that may change any file's dates): the date is an application bundle's last
// use, which a walk that lists the bundle must leave alone. Elsewhere it is opened as it is.
int openForListing(int parent, const char* name)
{
    const int fd = ::openat(parent, name, kFolderFlags | O_NOATIME);
    if (fd >= 0 || errno != EPERM)
        return fd;
    return ::openat(parent, name, kFolderFlags);
}
constexpr unsigned kCancelCheckInterval = 256;
constexpr int kMaxThreads = 8;
constexpr quint32 kHandOffSubfolders = 8;
// A folder the visitor did not look up goes to another thread when its first listing
// holds at least this many entries (or kHandOffSubfolders folders).
constexpr int kHandOffEntries = 32;
// The listing buffer of one folder being read (one per depth and thread, kept).
constexpr size_t kListingBytes = 32 * 1024;

qint64 milliseconds(qint64 seconds, qint64 nanoseconds)
{
    return seconds * 1000 + nanoseconds / 1'000'000;
}

// Looks up name relative to the folder descriptor without following a final link.
// Returns 0, or the errno value.
int statAt(int folder, const char* name, DirWalker::Attributes& out)
{
#if defined(__linux__) && defined(STATX_BTIME)
    struct statx info {};
    if (::statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, FileLookup::kMask, &info) != 0)
        return errno;
    out.identity = FileLookup::identityOf(info);
    out.size = info.stx_size;
    out.allocatedBytes = info.stx_blocks * 512;
    out.mode = info.stx_mode;
    out.linkCount = info.stx_nlink;
    out.modifiedMs = milliseconds(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    out.accessedMs = milliseconds(info.stx_atime.tv_sec, info.stx_atime.tv_nsec);
    out.changedNs = qint64(info.stx_ctime.tv_sec) * 1'000'000'000 + info.stx_ctime.tv_nsec;
    out.bornMs = (info.stx_mask & STATX_BTIME) ? milliseconds(info.stx_btime.tv_sec, info.stx_btime.tv_nsec) : -1;
#else
    struct stat info {};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    out.identity = FileLookup::identityOf(info);
    out.size = quint64(info.st_size);
    out.allocatedBytes = quint64(info.st_blocks) * 512;
    out.mode = quint32(info.st_mode);
    out.linkCount = quint32(info.st_nlink);
    out.modifiedMs = milliseconds(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    out.accessedMs = milliseconds(info.st_atim.tv_sec, info.st_atim.tv_nsec);
    out.changedNs = qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
    out.bornMs = -1;
#endif
    return 0;
}

// True when the open descriptor is the item that was looked up before opening it.
bool isSameItem(int fd, const FileIdentity& expected)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && quint64(info.st_dev) == expected.device && quint64(info.st_ino) == expected.inode;
}

DirWalker::Type typeOfMode(quint32 mode)
{
    if (S_ISREG(mode))
        return DirWalker::Type::File;
    if (S_ISDIR(mode))
        return DirWalker::Type::Directory;
    if (S_ISLNK(mode))
        return DirWalker::Type::Symlink;
    return DirWalker::Type::Other;
}

// The type a listing gives; absent when it does not tell (DT_UNKNOWN).
std::optional<DirWalker::Type> typeOfListing(unsigned char type)
{
    switch (type) {
    case DT_REG:
        return DirWalker::Type::File;
    case DT_DIR:
        return DirWalker::Type::Directory;
    case DT_LNK:
        return DirWalker::Type::Symlink;
    case DT_UNKNOWN:
        return std::nullopt;
    default:
        return DirWalker::Type::Other;
    }
}

int workerCount(const DirWalker::Options& options)
{
    const int threads = options.threads == 1  ? 1
                        : options.threads > 1 ? options.threads
                                              : WorkPool::maxParallelism();
    return std::clamp(threads, 1, kMaxThreads);
}

QString decodedPath(QByteArrayView path)
{
    return QFile::decodeName(QByteArray::fromRawData(path.data(), path.size()));
}

// One record of a getdents64 listing.
struct ListingRecord {
    quint64 inode;
    qint64 offset;
    unsigned short length;
    unsigned char type;
    char name[1];

    // "." or "..": the folder itself or its parent, never an entry of it.
    bool isSelfOrParent() const { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }
};

} // namespace

namespace DirWalker {

// Receives what the walk finds; called from every worker thread of the walk.
class Sink {
public:
    virtual ~Sink() = default;
    // Whether every entry's attributes are read before it is handed over.
    virtual bool wantsAttributes() const = 0;
    virtual Action item(Item& item, int worker) = 0;
    virtual void folderError(QByteArrayView path, int depth, int error, quint64 tag, int worker) = 0;
};

namespace {

struct FileIdentityHash {
    size_t operator()(const FileIdentity& identity) const noexcept { return qHash(identity); }
};

// A folder opened by the thread that found it, for a free thread to read.
struct PendingFolder {
    int fd = -1;
    std::string path;
    int depth = 0;
    quint64 tag = 0;
};

struct Worker {
    int index = 0;
    unsigned sinceCancelCheck = 0;
    quint64 entries = 0;
    quint64 unreadable = 0;
    // One listing buffer per depth of the folders this thread is reading.
    std::vector<std::unique_ptr<char[]>> listings;

    char* listingAt(int depth)
    {
        while (listings.size() <= size_t(depth))
            listings.push_back(std::unique_ptr<char[]>(new char[kListingBytes]));
        return listings[size_t(depth)].get();
    }
};

} // namespace

class Walk {
public:
    Walk(const Options& options, Sink& sink)
        : m_options(options), m_sink(sink), m_threads(workerCount(options)), m_eager(sink.wantsAttributes())
    {
    }

    Summary run(const QByteArray& rootPath)
    {
        Summary summary;
        std::string root = rootPath.toStdString();
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();

        std::vector<Worker> workers(static_cast<size_t>(m_threads));
        for (int i = 0; i < m_threads; ++i)
            workers[size_t(i)].index = i;
        m_workers = &workers;
        Worker& first = workers.front();

        Item item;
        item.m_walk = this;
        item.m_folder = AT_FDCWD;
        item.m_lookup = root.c_str();
        item.m_path = QByteArrayView(root.data(), qsizetype(root.size()));
        item.m_nameStart = 0;
        const int rootError = root.empty() ? ENOENT : lookUp(item);
        if (rootError != 0) {
            summary.outcome = Outcome::RootUnreadable;
            summary.rootError = rootError;
            return summary;
        }
        m_rootDevice = item.m_attributes.identity.device;

        if (!isCancelled(first, true)) {
            const Action action = deliver(item, first);
            if (action == Action::Stop)
                m_stopped = true;
            else if (item.m_type == Type::Directory && action == Action::Continue && entersFolderAt(0))
                walkRoot(root, item, workers);
        }

        for (const Worker& worker : workers) {
            summary.entries += worker.entries;
            summary.unreadableFolders += worker.unreadable;
        }
        summary.outcome = m_cancelled ? Outcome::Cancelled : m_stopped ? Outcome::Stopped : Outcome::Completed;
        return summary;
    }

    // Reads the item's attributes; 0 or the errno value.
    int lookUp(Item& item)
    {
        if (item.m_looked == Item::Looked::Read)
            return 0;
        if (item.m_looked == Item::Looked::Failed)
            return item.m_lookupError;
        Attributes& attributes = item.m_attributes;
        if (const int error = statAt(item.m_folder, item.m_lookup, attributes); error != 0) {
            item.m_looked = Item::Looked::Failed;
            item.m_lookupError = error;
            // Gone since it was listed: nothing to report. Otherwise its folder is told as
            // not wholly readable.
            if (error != ENOENT && item.m_folderLookupError)
                *item.m_folderLookupError = error;
            return error;
        }
        item.m_looked = Item::Looked::Read;
        item.m_type = typeOfMode(attributes.mode);
        if (m_options.countHardLinksOnce && item.m_type != Type::Directory && attributes.linkCount > 1) {
            std::lock_guard guard(m_linksMutex);
            attributes.repeatedLink = !m_seenLinks.insert(attributes.identity).second;
        }
        return 0;
    }

private:
    void walkRoot(const std::string& root, const Item& item, std::vector<Worker>& workers)
    {
        Worker& first = workers.front();
        const int fd = openForListing(AT_FDCWD, root.c_str());
        const QByteArrayView path(root.data(), qsizetype(root.size()));
        if (fd < 0) {
            reportFolderError(path, 0, errno, item.m_tag, first);
            return;
        }
        if (!isSameItem(fd, item.m_attributes.identity)) {
            ::close(fd);
            reportFolderError(path, 0, ENOENT, item.m_tag, first);
            return;
        }
        std::string walking = root;
        readFolder(fd, walking, 0, item.m_tag, first);
        if (!m_helpersStarted)
            return;
        // The calling thread is done with its share; it helps with what is queued until
        // every thread waits and nothing is left.
        workLoop(first);
        m_helpers.wait();
    }

    bool entersFolderAt(int depth) const { return m_options.maxDepth < 0 || depth < m_options.maxDepth; }
    bool ended() const { return m_stopped.load(std::memory_order_relaxed) || m_cancelled.load(std::memory_order_relaxed); }

    bool isCancelled(Worker& worker, bool now)
    {
        if (ended())
            return true;
        if (!m_options.isCancelled)
            return false;
        if (!now && ++worker.sinceCancelCheck < kCancelCheckInterval)
            return false;
        worker.sinceCancelCheck = 0;
        if (m_options.isCancelled()) {
            m_cancelled = true;
            return true;
        }
        return false;
    }

    Action deliver(Item& item, Worker& worker)
    {
        ++worker.entries;
        return m_sink.item(item, worker.index);
    }

    void reportFolderError(QByteArrayView path, int depth, int error, quint64 tag, Worker& worker)
    {
        ++worker.unreadable;
        m_sink.folderError(path, depth, error, tag, worker.index);
    }

    // The folder `name` in the folder open at `parent`, opened for reading: a folder and
    // never a link, and, when the visitor saw its attributes, the very folder it saw.
    // -1 with errno set when it cannot be opened or is not that folder.
    static int openFolder(int parent, const char* name, const Item& item)
    {
        const int fd = openForListing(parent, name);
        if (fd < 0)
            return -1;
        if (item.m_looked == Item::Looked::Read && !isSameItem(fd, item.m_attributes.identity)) {
            ::close(fd);
            errno = ENOENT;
            return -1;
        }
        return fd;
    }

    // Reads the folder open at fd (which it closes), whose path is `path` and whose depth
    // is `depth`; reports its entries and walks its subfolders, or hands them to idle
    // threads. `readAhead` >= 0: the first `readAhead` bytes of its listing are already in
    // the listing buffer of its depth.
    void readFolder(int fd, std::string& path, int depth, quint64 tag, Worker& worker, long readAhead = -1)
    {
        if (isCancelled(worker, true)) {
            ::close(fd);
            return;
        }
        char* listing = worker.listingAt(depth);
        const size_t base = path.size();
        const bool atSlash = base == 1 && path[0] == '/';
        const int childDepth = depth + 1;
        int readError = 0;
        int lookupError = 0;
        qint64 position = 0;
        bool stop = false;
        while (!stop) {
            const long got =
                readAhead >= 0 ? std::exchange(readAhead, -1) : ::syscall(SYS_getdents64, fd, listing, kListingBytes);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                readError = errno;
                break;
            }
            if (got == 0)
                break;
            for (long offset = 0; offset < got;) {
                const auto* record = reinterpret_cast<const ListingRecord*>(listing + offset);
                offset += record->length;
                if (record->isSelfOrParent())
                    continue;
                const char* name = record->name;
                if (isCancelled(worker, false)) {
                    stop = true;
                    break;
                }
                path.resize(base);
                if (!atSlash)
                    path.push_back('/');
                const size_t nameStart = path.size();
                path.append(name);

                Item item;
                item.m_walk = this;
                item.m_folder = fd;
                item.m_lookup = name;
                item.m_path = QByteArrayView(path.data(), qsizetype(path.size()));
                item.m_nameStart = qsizetype(nameStart);
                item.m_depth = childDepth;
                item.m_position = position++;
                item.m_parentTag = tag;
                item.m_folderLookupError = &lookupError;
                const std::optional<Type> listed = typeOfListing(record->type);
                if (listed)
                    item.m_type = *listed;
                if (m_eager || !listed || m_options.sameDevice) {
                    if (lookUp(item) != 0)
                        continue;
                    if (m_options.sameDevice && item.m_attributes.identity.device != m_rootDevice)
                        continue;
                }
                const Action action = deliver(item, worker);
                if (action == Action::Stop) {
                    m_stopped = true;
                    stop = true;
                    break;
                }
                if (action != Action::Continue || item.m_type != Type::Directory || !entersFolderAt(childDepth))
                    continue;
                const int childFd = openFolder(fd, name, item);
                if (childFd < 0) {
                    reportFolderError(item.m_path, childDepth, errno, item.m_tag, worker);
                    continue;
                }
                long childRead = -1;
                if (handOff(childFd, path, childDepth, item, worker, childRead))
                    continue;
                readFolder(childFd, path, childDepth, item.m_tag, worker, childRead);
            }
        }
        path.resize(base);
        ::close(fd);
        if (readError != 0 || lookupError != 0)
            reportFolderError(QByteArrayView(path.data(), qsizetype(path.size())), depth,
                              readError != 0 ? readError : lookupError, tag, worker);
    }

    // Waking a thread for a folder costs more than reading a small one where it was
    // found, so only folders with enough in them go to other threads. A folder the
    // visitor looked up counts by its subfolders, at least kHandOffSubfolders of them: a
    // folder's link count is 2 plus its subfolders on most file systems (where it is not,
    // 1 on some, the folder goes out). Any other folder counts by its first listing.
    static bool worthHandingOff(const Item& item)
    {
        if (item.m_attributes.linkCount < 2)
            return true;
        return item.m_attributes.linkCount - 2 >= kHandOffSubfolders;
    }
    static bool worthHandingOff(const char* listing, long bytes)
    {
        int entries = 0;
        quint32 folders = 0;
        for (long offset = 0; offset < bytes;) {
            const auto* record = reinterpret_cast<const ListingRecord*>(listing + offset);
            offset += record->length;
            if (record->isSelfOrParent())
                continue;
            ++entries;
            if (record->type == DT_DIR)
                ++folders;
        }
        return entries >= kHandOffEntries || folders >= kHandOffSubfolders;
    }

    // Queues the open folder for another thread, when the folder is worth it and the
    // queue has room; false when the calling thread is to read it itself, in which case
    // `readAhead` says how much of its listing is already read (see readFolder). The queue
    // holds a folder for every thread that waits and one more per thread of the walk, so
    // that a thread that finishes its folder mostly finds the next one there instead of
    // sleeping until one is handed over (on a walk of many small folders, sleeping and
    // being woken cost about as much as reading them); beyond that, the thread that found
    // a folder reads it.
    bool handOff(int fd, const std::string& path, int depth, const Item& item, Worker& worker, long& readAhead)
    {
        if (m_threads == 1)
            return false;
        const auto queueFull = [this] {
            return m_idle.load(std::memory_order_relaxed) + m_threads <= m_queued.load(std::memory_order_relaxed);
        };
        if (m_helpersStarted.load(std::memory_order_relaxed) && queueFull())
            return false;
        if (item.m_looked == Item::Looked::Read) {
            if (!worthHandingOff(item))
                return false;
        } else {
            // Its first listing is read here, where it is read anyway when it stays.
            char* listing = worker.listingAt(depth);
            long got = 0;
            do
                got = ::syscall(SYS_getdents64, fd, listing, kListingBytes);
            while (got < 0 && errno == EINTR);
            if (got < 0)
                return false;  // read again where it stays, which reports the error
            readAhead = got;
            if (!worthHandingOff(listing, got))
                return false;
            if (::lseek(fd, 0, SEEK_SET) != 0)
                return false;
            readAhead = -1;
        }
        startHelpers();
        if (queueFull())
            return false;
        const quint64 tag = item.m_tag;
        {
            std::lock_guard guard(m_queueMutex);
            if (m_idle + m_threads <= int(m_queue.size()))
                return false;
            m_queue.push_back(PendingFolder{fd, path, depth, tag});
            m_queued.store(int(m_queue.size()), std::memory_order_relaxed);
        }
        m_queueChanged.notify_one();
        return true;
    }

    // The helpers start with the first subfolder, so a walk of a folder without any never
    // takes a thread. Helpers come from the shared pool, and only when a thread is free:
    // a walk started from a pool task in a busy pool goes on with fewer of them (at worst
    // on the calling thread alone) instead of waiting for one.
    void startHelpers()
    {
        if (m_helpersStarted.exchange(true, std::memory_order_relaxed))
            return;
        {
            std::lock_guard guard(m_queueMutex);
            m_busy = 1;  // the calling thread
        }
        std::vector<Worker>& workers = *m_workers;
        for (size_t i = 1; i < workers.size(); ++i) {
            {
                std::lock_guard guard(m_queueMutex);
                ++m_busy;  // counted busy until it first waits
            }
            if (!m_helpers.tryStart([this, &workers, i] { workLoop(workers[i]); })) {
                std::lock_guard guard(m_queueMutex);
                --m_busy;
                break;
            }
        }
    }

    void workLoop(Worker& worker)
    {
        for (;;) {
            PendingFolder folder;
            {
                std::unique_lock lock(m_queueMutex);
                if (m_queue.empty()) {
                    // Counted busy while it ran; idle while it waits.
                    --m_busy;
                    ++m_idle;
                    if (m_busy == 0)
                        m_queueChanged.notify_all();
                    m_queueChanged.wait(lock, [this] { return !m_queue.empty() || m_busy == 0 || ended(); });
                    --m_idle;
                    if (m_queue.empty() || ended()) {
                        closeQueued();
                        return;
                    }
                    ++m_busy;
                }
                folder = std::move(m_queue.back());
                m_queue.pop_back();
                m_queued.store(int(m_queue.size()), std::memory_order_relaxed);
            }
            readFolder(folder.fd, folder.path, folder.depth, folder.tag, worker);
        }
    }

    // Closes what is still queued when the walk ended early (called under the lock).
    void closeQueued()
    {
        for (const PendingFolder& folder : m_queue)
            ::close(folder.fd);
        m_queue.clear();
        m_queued.store(0, std::memory_order_relaxed);
    }

    const Options& m_options;
    Sink& m_sink;
    int m_threads = 1;
    bool m_eager = true;
    quint64 m_rootDevice = 0;
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_cancelled{false};
    std::vector<Worker>* m_workers = nullptr;

    std::mutex m_linksMutex;
    std::unordered_set<FileIdentity, FileIdentityHash> m_seenLinks;

    std::atomic<bool> m_helpersStarted{false};
    WorkPool::Helpers m_helpers;
    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::vector<PendingFolder> m_queue;
    std::atomic<int> m_idle{0};
    std::atomic<int> m_queued{0};
    int m_busy = 1;
};

const Attributes* Item::attributes()
{
    if (m_walk->lookUp(*this) != 0)
        return nullptr;
    return &m_attributes;
}

} // namespace DirWalker

namespace {

DirWalker::Entry makeEntry(DirWalker::Item& item)
{
    DirWalker::Entry entry;
    static_cast<DirWalker::Attributes&>(entry) = *item.attributes();
    entry.path = decodedPath(item.path());
    entry.pathBytes = QByteArray(item.path().data(), item.path().size());
    entry.type = item.type();
    entry.depth = item.depth();
    return entry;
}

class VisitorSink final : public DirWalker::Sink {
public:
    VisitorSink(const DirWalker::Visitor& visit, const DirWalker::FolderErrorHandler& onError)
        : m_visit(visit), m_onError(onError)
    {
    }
    bool wantsAttributes() const override { return true; }
    DirWalker::Action item(DirWalker::Item& item, int) override
    {
        return m_visit ? m_visit(makeEntry(item)) : DirWalker::Action::Continue;
    }
    void folderError(QByteArrayView path, int depth, int error, quint64 tag, int) override
    {
        if (m_onError)
            m_onError(DirWalker::FolderError{decodedPath(path), depth, error, tag});
    }

private:
    const DirWalker::Visitor& m_visit;
    const DirWalker::FolderErrorHandler& m_onError;
};

class ItemSink final : public DirWalker::Sink {
public:
    ItemSink(const DirWalker::ItemVisitor& visit, const DirWalker::FolderErrorHandler& onError)
        : m_visit(visit), m_onError(onError)
    {
    }
    bool wantsAttributes() const override { return false; }
    DirWalker::Action item(DirWalker::Item& item, int) override
    {
        return m_visit ? m_visit(item) : DirWalker::Action::Continue;
    }
    void folderError(QByteArrayView path, int depth, int error, quint64 tag, int) override
    {
        if (m_onError)
            m_onError(DirWalker::FolderError{decodedPath(path), depth, error, tag});
    }

private:
    const DirWalker::ItemVisitor& m_visit;
    const DirWalker::FolderErrorHandler& m_onError;
};

class TotalsSink final : public DirWalker::Sink {
public:
    explicit TotalsSink(int workers) : m_parts(size_t(workers)) {}
    bool wantsAttributes() const override { return true; }
    DirWalker::Action item(DirWalker::Item& item, int worker) override
    {
        const DirWalker::Attributes& attributes = *item.attributes();
        Part& part = m_parts[size_t(worker)];
        if (!attributes.repeatedLink) {
            part.totals.allocatedBytes += attributes.allocatedBytes;
            part.totals.size += attributes.size;
        }
        switch (item.type()) {
        case DirWalker::Type::File:
            ++part.totals.files;
            break;
        case DirWalker::Type::Directory:
            ++part.totals.folders;
            break;
        case DirWalker::Type::Symlink:
        case DirWalker::Type::Other:
            ++part.totals.others;
            break;
        }
        return DirWalker::Action::Continue;
    }
    void folderError(QByteArrayView, int, int, quint64, int) override {}

    DirWalker::Totals sum() const
    {
        DirWalker::Totals totals;
        for (const Part& part : m_parts) {
            totals.allocatedBytes += part.totals.allocatedBytes;
            totals.size += part.totals.size;
            totals.files += part.totals.files;
            totals.folders += part.totals.folders;
            totals.others += part.totals.others;
        }
        return totals;
    }

private:
    struct alignas(64) Part {
        DirWalker::Totals totals;
    };
    std::vector<Part> m_parts;
};

class ListSink final : public DirWalker::Sink {
public:
    explicit ListSink(int workers) : m_parts(size_t(workers)) {}
    bool wantsAttributes() const override { return true; }
    DirWalker::Action item(DirWalker::Item& item, int worker) override
    {
        m_parts[size_t(worker)].entries.append(makeEntry(item));
        return DirWalker::Action::Continue;
    }
    void folderError(QByteArrayView, int, int, quint64, int) override {}

    QList<DirWalker::Entry> take()
    {
        QList<DirWalker::Entry> all = std::move(m_parts.front().entries);
        for (size_t i = 1; i < m_parts.size(); ++i)
            all.append(std::move(m_parts[i].entries));
        return all;
    }

private:
    struct alignas(64) Part {
        QList<DirWalker::Entry> entries;
    };
    std::vector<Part> m_parts;
};

} // namespace

QStringView DirWalker::Entry::name() const
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0 || path.size() == 1)
        return path;
    return QStringView(path).mid(slash + 1);
}

QString DirWalker::FolderError::message() const
{
    return qt_error_string(error);
}

DirWalker::Options DirWalker::Options::parallel()
{
    Options options;
    options.threads = 0;
    options.countHardLinksOnce = true;
    return options;
}

DirWalker::Summary DirWalker::walk(const QString& root, const Visitor& visit, const Options& options,
                                   const FolderErrorHandler& onFolderError)
{
    VisitorSink sink(visit, onFolderError);
    return Walk(options, sink).run(PathBytes::bytes(root));
}

DirWalker::Summary DirWalker::walkItems(const QString& root, const ItemVisitor& visit, const Options& options,
                                        const FolderErrorHandler& onFolderError)
{
    ItemSink sink(visit, onFolderError);
    return Walk(options, sink).run(PathBytes::bytes(root));
}

DirWalker::Totals DirWalker::totalAllocatedBytes(const QString& root, const Options& options)
{
    return totalAllocatedBytes(PathBytes::bytes(root), options);
}

DirWalker::Totals DirWalker::totalAllocatedBytes(const QByteArray& root, const Options& options)
{
    TotalsSink sink(workerCount(options));
    const Summary summary = Walk(options, sink).run(root);
    Totals totals = sink.sum();
    totals.unreadableFolders = summary.unreadableFolders;
    totals.outcome = summary.outcome;
    totals.rootError = summary.rootError;
    return totals;
}

QList<DirWalker::Entry> DirWalker::listAll(const QString& root, const Options& options, Summary* summary)
{
    ListSink sink(workerCount(options));
    const Summary result = Walk(options, sink).run(PathBytes::bytes(root));
    if (summary)
        *summary = result;
    return sink.take();
}
