#pragma once

#include "platform/Fallible.h"

#include <QString>

#include <chrono>
#include <optional>

// The lock under which a store that several processes write (two copies of the program,
// the driver) is read again and written: an exclusive lock on "<file>.lock", which the
// system lets go when the descriptor closes, also when the process ends without letting
// go itself.
//
// How it went is one of four: held; busy (another holder kept it all the time waited,
// which may be no time at all); no locks (the file system has none: flock fails with
// ENOLCK, as on a network home whose lock manager is not running), where a writer goes on
// without a lock; or failed (the lock file could not be opened or locked: out of
// descriptors, a folder that cannot be written), which is a failed save or load, never a
// reason to write unlocked. Something at the lock file's name that is no regular file (a
// folder, a pipe, a link, to nothing or not) is never opened to wait on: it is set aside
// ("<file>.lock.unreadable-<time>") and a new lock file made (setAsideAs() says where it
// went, for the caller to say once).
class StoreLock {
public:
    static constexpr std::chrono::milliseconds defaultWait{2000};

    enum class State { held, busy, noLocks, failed };

    // Waits at most `wait` for another holder; zero tries once.
    explicit StoreLock(const QString& filePath, std::chrono::milliseconds wait = defaultWait);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    // "<file>.lock".
    static QString pathFor(const QString& filePath);

    // Takes an exclusive lock (flock) on the open file, polling for at most `wait`, so that
    // the wait has an end. False when another holder kept it all that time (errno
    // EWOULDBLOCK) or the lock failed (errno says why; ENOLCK where there are no locks).
    static bool lockWithin(int fd, std::chrono::milliseconds wait);

    // Whether the last lock of the file this process made found it held by another: one that
    // waits for it now, or that gave up on it (a save waiting to try again), no lock of the
    // file taken since. How a quit tells a save that waits for another program's lock from
    // one the disk holds up.
    static bool keptFromUs(const QString& filePath);

    State state() const { return m_state; }
    bool held() const { return m_state == State::held; }
    // Another process held the lock all the time it was waited for.
    bool busy() const { return m_state == State::busy; }
    // The file system has no locks: a writer goes on without.
    bool noLocks() const { return m_state == State::noLocks; }
    // Why the lock could not be taken, when it failed.
    const std::optional<Failure>& failure() const { return m_failure; }
    // Where what stood at the lock file's name was set aside, when it was.
    const std::optional<QString>& setAsideAs() const { return m_setAsideAs; }

private:
    int m_fd = -1;
    State m_state = State::failed;
    std::optional<Failure> m_failure;
    std::optional<QString> m_setAsideAs;
};
