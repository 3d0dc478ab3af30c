#include "BatchSupervisor.h"

#include "FolderWalk.h"
#include "MountTable.h"
#include "ProcessGroup.h"
#include "RootDefaults.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/sched.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The grace a process gets between SIGTERM and SIGKILL.
constexpr long long termGraceMs = 2000;
// How long the stop goes on killing what is left before it gives up: a process waiting in
// the kernel on a file system or device that does not answer cannot be ended at all.
constexpr long long killCapMs = 5000;
// How long what the script printed is offered to the reader at the end.
constexpr long long flushMs = 10000;
// The most output held back while the reader is slow; past it the script waits on its pipe.
constexpr size_t maxPending = 1 << 20;
// How long the application's word to run is waited for, counted from the helper's start.
constexpr long long answerWaitMs = 60000;
// How long a line that says why nothing ran is offered to a reader that does not take it.
constexpr long long sayMs = 2000;
// The digits of the application's mark for the script's markers (see BatchSupervisor.h).
constexpr size_t leastMarkDigits = 32;
constexpr size_t mostMarkDigits = 64;

// The word before the sentence, on the error output, of a batch that ran nothing.
constexpr char refusedWord[] = "brimvel-refused: ";

long long clockMs(clockid_t clock)
{
    timespec now {};
    ::clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The helper's own waits count on the clock that goes on while the machine sleeps.
long long nowMs()
{
    return clockMs(CLOCK_BOOTTIME);
}

// The end of a wait before the script runs: a bound of the helper's own (on nowMs()) and
// the application's deadline (on CLOCK_MONOTONIC, the clock the application waits by),
// whichever comes first.
struct WaitEnd {
    long long own = 0;
    std::optional<long long> deadline;

    // Milliseconds left; 0 once either end has come.
    long long left() const
    {
        long long span = own - nowMs();
        if (deadline)
            span = std::min(span, *deadline - clockMs(CLOCK_MONOTONIC));
        return std::max(span, 0LL);
    }
    // Whether the application's deadline has come.
    bool deadlinePassed() const { return deadline && clockMs(CLOCK_MONOTONIC) >= *deadline; }
};

// Writes all the bytes before the wait's end, never blocking past it, whatever holds the
// reader back (a pipe kept full by another writer). The descriptor is non-blocking only
// for the while of the write; false when the end came first or the reader is gone.
bool writeWithin(int fd, const std::string& bytes, const WaitEnd& end)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written > 0) {
            done += static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EAGAIN) {
            const long long left = end.left();
            pollfd entry {fd, POLLOUT, 0};
            ok = left > 0 && (::poll(&entry, 1, static_cast<int>(std::min(left, 1000LL))) >= 0 || errno == EINTR);
            continue;
        }
        ok = false;
    }
    ::fcntl(fd, F_SETFL, flags);
    return ok;
}

// Says on the error output why nothing was run.
void sayRefused(const std::string& sentence)
{
    writeWithin(STDERR_FILENO, refusedWord + sentence + "\n", WaitEnd {nowMs() + sayMs, std::nullopt});
}

// "SIGTERM", or "signal N" for a number without a name.
std::string signalName(int signal)
{
    if (const char* name = ::sigabbrev_np(signal))
        return std::string("SIG") + name;
    return "signal " + std::to_string(signal);
}

void sleepMs(long ms)
{
    timespec span {ms / 1000, (ms % 1000) * 1000000};
    while (::nanosleep(&span, &span) != 0 && errno == EINTR) {
    }
}

int pidfdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

bool pidfdSignal(int pidfd, int signal)
{
    return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}

// Whether the process held by the pidfd has not ended yet (a pidfd reads as ready once it has).
bool running(int pidfd)
{
    pollfd entry {pidfd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 0;
}

struct ProcessStat {
    char state = '?';
    pid_t parent = 0;
    unsigned long long start = 0;  // in clock ticks since boot
};

std::optional<ProcessStat> readStat(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char text[2048];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return std::nullopt;
    text[got] = '\0';
    // "pid (name) state ppid ...": the name may hold anything, so fields count from its last ')'.
    const char* at = std::strrchr(text, ')');
    if (!at)
        return std::nullopt;
    std::vector<std::string> fields;
    for (const char* cursor = at + 1; *cursor;) {
        while (*cursor == ' ')
            ++cursor;
        const char* end = cursor;
        while (*end && *end != ' ')
            ++end;
        if (end > cursor)
            fields.emplace_back(cursor, end);
        cursor = end;
    }
    // After the name: state (3), ppid (4), ... starttime (22).
    if (fields.size() < 20 || fields[0].empty())
        return std::nullopt;
    ProcessStat stat;
    stat.state = fields[0][0];
    stat.parent = static_cast<pid_t>(std::strtol(fields[1].c_str(), nullptr, 10));
    stat.start = std::strtoull(fields[19].c_str(), nullptr, 10);
    return stat;
}

// A process as this walk tells it apart from one given its id later: id and start time.
using ProcessKey = std::pair<pid_t, unsigned long long>;

// Signals every live descendant of this process with `signal` and returns how many there
// were. Each one is held by a pidfd before its parent is read, and is taken only when the
// parent read is this process or a descendant held and still alive. With `already`, a
// descendant found there is not signalled again, and each one signalled is added to it.
// One walk may miss a process whose parent ends while the walk reads /proc (it is read as
// the child of a parent found gone), so a walk that finds none proves nothing: whether any
// is left is told by `Supervisor::anyLeft`. With `found`, each descendant's id is added to it.
int signalDescendants(int signal, std::set<ProcessKey>* already = nullptr, std::set<pid_t>* found = nullptr)
{
    struct Seen {
        pid_t pid;
        unsigned long long start;
    };
    std::multimap<pid_t, Seen> childrenOf;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (pid <= 0 || *end != '\0')
                continue;
            if (const std::optional<ProcessStat> stat = readStat(static_cast<pid_t>(pid)))
                childrenOf.emplace(stat->parent, Seen {static_cast<pid_t>(pid), stat->start});
        }
        ::closedir(proc);
    }

    const pid_t self = ::getpid();
    std::map<pid_t, int> held;  // descendants taken, by pid, with their pidfds
    std::vector<pid_t> queue {self};
    int count = 0;
    for (size_t next = 0; next < queue.size(); ++next) {
        const pid_t parent = queue[next];
        const auto range = childrenOf.equal_range(parent);
        for (auto it = range.first; it != range.second; ++it) {
            const int pidfd = pidfdOpen(it->second.pid);
            if (pidfd < 0)
                continue;
            const std::optional<ProcessStat> now = readStat(it->second.pid);
            // Alive after the read: what was read is the held process. Its parent alive
            // after that: the parent read is the one this walk holds.
            const bool descendant = now && now->parent == parent && now->start == it->second.start
                                    && running(pidfd) && (parent == self || running(held[parent]));
            if (!descendant) {
                ::close(pidfd);
                continue;
            }
            ++count;
            if (found)
                found->insert(it->second.pid);
            const ProcessKey key {it->second.pid, it->second.start};
            if (signal != 0 && (!already || already->insert(key).second))
                pidfdSignal(pidfd, signal);
            held[it->second.pid] = pidfd;
            queue.push_back(it->second.pid);
        }
    }
    for (const auto& [pid, pidfd] : held)
        ::close(pidfd);
    return count;
}

// The line that names the processes the stop could not end: "brimvel-unended: " and a
// sentence for the user ("... could not be stopped: sleep (process 12), ..."); nothing when
// there are none.
std::string unendedSentence(const std::set<pid_t>& pids)
{
    std::string names;
    int count = 0;
    for (const pid_t pid : pids) {
        const std::optional<ProcessStat> stat = readStat(pid);
        if (!stat || stat->state == 'Z' || stat->state == 'X')
            continue;  // ended by now
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/comm", static_cast<int>(pid));
        std::string name;
        if (const int fd = ::open(path, O_RDONLY | O_CLOEXEC); fd >= 0) {
            char text[64];
            const ssize_t got = ::read(fd, text, sizeof text);
            ::close(fd);
            name.assign(text, got > 0 ? static_cast<size_t>(got) : 0);
        }
        while (!name.empty() && name.back() == '\n')
            name.pop_back();
        // The name is the program's own: only what prints plainly is kept.
        for (char& c : name) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                c = '?';
        }
        names += std::string(count++ == 0 ? "" : ", ") + (name.empty() ? "a process" : name) + " (process "
                 + std::to_string(pid) + ")";
    }
    if (count == 0)
        return {};
    return "brimvel-unended: " + std::string(count == 1 ? "This process" : "These processes")
           + " could not be stopped: " + names + ". " + (count == 1 ? "It waits" : "They wait")
           + " on a file system or device that does not answer, and " + (count == 1 ? "ends" : "end")
           + " when that answers or goes away.\n";
}

class Supervisor {
public:
    // `mark`: the application's mark, which the script's markers and the helper's own
    // carry; `endFd`: a signalfd of the signals that tell this program to end; `ownGroup`:
    // the folder of the helper's own group, below which the batch's group is made (-1: none);
    // `outputBound`: the most bytes each of the script's outputs may print (none: no bound).
    Supervisor(std::string mark, int endFd, int ownGroup, std::optional<long long> outputBound)
        : m_mark(std::move(mark)), m_endFd(endFd), m_ownGroup(ownGroup), m_outputBound(outputBound)
    {
    }

    int run(const std::string& script, long long seconds);

private:
    enum class Stop { scriptEnded, timeLimit, readerGone, told, outputBound };

    bool start(const std::string& script);
    // Starts the child: into the batch's group where there is one, else as a plain fork.
    pid_t spawn();
    Stop relayUntilStop(long long deadline);
    // Reaps every child that ended; whether any child is left, ended or not.
    bool reap();
    // Whether any process of the batch is left: a child of this process (every descendant
    // left has a live parent up to one, since an orphan comes to this subreaper), or one in
    // the batch's group.
    bool anyLeft();
    // What a read of the script's pipes does with what it read.
    enum class Keep {
        none,     // drops it: no one reads it any more
        bounded,  // adds it to the pending output up to its bound; the rest waits in the pipe
        all,      // adds all of it: the writers have ended, the pipes hold what they left
    };
    // Reads what the script's pipes hold now into the pending output.
    void readAvailable(Keep keep);
    // Writes pending output while the reader takes it; false once the reader is gone.
    bool writePending(int fd, std::string& pending, bool ready);
    // While the batch stops: reads what the script's pipes hold (kept with `keep`), and
    // writes what the reader takes now without waiting for it.
    void relayWhileStopping(Keep keep);
    // Signals every process in the batch's group, read from the group itself rather than
    // from a walk of every process, and returns how many there were. A process is
    // signalled only while it is known to be in the group, so a process id used again by
    // another program is never signalled. With `already`, a process found there is not
    // signalled again, and each one signalled is added to it.
    int signalGroup(int signal, std::set<ProcessKey>* already = nullptr);
    // Ends every descendant: SIGTERM, then SIGKILL until none is left, or until the cap,
    // when what is left is named in `m_unended`. Where the batch has a group, it is frozen
    // at once, so that the script runs no further, and each of its processes gets SIGTERM
    // before it runs again; without one, a walk of /proc finds the descendants. What the
    // script's pipes hold meanwhile is read and kept with `keep`.
    void stopEverything(Keep keep);
    // The processes of the batch that are left: the descendants a walk finds and those
    // in the batch's group.
    std::set<pid_t> leftProcesses();
    // Puts the helper's own marker ("---BRIMVEL:<mark>:<word>---") on a line of its own
    // after what the script printed.
    void addMarker(const std::string& word);
    void flush();

    std::string m_mark;
    int m_endFd;
    int m_ownGroup;
    std::optional<long long> m_outputBound;
    // How many bytes each of the script's outputs printed: past the bound, the batch stops.
    long long m_printedOut = 0;
    long long m_printedErr = 0;
    int m_endSignal = 0;  // the signal that told it to end
    ProcessGroup m_group;
    pid_t m_script = -1;
    int m_scriptPidfd = -1;
    std::optional<int> m_scriptStatus;
    int m_out = -1;  // read ends of the script's output pipes
    int m_err = -1;
    std::string m_pendingOut;
    std::string m_pendingErr;
    std::string m_unended;  // the sentence naming what the stop could not end
    // What each read of the script's pipes takes: not on the stack, which a caller may have
    // left small where its limit cannot be raised again (see RootDefaults.h).
    std::vector<char> m_buffer = std::vector<char>(65536);
};

bool Supervisor::start(const std::string& script)
{
    // The script's environment: the helper's, with the mark for its markers, which it
    // takes from there before any command runs (no command inherits it).
    std::vector<std::string> variables {"BRIMVEL_MARK=" + m_mark};
    for (char** variable = environ; variable && *variable; ++variable) {
        if (std::strncmp(*variable, "BRIMVEL_MARK=", 13) != 0)
            variables.emplace_back(*variable);
    }
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return false;
    const pid_t pid = spawn();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // The script gets the signals as any program would.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGHUP, SIG_DFL);
        if (::dup2(out[1], STDOUT_FILENO) < 0 || ::dup2(err[1], STDERR_FILENO) < 0)
            ::_exit(127);
        const char* const words[] = {"bash", "-c", script.c_str(), "brimvel-batch", nullptr};
        ::execve("/bin/bash", const_cast<char* const*>(words), environment.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    m_out = out[0];
    m_err = err[0];
    ::fcntl(m_out, F_SETFL, ::fcntl(m_out, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_err, F_SETFL, ::fcntl(m_err, F_GETFL) | O_NONBLOCK);
    m_script = pid;
    // The script is this program's own child, reaped only here: its pid cannot be reused.
    m_scriptPidfd = pidfdOpen(pid);
    return true;
}

pid_t Supervisor::spawn()
{
    if (m_group.create(m_ownGroup)) {
        clone_args args {};
        args.flags = CLONE_INTO_CGROUP;
        args.exit_signal = SIGCHLD;
        args.cgroup = static_cast<unsigned>(m_group.folder());
        const long pid = ::syscall(SYS_clone3, &args, sizeof args);
        if (pid >= 0)
            return static_cast<pid_t>(pid);
        // A kernel or a group that takes no child this way: the batch does without.
        m_group.remove();
    }
    return ::fork();
}

bool Supervisor::reap()
{
    int status = 0;
    for (;;) {
        const pid_t pid = ::waitpid(-1, &status, WNOHANG | __WALL);
        if (pid > 0) {
            if (pid == m_script)
                m_scriptStatus = status;
            continue;
        }
        if (pid < 0 && errno == EINTR)
            continue;
        return pid == 0;  // -1 with ECHILD: no child at all
    }
}

bool Supervisor::anyLeft()
{
    const bool children = reap();
    return children || m_group.populated();
}

void Supervisor::readAvailable(Keep keep)
{
    for (int* fd : {&m_out, &m_err}) {
        std::string& pending = fd == &m_out ? m_pendingOut : m_pendingErr;
        while (*fd >= 0 && (keep != Keep::bounded || pending.size() < maxPending)) {
            const ssize_t got = ::read(*fd, m_buffer.data(), m_buffer.size());
            if (got > 0) {
                (fd == &m_out ? m_printedOut : m_printedErr) += got;
                if (keep != Keep::none)
                    pending.append(m_buffer.data(), static_cast<size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                ::close(*fd);
                *fd = -1;
            }
            break;
        }
    }
}

bool Supervisor::writePending(int fd, std::string& pending, bool ready)
{
    if (!ready || pending.empty())
        return true;
    // At most one pipe buffer at a time: a write that fits is never left waiting.
    const size_t chunk = pending.size() < PIPE_BUF ? pending.size() : PIPE_BUF;
    const ssize_t written = ::write(fd, pending.data(), chunk);
    if (written > 0) {
        pending.erase(0, static_cast<size_t>(written));
        return true;
    }
    if (written < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    return false;
}

Supervisor::Stop Supervisor::relayUntilStop(long long deadline)
{
    for (;;) {
        reap();
        if (m_scriptStatus)
            return Stop::scriptEnded;
        const long long left = deadline - nowMs();
        if (left <= 0)
            return Stop::timeLimit;
        pollfd entries[6] = {
            {m_pendingOut.size() < maxPending ? m_out : -1, POLLIN, 0},
            {m_pendingErr.size() < maxPending ? m_err : -1, POLLIN, 0},
            // Polled even with nothing to write: a pipe whose reader is gone reads as an error.
            {STDOUT_FILENO, static_cast<short>(m_pendingOut.empty() ? 0 : POLLOUT), 0},
            {STDERR_FILENO, static_cast<short>(m_pendingErr.empty() ? 0 : POLLOUT), 0},
            {m_scriptPidfd, POLLIN, 0},
            {m_endFd, POLLIN, 0},
        };
        const int ready = ::poll(entries, 6, static_cast<int>(left < 1000 ? left : 1000));
        if (ready < 0 && errno != EINTR)
            return Stop::readerGone;
        if (ready <= 0)
            continue;
        if (entries[5].revents != 0) {
            signalfd_siginfo told {};
            if (::read(m_endFd, &told, sizeof told) == static_cast<ssize_t>(sizeof told)) {
                m_endSignal = static_cast<int>(told.ssi_signo);
                return Stop::told;
            }
        }
        if ((entries[2].revents | entries[3].revents) & (POLLERR | POLLHUP))
            return Stop::readerGone;
        if ((entries[0].revents | entries[1].revents) != 0) {
            readAvailable(Keep::bounded);
            if (m_outputBound && std::max(m_printedOut, m_printedErr) > *m_outputBound)
                return Stop::outputBound;
        }
        if (!writePending(STDOUT_FILENO, m_pendingOut, entries[2].revents & POLLOUT)
            || !writePending(STDERR_FILENO, m_pendingErr, entries[3].revents & POLLOUT))
            return Stop::readerGone;
    }
}

void Supervisor::relayWhileStopping(Keep keep)
{
    readAvailable(keep);
    if (keep == Keep::none)
        return;
    pollfd entries[2] = {
        {STDOUT_FILENO, static_cast<short>(m_pendingOut.empty() ? 0 : POLLOUT), 0},
        {STDERR_FILENO, static_cast<short>(m_pendingErr.empty() ? 0 : POLLOUT), 0},
    };
    if (::poll(entries, 2, 0) <= 0)
        return;
    // A reader gone shows again when the rest is offered at the end.
    writePending(STDOUT_FILENO, m_pendingOut, entries[0].revents & POLLOUT);
    writePending(STDERR_FILENO, m_pendingErr, entries[1].revents & POLLOUT);
}

int Supervisor::signalGroup(int signal, std::set<ProcessKey>* already)
{
    // Each process listed is held by a pidfd, then the group is read again: a process held
    // and still alive after that read, and listed by it, is the one in the group.
    std::vector<std::pair<pid_t, int>> held;
    for (const int pid : m_group.processes()) {
        const int pidfd = pidfdOpen(pid);
        if (pidfd >= 0)
            held.emplace_back(pid, pidfd);
    }
    const std::vector<int> listed = m_group.processes();
    int count = 0;
    for (const auto& [pid, pidfd] : held) {
        bool signalled = std::binary_search(listed.begin(), listed.end(), pid) && running(pidfd);
        if (signalled && already) {
            // Told apart from one given its id later by its start time, read while it lives.
            const std::optional<ProcessStat> stat = readStat(pid);
            signalled = stat && running(pidfd) && already->insert(ProcessKey {pid, stat->start}).second;
        }
        if (signalled) {
            ++count;
            pidfdSignal(pidfd, signal);
        }
        ::close(pidfd);
    }
    return count;
}

void Supervisor::stopEverything(Keep keep)
{
    if (!anyLeft())
        return;
    const bool group = m_group.folder() >= 0;
    // Whether a walk of /proc is needed to find what is left: always without a group; with
    // one, only for a child of this process that is not in the group (a command of root's
    // moved it out), once the group is empty.
    const auto walkNeeded = [this, group] { return !group || (!m_group.populated() && reap()); };
    std::set<ProcessKey> terminated;
    if (group) {
        // At once: nothing the script does runs past this point. Each process gets SIGTERM
        // while frozen, and acts on it once it runs again.
        m_group.freeze(true);
        signalGroup(SIGTERM, &terminated);
        signalGroup(SIGCONT);  // a stopped process acts on SIGTERM only once it runs
        m_group.freeze(false);
    } else {
        signalDescendants(SIGTERM, &terminated);
        signalDescendants(SIGCONT);
    }
    const long long end = nowMs() + termGraceMs;
    for (;;) {
        relayWhileStopping(keep);  // a process writing on its way out is not kept waiting
        if (!anyLeft())
            return;
        if (nowMs() >= end)
            break;
        // One started while the others were signalled, or one an earlier look missed,
        // gets its SIGTERM too.
        if (group)
            signalGroup(SIGTERM, &terminated);
        if (walkNeeded())
            signalDescendants(SIGTERM, &terminated);
        sleepMs(20);
    }
    // Until none is left: the group all at once, and every descendant a walk finds where it
    // is needed. A process that SIGKILL does not end within the cap waits in the kernel for
    // something that may never come: it is named, and the batch returns without it.
    const long long giveUp = nowMs() + killCapMs;
    for (long pause = 1;; pause = pause < 100 ? pause * 2 : 100) {
        m_group.killAll();
        if (walkNeeded())
            signalDescendants(SIGKILL);
        sleepMs(pause);
        relayWhileStopping(keep);
        if (!anyLeft())
            return;
        if (nowMs() >= giveUp) {
            m_unended = unendedSentence(leftProcesses());
            return;
        }
    }
}

std::set<pid_t> Supervisor::leftProcesses()
{
    std::set<pid_t> left;
    signalDescendants(0, nullptr, &left);
    if (m_group.folder() >= 0) {
        const std::optional<std::string> procs = readText(m_group.folder(), "cgroup.procs");
        for (const std::string& line : split(procs.value_or(std::string()), '\n')) {
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                left.insert(static_cast<pid_t>(std::strtol(line.c_str(), nullptr, 10)));
        }
    }
    return left;
}

void Supervisor::addMarker(const std::string& word)
{
    if (!m_pendingOut.empty() && m_pendingOut.back() != '\n')
        m_pendingOut.push_back('\n');
    m_pendingOut += "---BRIMVEL:" + m_mark + ":" + word + "---\n";
}

void Supervisor::flush()
{
    const long long end = nowMs() + flushMs;
    while ((!m_pendingOut.empty() || !m_pendingErr.empty()) && nowMs() < end) {
        pollfd entries[2] = {
            {STDOUT_FILENO, static_cast<short>(m_pendingOut.empty() ? 0 : POLLOUT), 0},
            {STDERR_FILENO, static_cast<short>(m_pendingErr.empty() ? 0 : POLLOUT), 0},
        };
        if (::poll(entries, 2, 200) < 0 && errno != EINTR)
            return;
        if ((entries[0].revents | entries[1].revents) & (POLLERR | POLLHUP | POLLNVAL))
            return;
        if (!writePending(STDOUT_FILENO, m_pendingOut, entries[0].revents & POLLOUT)
            || !writePending(STDERR_FILENO, m_pendingErr, entries[1].revents & POLLOUT))
            return;
    }
}

int Supervisor::run(const std::string& script, long long seconds)
{
    const long long deadline = nowMs() + seconds * 1000;
    if (!start(script)) {
        sayRefused(std::string("Nothing was run as administrator: Brimvel's helper could not start these commands (")
                   + std::strerror(errno) + ").");
        return 127;
    }
    const Stop stop = relayUntilStop(deadline);
    if (stop == Stop::readerGone) {
        stopEverything(Keep::none);
        return 1;
    }
    // Stopped at once, every byte the script and what it started print meanwhile kept: a
    // command's markers tell what became of it.
    stopEverything(Keep::bounded);
    // All they wrote is in the pipes now.
    readAvailable(Keep::all);
    // A batch that did not come to its own end says so after all its commands printed: the
    // time limit, the signal that told the helper to end, the output bound, or the signal
    // that ended the script's shell.
    if (stop == Stop::timeLimit)
        addMarker("TIMEOUT");
    else if (stop == Stop::told)
        addMarker("STOPPED:" + signalName(m_endSignal));
    else if (stop == Stop::outputBound)
        addMarker("OUTPUT-BOUND");
    else if (m_scriptStatus && WIFSIGNALED(*m_scriptStatus))
        addMarker("SHELL-ENDED:" + signalName(WTERMSIG(*m_scriptStatus)));
    m_pendingErr += m_unended;
    flush();
    reap();
    if (stop == Stop::told)
        return 128 + m_endSignal;
    if (m_scriptStatus && WIFEXITED(*m_scriptStatus))
        return WEXITSTATUS(*m_scriptStatus);
    if (m_scriptStatus && WIFSIGNALED(*m_scriptStatus))
        return 128 + WTERMSIG(*m_scriptStatus);
    return 1;
}

// What came of the wait for the application's word to run.
enum class Answer { go, none, late, told };

// Whether the text is the application's mark: 32 to 64 lower-case hexadecimal digits.
bool isMark(const std::string& text)
{
    return text.size() >= leastMarkDigits && text.size() <= mostMarkDigits
           && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Tells the application that the helper is ready to run the script ("---BRIMVEL:<token>:
// READY---" on its own line) and waits for its word to run: "go", a space, the mark for the
// script's markers (`mark` then holds it) and a line feed on standard input, read byte by
// byte so that the script gets the rest of the input. Neither the write nor the wait goes
// past `end` (a write held back behind a full pipe included); the word does not count once
// the application's deadline has passed (`late`). No word comes when the application
// stopped waiting (it closed the input) or went away; `told` when a stop signal came on
// `endFd` meanwhile (`signal` then holds it).
Answer waitForTheWordToRun(const std::string& token, const WaitEnd& end, int endFd, int& signal, std::string& mark)
{
    const auto ended = [&end] { return end.deadlinePassed() ? Answer::late : Answer::none; };
    if (!writeWithin(STDOUT_FILENO, "---BRIMVEL:" + token + ":READY---\n", end))
        return ended();
    std::string word;
    for (;;) {
        const long long left = end.left();
        if (left <= 0)
            return ended();
        // The output is polled too: a pipe whose reader is gone reads as an error.
        pollfd entries[3] = {{STDIN_FILENO, POLLIN, 0}, {STDOUT_FILENO, 0, 0}, {endFd, POLLIN, 0}};
        const int ready = ::poll(entries, 3, static_cast<int>(std::min(left, 1000LL)));
        if (ready < 0 && errno != EINTR)
            return Answer::none;
        if (ready <= 0)
            continue;
        if (entries[1].revents & (POLLERR | POLLHUP))
            return Answer::none;
        if (entries[2].revents != 0) {
            signalfd_siginfo told {};
            if (::read(endFd, &told, sizeof told) == static_cast<ssize_t>(sizeof told)) {
                signal = static_cast<int>(told.ssi_signo);
                return Answer::told;
            }
        }
        if (entries[0].revents == 0)
            continue;
        char byte = 0;
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got != 1)
            return Answer::none;
        if (byte == '\n') {
            if (word.compare(0, 3, "go ") != 0 || !isMark(word.substr(3)))
                return Answer::none;
            mark = word.substr(3);
            // Whoever said it: the word counts only before the application's deadline.
            return end.left() > 0 ? Answer::go : ended();
        }
        if (word.size() >= 3 + mostMarkDigits)
            return Answer::none;
        word.push_back(byte);
    }
}

} // namespace

int runBatch(const Options& options)
{
    // Every wait before the script runs counts from here.
    const long long started = nowMs();
    const std::optional<long long> seconds = options.number("seconds", 1, 7 * 24 * 3600);
    const std::optional<std::string> token = options.value("token");
    const std::optional<std::string> script = options.value("script");
    const std::optional<long long> deadline =
        options.number("deadline", 0, std::numeric_limits<long long>::max() / 2);
    const std::optional<long long> outputBound =
        options.number("output-bound", 0, std::numeric_limits<long long>::max() / 2);
    if (!seconds || !token || !script || token->empty() || token->size() > 64
        || token->find_first_not_of("0123456789abcdef") != std::string::npos
        || (options.value("deadline") && !deadline) || (options.value("output-bound") && !outputBound)) {
        std::fprintf(stderr, "usage: brimvel-admin batch --seconds N --token HEX [--deadline MS] [--output-bound BYTES] "
                             "--script TEXT\n");
        return 2;
    }
    // A reader that went away shows as a failed write, never as a signal; a closed
    // terminal does not end the batch either.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    // Before anything else: out of the caller's session and terminal (see RootDefaults.h).
    if (!leaveCallersSession()) {
        sayRefused("Nothing was run as administrator: Brimvel's helper could not leave the session of the program "
                   "that started it, so a terminal could have stopped or signalled these commands.");
        return 125;
    }
    // Before anything is started: out of the reach of the user whose group this program
    // was started in. Run as root on a machine with a unified hierarchy, nothing runs
    // outside a group only root can write.
    SupervisorGroup group;
    if (group.enter() == SupervisorGroup::Entry::none && ::geteuid() == 0) {
        sayRefused("Nothing was run as administrator: Brimvel's helper could not make a group of processes that only "
                   "the administrator controls, so programs of this user could have stopped or moved these commands.");
        return 125;
    }
    // Told to end (SIGTERM, or SIGINT and SIGQUIT as a program of root's may send them),
    // it first stops everything the script started, as at its time limit.
    sigset_t told;
    sigemptyset(&told);
    for (const int signal : {SIGTERM, SIGINT, SIGQUIT})
        sigaddset(&told, signal);
    ::sigprocmask(SIG_BLOCK, &told, nullptr);
    const int endFd = ::signalfd(-1, &told, SFD_CLOEXEC | SFD_NONBLOCK);
    if (endFd < 0)
        ::sigprocmask(SIG_UNBLOCK, &told, nullptr);
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) {
        std::fprintf(stderr, "brimvel-admin: cannot keep the batch's processes: %s\n", std::strerror(errno));
        return 127;
    }
    int toldBy = 0;
    std::string mark;
    switch (waitForTheWordToRun(*token, WaitEnd {started + answerWaitMs, deadline}, endFd, toldBy, mark)) {
    case Answer::go:
        break;
    case Answer::told:
        return 128 + toldBy;
    case Answer::late:
        sayRefused("Nothing was run as administrator: Brimvel had stopped waiting for its helper before the helper "
                   "could start these commands.");
        return 125;
    case Answer::none:
        sayRefused("Nothing was run as administrator: Brimvel did not tell its helper to go on within a minute, "
                   "or stopped waiting for it.");
        return 125;
    }
    int status = 0;
    {
        Supervisor supervisor(mark, endFd, group.folder(), outputBound);
        status = supervisor.run(*script, *seconds);
    }
    group.leave();
    return status;
}
