#include "BatchSupervisor.h"

#include "FolderWalk.h"
#include "MountTable.h"
#include "ProcessGroup.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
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
// How long the application's word to run is waited for once the helper said it is ready.
constexpr long long answerWaitMs = 60000;

// The word before the sentence, on the error output, of a batch that ran nothing.
constexpr char refusedWord[] = "brimvel-refused: ";

// Says on the error output why nothing was run.
void sayRefused(const std::string& sentence)
{
    writeAll(STDERR_FILENO, refusedWord + sentence + "\n");
}

long long nowMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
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
    // `endFd`: a signalfd of the signals that tell this program to end; `ownGroup`: the
    // folder of the helper's own group, below which the batch's group is made (-1: none).
    Supervisor(std::string timeOutMarker, int endFd, int ownGroup)
        : m_timeOutMarker(std::move(timeOutMarker)), m_endFd(endFd), m_ownGroup(ownGroup)
    {
    }

    int run(const std::string& script, long long seconds);

private:
    enum class Stop { scriptEnded, timeLimit, readerGone, told };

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
    // Reads what the script's pipes hold now into the pending output.
    void readAvailable(bool keep);
    // Writes pending output while the reader takes it; false once the reader is gone.
    bool writePending(int fd, std::string& pending, bool ready);
    // Ends every descendant: SIGTERM, then SIGKILL until none is left, or until the cap,
    // when what is left is named in `m_unended`.
    void stopEverything();
    // The processes of the batch that are left: the descendants a walk finds and those
    // in the batch's group.
    std::set<pid_t> leftProcesses();
    void flush();

    std::string m_timeOutMarker;
    int m_endFd;
    int m_ownGroup;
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
        ::execl("/bin/bash", "bash", "-c", script.c_str(), "brimvel-batch", static_cast<char*>(nullptr));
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

void Supervisor::readAvailable(bool keep)
{
    for (int* fd : {&m_out, &m_err}) {
        std::string& pending = fd == &m_out ? m_pendingOut : m_pendingErr;
        while (*fd >= 0 && (!keep || pending.size() < maxPending)) {
            const ssize_t got = ::read(*fd, m_buffer.data(), m_buffer.size());
            if (got > 0) {
                if (keep)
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
        if ((entries[0].revents | entries[1].revents) != 0)
            readAvailable(true);
        if (!writePending(STDOUT_FILENO, m_pendingOut, entries[2].revents & POLLOUT)
            || !writePending(STDERR_FILENO, m_pendingErr, entries[3].revents & POLLOUT))
            return Stop::readerGone;
    }
}

void Supervisor::stopEverything()
{
    if (!anyLeft())
        return;
    std::set<ProcessKey> terminated;
    signalDescendants(SIGTERM, &terminated);
    signalDescendants(SIGCONT);  // a stopped process acts on SIGTERM only once it runs
    const long long end = nowMs() + termGraceMs;
    for (;;) {
        readAvailable(false);  // a process writing on its way out is not kept waiting
        if (!anyLeft())
            return;
        if (nowMs() >= end)
            break;
        // One started while the others were signalled, or one an earlier walk missed,
        // gets its SIGTERM too.
        signalDescendants(SIGTERM, &terminated);
        sleepMs(20);
    }
    // Until none is left: the group all at once, and every descendant the walk finds (one
    // that left the group, or every one where there is no group). A process that SIGKILL
    // does not end within the cap waits in the kernel for something that may never come:
    // it is named, and the batch returns without it.
    const long long giveUp = nowMs() + killCapMs;
    for (long pause = 1;; pause = pause < 100 ? pause * 2 : 100) {
        m_group.killAll();
        signalDescendants(SIGKILL);
        sleepMs(pause);
        readAvailable(false);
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
        stopEverything();
        return 1;
    }
    if (stop == Stop::told) {
        stopEverything();
        readAvailable(false);
        writeAll(STDERR_FILENO, m_unended);
        return 128 + m_endSignal;
    }
    // All the script wrote before it ended, or before the limit, is in its pipes now.
    readAvailable(true);
    if (stop == Stop::timeLimit) {
        if (!m_pendingOut.empty() && m_pendingOut.back() != '\n')
            m_pendingOut.push_back('\n');
        m_pendingOut += m_timeOutMarker + "\n";
    }
    stopEverything();
    readAvailable(false);
    m_pendingErr += m_unended;
    flush();
    reap();
    if (m_scriptStatus && WIFEXITED(*m_scriptStatus))
        return WEXITSTATUS(*m_scriptStatus);
    if (m_scriptStatus && WIFSIGNALED(*m_scriptStatus))
        return 128 + WTERMSIG(*m_scriptStatus);
    return 1;
}

// What came of the wait for the application's word to run.
enum class Answer { go, none, told };

// Tells the application that the helper is ready to run the script ("---BRIMVEL:<token>:
// READY---" on its own line) and waits for its word to run: "go" and a line feed on standard
// input, read byte by byte so that the script gets the rest of the input. The word does not
// come when the application stopped waiting (it closed the input), went away, or did not
// answer within answerWaitMs; `told` when a stop signal came on `endFd` meanwhile
// (`signal` then holds it).
Answer waitForTheWordToRun(const std::string& token, int endFd, int& signal)
{
    if (!writeAll(STDOUT_FILENO, "---BRIMVEL:" + token + ":READY---\n"))
        return Answer::none;
    const long long end = nowMs() + answerWaitMs;
    std::string word;
    for (;;) {
        const long long left = end - nowMs();
        if (left <= 0)
            return Answer::none;
        // The output is polled too: a pipe whose reader is gone reads as an error.
        pollfd entries[3] = {{STDIN_FILENO, POLLIN, 0}, {STDOUT_FILENO, 0, 0}, {endFd, POLLIN, 0}};
        const int ready = ::poll(entries, 3, static_cast<int>(left));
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
        if (byte == '\n')
            return word == "go" ? Answer::go : Answer::none;
        if (word.size() >= 2)
            return Answer::none;
        word.push_back(byte);
    }
}

} // namespace

int runBatch(const Options& options)
{
    const std::optional<long long> seconds = options.number("seconds", 1, 7 * 24 * 3600);
    const std::optional<std::string> token = options.value("token");
    const std::optional<std::string> script = options.value("script");
    if (!seconds || !token || !script || token->empty() || token->size() > 64
        || token->find_first_not_of("0123456789abcdef") != std::string::npos) {
        std::fprintf(stderr, "usage: brimvel-admin batch --seconds N --token HEX --script TEXT\n");
        return 2;
    }
    // A reader that went away shows as a failed write, never as a signal; a closed
    // terminal does not end the batch either.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    // Before anything is started: out of the reach of the user whose group this program
    // was started in. Run as root on a machine with a unified hierarchy, nothing runs
    // outside a group only root can write.
    SupervisorGroup group;
    if (group.enter() == SupervisorGroup::Entry::none && ::geteuid() == 0) {
        sayRefused("Nothing was run as administrator: Brimvel's helper could not make a group of processes that only "
                   "the administrator controls, so programs of this user could have stopped or moved these commands.");
        return 125;
    }
    // Told to end (SIGTERM, or SIGINT and SIGQUIT from a terminal), it first stops
    // everything the script started, as at its time limit.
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
    switch (waitForTheWordToRun(*token, endFd, toldBy)) {
    case Answer::go:
        break;
    case Answer::told:
        return 128 + toldBy;
    case Answer::none:
        sayRefused("Nothing was run as administrator: Brimvel did not tell its helper to go on within a minute, "
                   "or stopped waiting for it.");
        return 125;
    }
    int status = 0;
    {
        Supervisor supervisor("---BRIMVEL:" + *token + ":TIMEOUT---", endFd, group.folder());
        status = supervisor.run(*script, *seconds);
    }
    group.leave();
    return status;
}
