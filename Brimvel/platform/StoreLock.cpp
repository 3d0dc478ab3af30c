#include "platform/StoreLock.h"

#include "platform/PathBytes.h"
#include "platform/StoreFiles.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The lock files that another holder kept from this process's last lock of them: from the
// moment that lock found it held (while it waits) until a lock of the file is taken, or
// fails for another cause. A save that waits for its next try after finding the lock held
// keeps its file here all the while.
std::mutex keptMutex;
QSet<QString>& keptPaths()
{
    static QSet<QString>* const paths = new QSet<QString>;  // outlives every lock
    return *paths;
}

void noteKept(const QString& path, bool kept)
{
    const std::lock_guard guard(keptMutex);
    if (kept)
        keptPaths().insert(path);
    else
        keptPaths().remove(path);
}

// Notes at the end of a lock's making whether another holder keeps the file from it.
struct KeptNote {
    const QString& path;
    const StoreLock::State& state;
    ~KeptNote() { noteKept(path, state == StoreLock::State::busy); }
};

} // namespace

StoreLock::StoreLock(const QString& filePath, std::chrono::milliseconds wait)
{
    const QString path = pathFor(filePath);
    const QByteArray name = PathBytes::bytes(path);
    const KeptNote note{path, m_state};
    int fd = -1;
    // Twice at most: what stands in the way is set aside once, then the name is free.
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        std::optional<Failure> notMoved;
        if (const std::optional<QString> aside = StoreFiles::clearSideName(path, &notMoved))
            m_setAsideAs = aside;
        if (notMoved) {
            m_failure = Failure{Failure::systemDomain(), notMoved->code,
                                QCoreApplication::translate("StoreLock", "its lock file %1 is not a regular file and "
                                                                         "could not be set aside (%2)")
                                    .arg(path, notMoved->localizedDescription)};
            return;
        }
        // Never waited on, whatever may have come in the way since.
        do {
            fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            const int error = errno;
            if (attempt == 0 && StoreFiles::inTheWay(path))
                continue;
            m_failure = Failure::fromErrno(error);
            return;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            m_failure = Failure::fromErrno(errno);
            ::close(fd);
            return;
        }
        if (!S_ISREG(info.st_mode)) {
            ::close(fd);
            fd = -1;
            if (attempt == 0)
                continue;
            m_failure = Failure{Failure::systemDomain(), EINVAL,
                                QCoreApplication::translate("StoreLock", "its lock file %1 is not a regular file")
                                    .arg(path)};
            return;
        }
    }
    if (fd < 0)
        return;
    // Taken at once as a rule; where another holder keeps it, that is known while this lock
    // waits for it.
    bool taken = lockWithin(fd, std::chrono::milliseconds(0));
    int error = taken ? 0 : errno;
    if (error == EWOULDBLOCK && wait > std::chrono::milliseconds(0)) {
        noteKept(path, true);
        taken = lockWithin(fd, wait);
        error = taken ? 0 : errno;
    }
    if (taken) {
        m_fd = fd;
        m_state = State::held;
        return;
    }
    ::close(fd);
    if (error == EWOULDBLOCK) {
        m_state = State::busy;
    } else if (error == ENOLCK) {
        m_state = State::noLocks;
    } else {
        m_state = State::failed;
        m_failure = Failure::fromErrno(error);
    }
}

bool StoreLock::lockWithin(int fd, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
    }
}

StoreLock::~StoreLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool StoreLock::keptFromUs(const QString& filePath)
{
    const QString path = pathFor(filePath);
    const std::lock_guard guard(keptMutex);
    return keptPaths().contains(path);
}

QString StoreLock::pathFor(const QString& filePath)
{
    return filePath + QStringLiteral(".lock");
}
