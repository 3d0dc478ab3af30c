#pragma once

#include <QString>

#include <atomic>
#include <thread>

// A FUSE file system as a user mounts one, for tests of code that must not touch it: mounted
// at an existing folder (or, with `onAFile`, a file) with the options fusermount gives a
// user who may let others in (user_id and group_id the user's, allow_other), and served by a
// thread of this test over /dev/fuse, with no library.
//
// It never answers a request made by a process this test started (a descendant of it): such
// a request holds its caller in the kernel, where once the request is read not even SIGKILL
// ends the wait, exactly as a user's server that stops answering does. Any other process
// (this test's own threads included) gets EIO at once, so that nothing else on the machine
// waits on it. When it goes, however the test ended, the connection is aborted first, which
// ends every held request with an error, and then the file system is unmounted. Mounting
// needs root; elsewhere mounted() is false and why() says why:
//
//   UserFileSystem fuse(folder);
//   if (!fuse.mounted())
//       GTEST_SKIP() << fuse.why().toStdString();
//
// Declare it after what its held requests keep waiting (processes, MarkedProcesses, the
// folder that holds it): it must go first.
class UserFileSystem {
public:
    explicit UserFileSystem(const QString& mountPoint, bool onAFile = false, unsigned int uid = 65534);
    ~UserFileSystem();
    UserFileSystem(const UserFileSystem&) = delete;
    UserFileSystem& operator=(const UserFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }

    // The requests of this test's processes held so far.
    int held() const { return m_held.load(); }
    // Waits up to `milliseconds` for at least `count` held requests.
    bool waitForHeld(int count, int milliseconds) const;
    // Ends every held request with an error, and every later one: the connection is
    // aborted, and the file system stays mounted until it goes.
    void abort();

private:
    void serve();

    QString m_mountPoint;
    QString m_why;
    bool m_mounted = false;
    int m_device = -1;
    int m_stop[2] = {-1, -1};
    unsigned int m_connection = 0;  // the minor number of its device: the connection's id
    std::atomic<int> m_held{0};
    std::thread m_thread;
};
