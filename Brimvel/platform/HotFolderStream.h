#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// One stream of file-system events over a set of folders and everything below them,
// delivering batches of changed paths with the newest event id and a history-lost flag.
//
// Here it stands on inotify. inotify keeps no history, so the stream numbers events
// itself: ids grow with the clock (microseconds since 1970) and never go backwards,
// also across restarts of the program, so a position saved by a caller stays below
// every later id. A stream resumed after a saved id cannot replay what happened while
// nothing watched: its first delivery reports the history as lost, which makes the
// caller look at everything again.
//
// Folders are watched recursively: every folder below the roots gets its own watch, and
// folders created or moved in later are added. Delivered paths are files that were
// created, written, changed, moved or removed, and folders that were created or moved in;
// removed folders and changes of folder attributes only advance the event id. Events are
// coalesced for half a second; the first event after a quiet spell is delivered at once.
// Paths carry the names' bytes (PathBytes), so a name that is not UTF-8 is delivered as
// itself, never as a name that only reads the same.
// A queue overflow of the kernel counts as lost history. When the kernel's limit of
// watches per user (fs.inotify.max_user_watches) is reached, the folders beyond it are
// not watched and `watchLimitReached()` becomes true.
//
// The handler runs on the stream's own thread; it must hop to where its consumer lives.
class HotFolderStream {
public:
    using Handler = std::function<void(const QStringList& paths, quint64 lastID, bool historyLost)>;

    // Creates the stream; nothing is delivered before start().
    HotFolderStream(QStringList paths, std::optional<quint64> since, Handler onEvents);
    ~HotFolderStream();
    HotFolderStream(const HotFolderStream&) = delete;
    HotFolderStream& operator=(const HotFolderStream&) = delete;

    void start();
    // Stops delivery and releases the stream; idempotent. A walk of the folders under way
    // (the first one, over everything below the roots, or one of a folder moved in) stops
    // at the next folder: stop() waits for one folder's listing at most.
    void stop();

    // Whether some folders could not be watched because of the kernel's watch limit.
    bool watchLimitReached() const { return m_limitReached; }
    // The number of folders watched.
    int watchedFolders() const { return m_watchCount; }

    // The current position in the event history.
    static quint64 currentEventID();

private:
    void run();

    QStringList m_paths;
    std::optional<quint64> m_since;
    Handler m_handler;
    std::mutex m_lock;
    std::thread m_thread;
    int m_stopFd = -1;
    bool m_started = false;
    bool m_stopped = false;
    std::atomic<bool> m_stopping{false};  // asked to stop: a walk under way ends at the next folder
    std::atomic<bool> m_limitReached{false};
    std::atomic<int> m_watchCount{0};
};
