#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// A racer for tests of code that must hold up while another program changes a folder under
// it. It watches one folder with inotify on a thread of its own; once armed, the first
// event of the given kinds (IN_OPEN, IN_CREATE, ...) on an entry whose name matches runs
// the action at once on that thread, while the watched program goes on. One action per
// arming. The folder is watched by its inode: renamed, it is still the one watched.
class FolderRacer {
public:
    using Matches = std::function<bool(const QByteArray& name)>;

    FolderRacer(const QString& folder, quint32 events, Matches matches, std::function<void()> action);
    ~FolderRacer();
    FolderRacer(const FolderRacer&) = delete;
    FolderRacer& operator=(const FolderRacer&) = delete;

    // False when the folder could not be watched.
    bool watching() const { return m_inotify >= 0; }
    // From now on the next matching event runs the action.
    void arm();
    // No action from now on; returns once an action under way has ended, so that acted()
    // is final.
    void disarm();
    // Whether the action ran since the last arm().
    bool acted() const { return m_acted.load(); }

private:
    void watch();

    quint32 m_events;
    Matches m_matches;
    std::function<void()> m_action;
    int m_inotify = -1;
    int m_stop[2] = {-1, -1};
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_acted{false};
    std::mutex m_acting;
    std::thread m_thread;
};
