#pragma once

#include <QString>

#include <chrono>

// The lock under which a store that several processes write (two copies of the program,
// the driver) is read again and written: an exclusive lock on "<file>.lock", which the
// system lets go when the descriptor closes, also when the process ends without letting
// go itself. A holder that keeps it longer than the wait is not waited for (held() is
// false and busy() true); where no lock file can be made or used (a folder that cannot be
// written, something else at its name) there is no lock either. Either way the caller
// goes on without it: a store is written as before, only without the guarantee.
class StoreLock {
public:
    static constexpr std::chrono::milliseconds defaultWait{2000};

    explicit StoreLock(const QString& filePath, std::chrono::milliseconds wait = defaultWait);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    // "<file>.lock".
    static QString pathFor(const QString& filePath);

    // Takes an exclusive lock (flock) on the open file, polling for at most `wait`, so that
    // the wait has an end. False when another holder kept it all that time (errno
    // EWOULDBLOCK) or the lock failed.
    static bool lockWithin(int fd, std::chrono::milliseconds wait);

    bool held() const { return m_fd >= 0; }
    // Another process held the lock all the time it was waited for.
    bool busy() const { return m_busy; }

private:
    int m_fd = -1;
    bool m_busy = false;
};
