#include "platform/ProcessSeal.h"

#include "platform/OnlyRoot.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex sealLock;
int seals = 0;           // instances alive
int dumpableBefore = 0;  // PR_GET_DUMPABLE before the first of them
std::atomic<ProcessSeal::Start> howStarted = ProcessSeal::Start::unsealed;

bool dumpable()
{
    return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0;
}

// What a status file of /proc says; `gone` when the process or thread it tells of has ended
// (nothing then).
std::optional<QByteArray> readStatus(int folder, const char* path, bool* gone = nullptr)
{
    const int fd = ::openat(folder, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (gone)
            *gone = errno == ENOENT || errno == ESRCH;
        return std::nullopt;
    }
    QByteArray text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && gone)
            *gone = errno == ESRCH;
        ::close(fd);
        if (got < 0)
            return std::nullopt;
        return text;
    }
}

// The numbers after "<name>" on its line of a status ("Uid:" gives the real, effective,
// saved and file-system user); empty when there is no such line or it holds no numbers.
QList<qint64> statusNumbers(const QByteArray& status, const QByteArray& name)
{
    QList<qint64> numbers;
    for (const QByteArray& line : status.split('\n')) {
        if (!line.startsWith(name))
            continue;
        for (const QByteArray& word : line.mid(name.size()).simplified().split(' ')) {
            bool ok = false;
            const qint64 number = word.toLongLong(&ok);
            if (!ok)
                return {};
            numbers.append(number);
        }
        break;
    }
    return numbers;
}

// The process id of a program, not root's, that traces a thread of this process: 0 when
// none does; nothing when a thread's status cannot be read. A tracer whose effective user
// is root reaches every process anyway.
std::optional<qint64> foreignTracer()
{
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return std::nullopt;
    std::optional<qint64> found = 0;
    int threads = 0;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray path = QByteArray(entry->d_name) + "/status";
        bool gone = false;
        const std::optional<QByteArray> status = readStatus(::dirfd(tasks), path.constData(), &gone);
        if (!status && gone)
            continue;  // a thread that ended meanwhile traces nothing any more
        const QList<qint64> tracer = status ? statusNumbers(*status, "TracerPid:") : QList<qint64>();
        if (tracer.size() != 1) {
            found = std::nullopt;
            break;
        }
        ++threads;
        if (tracer.front() == 0)
            continue;
        const QByteArray tracerPath = "/proc/" + QByteArray::number(tracer.front()) + "/status";
        const std::optional<QByteArray> tracerStatus = readStatus(AT_FDCWD, tracerPath.constData());
        const QList<qint64> users = tracerStatus ? statusNumbers(*tracerStatus, "Uid:") : QList<qint64>();
        if (users.size() < 2 || users.at(1) != 0) {
            found = tracer.front();
            break;
        }
    }
    ::closedir(tasks);
    if (threads == 0)
        return std::nullopt;
    return found;
}

// Whether no one but root can change the program this process runs: the file the kernel
// executed (/proc/self/exe: that file itself, wherever it was renamed since) is the one its
// path names now, and it and every folder above it are root's alone. A program renamed or
// replaced meanwhile, or removed, gives false.
bool programOnlyRootCanChange()
{
    struct stat executed {};
    if (::stat("/proc/self/exe", &executed) != 0)
        return false;
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || size_t(length) >= sizeof path)
        return false;
    const QByteArray named(path, length);
    struct stat there {};
    if (::lstat(named.constData(), &there) != 0 || there.st_dev != executed.st_dev
        || there.st_ino != executed.st_ino)
        return false;
    return OnlyRoot::canChange(named);
}

} // namespace

bool ProcessSeal::sealForLife()
{
    // Read before anything changes: whether the kernel started this process set-ID (the
    // loader's secure mode) and made it not dumpable by its user at its exec for it (0, or 2
    // where fs.suid_dumpable is 2: only root may reach it then). Where the system lets
    // set-ID programs stay dumpable (fs.suid_dumpable 1), or a program of the user's traced
    // it from its exec (the kernel gives a traced program no group, though it says
    // AT_SECURE), it was open all the same.
    const bool secureStart = ::getauxval(AT_SECURE) != 0;
    const bool dumpableAtStart = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1;
    // The group (or user) of a set-ID start given up for good, real, effective and saved
    // alike, before any library asks: a library that finds the process set-ID ignores parts
    // of its environment (libdbus, the session bus address).
    gid_t realGroup = 0, effectiveGroup = 0, savedGroup = 0;
    uid_t realUser = 0, effectiveUser = 0, savedUser = 0;
    if (::getresgid(&realGroup, &effectiveGroup, &savedGroup) != 0
        || ::getresuid(&realUser, &effectiveUser, &savedUser) != 0)
        return false;
    if ((effectiveGroup != realGroup || savedGroup != realGroup) && ::setresgid(realGroup, realGroup, realGroup) != 0)
        return false;
    if ((effectiveUser != realUser || savedUser != realUser) && ::setresuid(realUser, realUser, realUser) != 0)
        return false;
    // A change of credentials leaves the process not dumpable as well; this seals the
    // process that was started otherwise.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    if (realUser == 0)
        howStarted = Start::sealed;
    else if (!secureStart || dumpableAtStart)
        howStarted = Start::withoutItsGroup;
    else
        howStarted = programOnlyRootCanChange() ? Start::sealed : Start::programNotRoots;
    return true;
}

ProcessSeal::Start ProcessSeal::start()
{
    return howStarted;
}

ProcessSeal::ProcessSeal()
{
    bool brokenBefore = false;
    {
        const std::lock_guard<std::mutex> held(sealLock);
        if (seals++ == 0) {
            dumpableBefore = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
            // Dumpable although sealed for life: a program of the user's may have opened a
            // file of this process meanwhile, which it keeps.
            brokenBefore = howStarted != Start::unsealed && dumpableBefore != 0;
            ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
        }
    }
    // Every thread's tracer, read once sealed: none of the user's can attach from now on, so
    // none found now is none for as long as the seal holds. A status that cannot be read
    // breaks the seal. The seal is read after the tracers: one that made a thread of this
    // process undo the seal before it let go shows so.
    const std::optional<qint64> tracer = foreignTracer();
    m_sealed = tracer && !brokenBefore && !dumpable();
    m_openAtStart = howStarted == Start::withoutItsGroup || howStarted == Start::programNotRoots;
    m_tracer = tracer.value_or(0);
}

ProcessSeal::~ProcessSeal()
{
    const std::lock_guard<std::mutex> held(sealLock);
    if (--seals == 0 && dumpableBefore == 1 && howStarted == Start::unsealed)
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
}

bool ProcessSeal::heldThroughout() const
{
    // The tracers first, the seal after them, as at the start.
    const std::optional<qint64> tracer = foreignTracer();
    return holds() && tracer == 0 && !dumpable();
}
