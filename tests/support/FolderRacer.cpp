/*
 * Runs an action on a thread of its own as soon as a matching inotify event arrives in one folder.
 * The constructor sets up the watch and a stop pipe and then starts the thread; the destructor
 * writes to the pipe and joins before closing the descriptors. m_armed lets one event through per
 * arming, and m_acting is held while the action runs.
 */
#include "FolderRacer.h"

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

FolderRacer::FolderRacer(const QString& folder, quint32 events, Matches matches, std::function<void()> action)
    : m_events(events), m_matches(std::move(matches)), m_action(std::move(action))
{
    m_inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (m_inotify < 0)
        return;
    if (::inotify_add_watch(m_inotify, QFile::encodeName(folder).constData(), events) < 0
        || ::pipe2(m_stop, O_CLOEXEC) != 0) {
        ::close(m_inotify);
        m_inotify = -1;
        return;
    }
    // Started last, since watch() uses the members set above.
    m_thread = std::thread([this] { watch(); });
}

FolderRacer::~FolderRacer()
{
    if (m_thread.joinable()) {
        const char stop = 's';
        (void)::write(m_stop[1], &stop, 1);
        m_thread.join();
    }
    for (const int fd : {m_inotify, m_stop[0], m_stop[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

void FolderRacer::arm()
{
    const std::lock_guard lock(m_acting);
    m_acted = false;
    m_armed = true;
}

void FolderRacer::disarm()
{
    const std::lock_guard lock(m_acting);
    m_armed = false;
}

void FolderRacer::watch()
{
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        pollfd entries[2] = {{m_inotify, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0)
            continue;
        if (entries[1].revents != 0)
            return;
        const ssize_t got = ::read(m_inotify, buffer, sizeof buffer);
        // Events read while not armed are dropped, so old ones do not set off a later arming.
        if (!m_armed.load())
            continue;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Records vary in length: the name's padded size is in len.
            at += ssize_t(sizeof(inotify_event) + event->len);
            const QByteArray name = event->len > 0 ? QByteArray(event->name) : QByteArray();
            if ((event->mask & m_events) == 0 || !m_matches(name))
                continue;
            const std::lock_guard lock(m_acting);
            // Checked again under the lock, as disarm() may have come in between. The action runs
            // with the lock held, so it must not call arm() or disarm() itself: that would
            // deadlock.
            if (m_armed.exchange(false)) {
                m_action();
                m_acted = true;
            }
        }
    }
}
