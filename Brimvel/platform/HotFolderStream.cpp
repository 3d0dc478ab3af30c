/*
 * Watches folder trees through inotify and hands batches of changed paths to a handler. start()
 * launches a thread for run(), which first walks the given paths with Watches::addTree, then loops
 * on poll, collecting paths and delivering them at least 500 ms apart. stop() ends that thread
 * through the m_stopping flag, read during walks, and an eventfd, which wakes poll. Event IDs come
 * from one counter shared by the streams of the process. The handler runs on the stream's thread,
 * so it must not call stop(), which joins that thread.
 */
#include "platform/HotFolderStream.h"

#include "platform/PathBytes.h"

#include <QDateTime>
#include <QHash>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

std::atomic<quint64> g_lastID{0};

quint64 nextID()
{
    const quint64 clock = static_cast<quint64>(QDateTime::currentMSecsSinceEpoch()) * 1000;
    quint64 previous = g_lastID.load();
    quint64 next = 0;
    do {
        // IDs follow the clock in microseconds but keep rising when it falls back: with a previous
        // ID of 5000 and a clock at 3000, the next is 5001. A failed exchange reloads previous,
        // and the maximum is taken again.
        next = std::max(previous + 1, clock);
    } while (!g_lastID.compare_exchange_weak(previous, next));
    return next;
}

constexpr uint32_t watchMask = IN_CREATE | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE |
                               IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

// The folder opened for listing, without moving its access date where the system allows
// it (the folder's owner, or root): the watch only looks, and that date is an application
// bundle's last use for the Apps room. Null when it cannot be opened.
DIR* openForListing(const QByteArray& folder)
{
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    int fd = ::open(folder.constData(), flags | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::open(folder.constData(), flags);
    if (fd < 0)
        return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr)
        ::close(fd);
    return dir;
}

class Watches {
public:
    Watches(int fd, std::atomic<bool>& limitReached, std::atomic<int>& count, const std::atomic<bool>& stopping)
        : m_fd(fd), m_limitReached(limitReached), m_count(count), m_stopping(stopping)
    {
    }

    // Watches the folder and every folder below it, without following links; a stream asked
    // to stop ends the walk at the next folder (and in a long listing, at the next entry).
    void addTree(const QString& folder)
    {
        std::vector<QString> stack{folder};
        while (!stack.empty() && !m_stopping.load(std::memory_order_relaxed)) {
            const QString current = stack.back();
            stack.pop_back();
            const QByteArray encoded = PathBytes::bytes(current);
            // The watch is set before the listing, so a subfolder made in between shows up in the
            // listing, as an event, or both; adding it twice gives the same descriptor again.
            const int wd = inotify_add_watch(m_fd, encoded.constData(), watchMask);
            if (wd < 0) {
                // ENOSPC means the user's watch limit is reached; the flag records it and the walk
                // goes on without this folder.
                if (errno == ENOSPC)
                    m_limitReached = true;
                continue;
            }
            if (!m_byWatch.contains(wd))
                ++m_count;
            // A folder moved within the tree keeps its descriptor, so the insert replaces its old
            // path with the new one and the count stays the same.
            m_byWatch.insert(wd, current);
            DIR* dir = openForListing(encoded);
            if (dir == nullptr)
                continue;
            while (const dirent* entry = readdir(dir)) {
                if (m_stopping.load(std::memory_order_relaxed))
                    break;
                const char* name = entry->d_name;
                if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
                    continue;
                bool isDir = entry->d_type == DT_DIR;
                // Some file systems leave the type unknown; the entry itself is then looked up, so
                // a link to a folder is still not followed.
                if (entry->d_type == DT_UNKNOWN) {
                    struct stat info {};
                    isDir = fstatat(dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
                }
                if (isDir)
                    stack.push_back(current + u'/' + PathBytes::text(name));
            }
            closedir(dir);
        }
    }

    QString folder(int wd) const { return m_byWatch.value(wd); }
    void forget(int wd)
    {
        if (m_byWatch.remove(wd) > 0)
            --m_count;
    }

private:
    int m_fd;
    std::atomic<bool>& m_limitReached;
    std::atomic<int>& m_count;
    const std::atomic<bool>& m_stopping;
    QHash<int, QString> m_byWatch;
};

} // namespace

HotFolderStream::HotFolderStream(QStringList paths, std::optional<quint64> since, Handler onEvents)
    : m_paths(std::move(paths)), m_since(since), m_handler(std::move(onEvents))
{
    if (m_since) {
        // Raises the shared counter to at least since, so IDs made later are greater than the
        // caller's even if the clock has gone back.
        quint64 previous = g_lastID.load();
        while (previous < *m_since && !g_lastID.compare_exchange_weak(previous, *m_since)) {
        }
    }
}

HotFolderStream::~HotFolderStream()
{
    stop();
}

quint64 HotFolderStream::currentEventID()
{
    return nextID();
}

void HotFolderStream::start()
{
    std::lock_guard guard(m_lock);
    if (m_started || m_stopped)
        return;
    m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0)
        return;
    m_started = true;
    m_thread = std::thread([this] { run(); });
}

void HotFolderStream::stop()
{
    std::thread thread;
    {
        std::lock_guard guard(m_lock);
        if (m_stopped)
            return;
        m_stopped = true;
        m_stopping = true;
        if (m_stopFd >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(m_stopFd, &one, sizeof one);
        }
        // Taken out under the lock but joined after its release; it is not joinable when start()
        // launched nothing.
        thread = std::move(m_thread);
    }
    if (thread.joinable())
        thread.join();
    // Closed only after the join, since run() polls this descriptor until it ends.
    if (m_stopFd >= 0)
        close(m_stopFd);
    m_stopFd = -1;
}

void HotFolderStream::run()
{
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return;
    Watches watches(fd, m_limitReached, m_watchCount, m_stopping);
    for (const QString& path : std::as_const(m_paths))
        watches.addTree(path);
    if (m_stopping) {
        close(fd);
        return;
    }

    QStringList pending;
    bool lost = m_since.has_value();  // nothing can be replayed
    quint64 newest = lost ? nextID() : 0;
    bool havePending = lost;
    // Starting one second back makes the first batch due at once: 500 ms minus 1000 ms is
    // negative, which the timeout clamps to 0.
    auto lastDelivery = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    constexpr auto latency = std::chrono::milliseconds(500);
    alignas(inotify_event) char buffer[64 * 1024];

    for (;;) {
        int timeout = -1;
        if (havePending) {
            // An event 200 ms after the last delivery waits the remaining 300 ms; with nothing
            // pending the timeout stays -1 and poll sleeps until an event or a stop.
            const auto wait = latency - (std::chrono::steady_clock::now() - lastDelivery);
            timeout = std::max<int>(0, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()));
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        const int ready = poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR)
            break;
        // Checked before the events, so a stop drops the paths still pending.
        if (fds[1].revents != 0)
            break;
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
            for (;;) {
                const ssize_t length = read(fd, buffer, sizeof buffer);
                if (length <= 0)
                    break;
                for (char* at = buffer; at < buffer + length;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(at);
                    at += sizeof(inotify_event) + event->len;
                    newest = nextID();
                    // Set for events that add no path too, so the handler can receive an empty
                    // list.
                    havePending = true;
                    // The kernel's queue was full and events were dropped; lost tells the handler
                    // so with the next batch.
                    if ((event->mask & IN_Q_OVERFLOW) != 0) {
                        lost = true;
                        continue;
                    }
                    if ((event->mask & IN_IGNORED) != 0) {
                        watches.forget(event->wd);
                        continue;
                    }
                    const QString folder = watches.folder(event->wd);
                    if (folder.isEmpty() || event->len == 0)
                        continue;  // an event of a watched folder itself
                    const QString path = folder + u'/' + PathBytes::text(event->name);
                    const bool isDir = (event->mask & IN_ISDIR) != 0;
                    if (!isDir) {
                        // Repeats are kept: a file created and then closed after writing is listed
                        // twice.
                        pending.append(path);
                    } else if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
                        pending.append(path);
                        // An inotify watch covers one level only, and a folder moved in may
                        // already hold others, so its whole tree is walked.
                        watches.addTree(path);
                    }
                }
            }
        }
        if (havePending && std::chrono::steady_clock::now() - lastDelivery >= latency) {
            m_handler(pending, newest, lost);
            pending.clear();
            lost = false;
            havePending = false;
            lastDelivery = std::chrono::steady_clock::now();
        }
    }
    close(fd);
}
