#include "platform/DirWalker.h"

#include "platform/FileLookup.h"
#include "platform/WorkPool.h"

#include <QFile>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
// Folders whose path is longer than this are walked through their parent's descriptor
// on the thread that found them instead of being handed to another thread by path.
constexpr size_t kQueuedPathLimit = 3072;
constexpr unsigned kCancelCheckInterval = 256;
constexpr int kMaxThreads = 8;

struct RawStat {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 stamp = 0;  // the identity's birth (or change) time
    FileIdentity::Stamp stampKind = FileIdentity::Stamp::None;
    quint64 size = 0;
    quint64 blocks = 0;
    quint32 mode = 0;
    quint32 links = 0;
    qint64 modifiedMs = 0;
    qint64 accessedMs = 0;
    qint64 changedMs = 0;
    qint64 bornMs = -1;
};

qint64 milliseconds(qint64 seconds, qint64 nanoseconds)
{
    return seconds * 1000 + nanoseconds / 1'000'000;
}

// Looks up name relative to the folder descriptor without following a final link.
// Returns 0, or the errno value.
int statAt(int folder, const char* name, RawStat& out)
{
#if defined(__linux__) && defined(STATX_BTIME)
    struct statx info {};
    if (::statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, FileLookup::kMask, &info) != 0)
        return errno;
    const FileIdentity identity = FileLookup::identityOf(info);
    out.device = identity.device;
    out.inode = identity.inode;
    out.stamp = identity.stamp;
    out.stampKind = identity.stampKind;
    out.size = info.stx_size;
    out.blocks = info.stx_blocks;
    out.mode = info.stx_mode;
    out.links = info.stx_nlink;
    out.modifiedMs = milliseconds(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    out.accessedMs = milliseconds(info.stx_atime.tv_sec, info.stx_atime.tv_nsec);
    out.changedMs = milliseconds(info.stx_ctime.tv_sec, info.stx_ctime.tv_nsec);
    out.bornMs = (info.stx_mask & STATX_BTIME) ? milliseconds(info.stx_btime.tv_sec, info.stx_btime.tv_nsec) : -1;
#else
    struct stat info {};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    const FileIdentity identity = FileLookup::identityOf(info);
    out.device = identity.device;
    out.inode = identity.inode;
    out.stamp = identity.stamp;
    out.stampKind = identity.stampKind;
    out.size = quint64(info.st_size);
    out.blocks = quint64(info.st_blocks);
    out.mode = quint32(info.st_mode);
    out.links = quint32(info.st_nlink);
    out.modifiedMs = milliseconds(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    out.accessedMs = milliseconds(info.st_atim.tv_sec, info.st_atim.tv_nsec);
    out.changedMs = milliseconds(info.st_ctim.tv_sec, info.st_ctim.tv_nsec);
    out.bornMs = -1;
#endif
    return 0;
}

// True when the open descriptor is the item that was looked up before opening it.
bool isSameItem(int fd, const RawStat& expected)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && quint64(info.st_dev) == expected.device && quint64(info.st_ino) == expected.inode;
}

DirWalker::Type typeOf(quint32 mode)
{
    if (S_ISREG(mode))
        return DirWalker::Type::File;
    if (S_ISDIR(mode))
        return DirWalker::Type::Directory;
    if (S_ISLNK(mode))
        return DirWalker::Type::Symlink;
    return DirWalker::Type::Other;
}

int workerCount(const DirWalker::Options& options)
{
    const int threads = options.threads == 1  ? 1
                        : options.threads > 1 ? options.threads
                                              : WorkPool::maxParallelism();
    return std::clamp(threads, 1, kMaxThreads);
}

struct RawEntry {
    const std::string& path;
    int depth;
    const RawStat& stat;
    DirWalker::Type type;
    bool repeatedLink;
};

QString decodedPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromRawData(path.data(), qsizetype(path.size())));
}

DirWalker::Entry makeEntry(const RawEntry& raw)
{
    DirWalker::Entry entry;
    entry.path = decodedPath(raw.path);
    entry.pathBytes = QByteArray(raw.path.data(), qsizetype(raw.path.size()));
    entry.type = raw.type;
    entry.depth = raw.depth;
    entry.size = raw.stat.size;
    entry.allocatedBytes = raw.stat.blocks * 512;
    entry.identity = FileIdentity{raw.stat.device, raw.stat.inode, raw.stat.stamp, raw.stat.stampKind};
    entry.linkCount = raw.stat.links;
    entry.mode = raw.stat.mode;
    entry.modifiedMs = raw.stat.modifiedMs;
    entry.accessedMs = raw.stat.accessedMs;
    entry.changedMs = raw.stat.changedMs;
    entry.bornMs = raw.stat.bornMs;
    entry.repeatedLink = raw.repeatedLink;
    return entry;
}

// Receives what the walk finds; called from every worker thread of the walk.
class Sink {
public:
    virtual ~Sink() = default;
    virtual DirWalker::Action entry(const RawEntry& raw, int worker) = 0;
    virtual void folderError(const std::string& path, int depth, int error, int worker) = 0;
};

struct FileIdentityHash {
    size_t operator()(const FileIdentity& identity) const noexcept { return qHash(identity); }
};

struct PendingFolder {
    std::string path;
    int depth = 0;
    RawStat stat;
};

struct Worker {
    int index = 0;
    unsigned sinceCancelCheck = 0;
    quint64 entries = 0;
    quint64 unreadable = 0;
};

class Walk {
public:
    Walk(const DirWalker::Options& options, Sink& sink)
        : m_options(options), m_sink(sink), m_threads(workerCount(options))
    {
    }

    DirWalker::Summary run(const QByteArray& rootPath)
    {
        DirWalker::Summary summary;
        std::string root = rootPath.toStdString();
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();

        std::vector<Worker> workers(static_cast<size_t>(m_threads));
        for (int i = 0; i < m_threads; ++i)
            workers[size_t(i)].index = i;
        Worker& first = workers.front();

        RawStat rootStat;
        const int rootError = root.empty() ? ENOENT : statAt(AT_FDCWD, root.c_str(), rootStat);
        if (rootError != 0) {
            summary.outcome = DirWalker::Outcome::RootUnreadable;
            summary.rootError = rootError;
            return summary;
        }
        m_rootDevice = rootStat.device;

        if (!isCancelled(first, true)) {
            const DirWalker::Action action = deliver(root, 0, rootStat, first);
            if (action == DirWalker::Action::Stop)
                m_stopped = true;
            else if (typeOf(rootStat.mode) == DirWalker::Type::Directory && action == DirWalker::Action::Continue
                     && entersFolderAt(0))
                walkRoot(root, rootStat, workers);
        }

        for (const Worker& worker : workers) {
            summary.entries += worker.entries;
            summary.unreadableFolders += worker.unreadable;
        }
        summary.outcome = m_cancelled ? DirWalker::Outcome::Cancelled
                          : m_stopped ? DirWalker::Outcome::Stopped
                                      : DirWalker::Outcome::Completed;
        return summary;
    }

private:
    void walkRoot(std::string& root, const RawStat& rootStat, std::vector<Worker>& workers)
    {
        Worker& first = workers.front();
        const int fd = ::open(root.c_str(), kFolderFlags);
        if (fd < 0) {
            reportFolderError(root, 0, errno, first);
            return;
        }
        if (!isSameItem(fd, rootStat)) {
            ::close(fd);
            reportFolderError(root, 0, ENOENT, first);
            return;
        }
        if (m_threads == 1) {
            readFolder(fd, root, 0, first);
            return;
        }
        // The calling thread reads the root while the helpers wait for the folders it
        // queues. Helpers come from the shared pool, and only when a thread is free: a
        // walk started from a pool task in a busy pool goes on with fewer of them (at
        // worst on the calling thread alone) instead of waiting for a thread.
        m_busy = 1;
        WorkPool::Helpers helpers;
        for (size_t i = 1; i < workers.size(); ++i) {
            if (!helpers.tryStart([this, &workers, i] { workLoop(workers[i]); }))
                break;
        }
        readFolder(fd, root, 0, first);
        finishItem();
        workLoop(first);
        helpers.wait();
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

    DirWalker::Action deliver(const std::string& path, int depth, const RawStat& stat, Worker& worker)
    {
        const DirWalker::Type type = typeOf(stat.mode);
        bool repeated = false;
        if (m_options.countHardLinksOnce && type != DirWalker::Type::Directory && stat.links > 1) {
            std::lock_guard guard(m_linksMutex);
            repeated = !m_seenLinks.insert(FileIdentity{stat.device, stat.inode}).second;
        }
        ++worker.entries;
        return m_sink.entry(RawEntry{path, depth, stat, type, repeated}, worker.index);
    }

    void reportFolderError(const std::string& path, int depth, int error, Worker& worker)
    {
        ++worker.unreadable;
        m_sink.folderError(path, depth, error, worker.index);
    }

    // Reads the folder open at fd (which it closes), whose path is `path` and whose depth
    // is `depth`; reports its entries and walks or queues its subfolders.
    void readFolder(int fd, std::string& path, int depth, Worker& worker)
    {
        if (isCancelled(worker, true)) {
            ::close(fd);
            return;
        }
        DIR* folder = ::fdopendir(fd);
        if (!folder) {
            const int error = errno;
            ::close(fd);
            reportFolderError(path, depth, error, worker);
            return;
        }
        const int folderFd = ::dirfd(folder);
        const size_t base = path.size();
        const bool atSlash = base == 1 && path[0] == '/';
        const int childDepth = depth + 1;
        int readError = 0;
        int lookupError = 0;
        while (!isCancelled(worker, false)) {
            errno = 0;
            const dirent* item = ::readdir(folder);
            if (!item) {
                readError = errno;
                break;
            }
            const char* name = item->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            path.resize(base);
            if (!atSlash)
                path.push_back('/');
            path.append(name);

            RawStat stat;
            if (const int error = statAt(folderFd, name, stat); error != 0) {
                if (error != ENOENT)  // gone since it was listed: nothing to report
                    lookupError = error;
                continue;
            }
            if (m_options.sameDevice && stat.device != m_rootDevice)
                continue;
            const DirWalker::Action action = deliver(path, childDepth, stat, worker);
            if (action == DirWalker::Action::Stop) {
                m_stopped = true;
                break;
            }
            if (action != DirWalker::Action::Continue || !S_ISDIR(stat.mode) || !entersFolderAt(childDepth))
                continue;
            if (m_threads > 1 && path.size() < kQueuedPathLimit) {
                enqueue(PendingFolder{path, childDepth, stat});
                continue;
            }
            const int childFd = ::openat(folderFd, name, kFolderFlags);
            if (childFd < 0) {
                reportFolderError(path, childDepth, errno, worker);
            } else if (!isSameItem(childFd, stat)) {
                ::close(childFd);
                reportFolderError(path, childDepth, ENOENT, worker);
            } else {
                readFolder(childFd, path, childDepth, worker);
            }
        }
        path.resize(base);
        ::closedir(folder);
        if (readError != 0 || lookupError != 0)
            reportFolderError(path, depth, readError != 0 ? readError : lookupError, worker);
    }

    void enqueue(PendingFolder folder)
    {
        {
            std::lock_guard guard(m_queueMutex);
            m_queue.push_back(std::move(folder));
        }
        m_queueChanged.notify_one();
    }

    void finishItem()
    {
        bool wake = false;
        {
            std::lock_guard guard(m_queueMutex);
            --m_busy;
            wake = (m_busy == 0 && m_queue.empty()) || ended();
        }
        if (wake)
            m_queueChanged.notify_all();
    }

    void workLoop(Worker& worker)
    {
        for (;;) {
            PendingFolder folder;
            {
                std::unique_lock lock(m_queueMutex);
                m_queueChanged.wait(lock, [this] { return !m_queue.empty() || m_busy == 0 || ended(); });
                if (m_queue.empty() || ended())
                    return;
                // Last in, first out: the walk goes deep first, which keeps the queue short.
                folder = std::move(m_queue.back());
                m_queue.pop_back();
                ++m_busy;
            }
            if (!isCancelled(worker, true)) {
                const int fd = ::open(folder.path.c_str(), kFolderFlags);
                if (fd < 0) {
                    reportFolderError(folder.path, folder.depth, errno, worker);
                } else if (!isSameItem(fd, folder.stat)) {
                    // Something along the path was replaced since the folder was listed.
                    ::close(fd);
                    reportFolderError(folder.path, folder.depth, ENOENT, worker);
                } else {
                    readFolder(fd, folder.path, folder.depth, worker);
                }
            }
            finishItem();
        }
    }

    const DirWalker::Options& m_options;
    Sink& m_sink;
    int m_threads = 1;
    quint64 m_rootDevice = 0;
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_cancelled{false};

    std::mutex m_linksMutex;
    std::unordered_set<FileIdentity, FileIdentityHash> m_seenLinks;

    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::vector<PendingFolder> m_queue;
    size_t m_busy = 0;
};

class VisitorSink final : public Sink {
public:
    VisitorSink(const DirWalker::Visitor& visit, const DirWalker::FolderErrorHandler& onError)
        : m_visit(visit), m_onError(onError)
    {
    }
    DirWalker::Action entry(const RawEntry& raw, int) override
    {
        return m_visit ? m_visit(makeEntry(raw)) : DirWalker::Action::Continue;
    }
    void folderError(const std::string& path, int depth, int error, int) override
    {
        if (m_onError)
            m_onError(DirWalker::FolderError{decodedPath(path), depth, error});
    }

private:
    const DirWalker::Visitor& m_visit;
    const DirWalker::FolderErrorHandler& m_onError;
};

class TotalsSink final : public Sink {
public:
    explicit TotalsSink(int workers) : m_parts(size_t(workers)) {}
    DirWalker::Action entry(const RawEntry& raw, int worker) override
    {
        Part& part = m_parts[size_t(worker)];
        if (!raw.repeatedLink) {
            part.totals.allocatedBytes += raw.stat.blocks * 512;
            part.totals.size += raw.stat.size;
        }
        switch (raw.type) {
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
    void folderError(const std::string&, int, int, int) override {}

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

class ListSink final : public Sink {
public:
    explicit ListSink(int workers) : m_parts(size_t(workers)) {}
    DirWalker::Action entry(const RawEntry& raw, int worker) override
    {
        m_parts[size_t(worker)].entries.append(makeEntry(raw));
        return DirWalker::Action::Continue;
    }
    void folderError(const std::string&, int, int, int) override {}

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
    return Walk(options, sink).run(QFile::encodeName(root));
}

DirWalker::Totals DirWalker::totalAllocatedBytes(const QString& root, const Options& options)
{
    return totalAllocatedBytes(QFile::encodeName(root), options);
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
    const Summary result = Walk(options, sink).run(QFile::encodeName(root));
    if (summary)
        *summary = result;
    return sink.take();
}
