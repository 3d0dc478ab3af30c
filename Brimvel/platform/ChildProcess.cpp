#include "platform/ChildProcess.h"

#include "platform/PathBytes.h"
#include "platform/SecureStart.h"

#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include <time.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ChildProcess {

namespace {

using Clock = std::chrono::steady_clock;

constexpr qsizetype chunkSize = 64 * 1024;
// After the child is gone, what is left in a pipe is at most the pipe's capacity (1 MiB
// at the system's largest setting); this bounds the last read against a descendant
// that keeps writing.
constexpr qsizetype finalDrainLimit = 4 * 1024 * 1024;
// Without a process descriptor the child's end is noticed by looking this often.
constexpr int fallbackPollMs = 10;
// Longer limits than this count as no limit (and keep the clock arithmetic in range).
constexpr double longestLimitSeconds = 10.0 * 365 * 24 * 3600;

void closeFd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// A close-on-exec descriptor numbered 3 or above, so that it can never be one of the
// child's three standard descriptors before they are set up (an application started
// with its standard descriptors closed gets pipes numbered 0 to 2).
bool moveAboveStandardDescriptors(int& fd)
{
    if (fd > STDERR_FILENO)
        return true;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0)
        return false;
    ::close(fd);
    fd = moved;
    return true;
}

struct Pipe {
    int read = -1;
    int write = -1;

    ~Pipe()
    {
        closeFd(read);
        closeFd(write);
    }

    int open()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return errno;
        read = fds[0];
        write = fds[1];
        if (!moveAboveStandardDescriptors(read) || !moveAboveStandardDescriptors(write))
            return errno;
        return 0;
    }
};

void setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Reads once from a non-blocking descriptor; closes it at end of file or on an error.
// Returns the number of bytes read.
qsizetype readOnce(int& fd, QByteArray& into)
{
    char buffer[chunkSize];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            into.append(buffer, count);
            return count;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        closeFd(fd);  // end of file, or the pipe failed
        return 0;
    }
}

pid_t waitForChild(pid_t pid, int* status, int options)
{
    for (;;) {
        const pid_t result = ::waitpid(pid, status, options);
        if (result < 0 && errno == EINTR)
            continue;
        return result;
    }
}

int openProcessDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#else
    Q_UNUSED(pid);
#endif
    return -1;
}

// Keeps SIGPIPE blocked on this thread while a run writes to its child, and takes back
// a SIGPIPE that such a write raised, so the process is never signalled.
class PipeSignalGuard {
public:
    PipeSignalGuard()
    {
        sigemptyset(&m_pipeOnly);
        sigaddset(&m_pipeOnly, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        if (::sigpending(&pending) == 0)
            m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        ::pthread_sigmask(SIG_BLOCK, &m_pipeOnly, &m_previous);
    }

    ~PipeSignalGuard()
    {
        if (m_sawBrokenPipe && !m_wasPending) {
            const timespec noWait{0, 0};
            while (::sigtimedwait(&m_pipeOnly, nullptr, &noWait) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }

    PipeSignalGuard(const PipeSignalGuard&) = delete;
    PipeSignalGuard& operator=(const PipeSignalGuard&) = delete;

    void noteBrokenPipe() { m_sawBrokenPipe = true; }

private:
    sigset_t m_pipeOnly;
    sigset_t m_previous;
    bool m_wasPending = false;
    bool m_sawBrokenPipe = false;
};

class SpawnSetup {
public:
    SpawnSetup()
    {
        m_actionsReady = ::posix_spawn_file_actions_init(&actions) == 0;
        m_attributesReady = ::posix_spawnattr_init(&attributes) == 0;
    }
    ~SpawnSetup()
    {
        if (m_actionsReady)
            ::posix_spawn_file_actions_destroy(&actions);
        if (m_attributesReady)
            ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // The child's standard descriptors are the pipes; it starts with no signal blocked
    // (this thread blocks SIGPIPE) and with SIGPIPE at its default action; with
    // `ownGroup` it leads a new process group.
    int prepare(int input, int output, int error, bool ownGroup)
    {
        if (!m_actionsReady || !m_attributesReady)
            return ENOMEM;
        if (int rc = ::posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO))
            return rc;
        if (int rc = ::posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO))
            return rc;
        if (int rc = ::posix_spawn_file_actions_adddup2(&actions, error, STDERR_FILENO))
            return rc;
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        if (int rc = ::posix_spawnattr_setsigmask(&attributes, &none))
            return rc;
        if (int rc = ::posix_spawnattr_setsigdefault(&attributes, &defaults))
            return rc;
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (ownGroup) {
            if (int rc = ::posix_spawnattr_setpgroup(&attributes, 0))
                return rc;
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        return ::posix_spawnattr_setflags(&attributes, flags);
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

private:
    bool m_actionsReady = false;
    bool m_attributesReady = false;
};

Outcome notStarted(int error)
{
    return Outcome{End::notStarted, error, {}, {}};
}

// How long a child killed at its limit is waited for before it is left to end on its own.
constexpr int killedChildWaitMs = 1000;

// Kills the child and reaps it; false when it did not end within killedChildWaitMs (it is
// another user's and took no signal from us, or it waits in the kernel, where not even
// SIGKILL reaches it). Such a child is reaped by a thread of its own whenever it ends,
// so that it never stays a zombie.
bool killAndReap(pid_t pid, int processFd)
{
    int status = 0;
    const bool signalled = ::kill(pid, SIGKILL) == 0;
    if (signalled && processFd >= 0) {
        pollfd ended{processFd, POLLIN, 0};
        while (::poll(&ended, 1, killedChildWaitMs) < 0 && errno == EINTR) {
        }
    } else if (signalled) {
        for (int waited = 0; waited < killedChildWaitMs; waited += fallbackPollMs) {
            if (waitForChild(pid, &status, WNOHANG) != 0)
                return true;
            ::usleep(fallbackPollMs * 1000);
        }
    }
    if (waitForChild(pid, &status, WNOHANG) != 0)
        return true;
    std::thread([pid] {
        int left = 0;
        waitForChild(pid, &left, 0);
    }).detach();
    return false;
}

// The program's path and its arguments as the words it is started with: a path made from a
// name that is not UTF-8 (PathBytes) reaches the program as its own bytes; any other text as
// its UTF-8.
std::vector<QByteArray> wordsOf(const QString& executable, const QStringList& arguments)
{
    std::vector<QByteArray> words;
    words.reserve(static_cast<size_t>(arguments.size()) + 1);
    words.push_back(PathBytes::bytes(executable));
    for (const QString& argument : arguments)
        words.push_back(PathBytes::bytes(argument));
    return words;
}

// The words as the argument list posix_spawn takes, ended by a null pointer.
std::vector<char*> pointersTo(std::vector<QByteArray>& words)
{
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

} // namespace

int startDetached(const QString& executable, const QStringList& arguments)
{
    if (executable.isEmpty())
        return ENOENT;
    std::vector<QByteArray> words = wordsOf(executable, arguments);
    std::vector<char*> argv = pointersTo(words);
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing < 0)
        return errno;
    pid_t pid = -1;
    int error = 0;
    {
        SpawnSetup setup;
        error = setup.prepare(nothing, nothing, nothing, true);
        std::vector<char*> environment = SecureStart::programEnvironment();
        if (!error)
            error = ::posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environment.data());
    }
    ::close(nothing);
    if (error)
        return error;
    // Reaped whenever it ends, by a thread of the children's own.
    pool().start([pid] {
        int status = 0;
        waitForChild(pid, &status, 0);
    });
    return 0;
}

Outcome run(const QString& executable, const QStringList& arguments, const QByteArray& input,
            std::optional<double> timeLimitSeconds)
{
    return run(executable, arguments, input, Limits{timeLimitSeconds, -1, std::nullopt});
}

Outcome run(const QString& executable, const QStringList& arguments, const QByteArray& input,
            const Limits& limits)
{
    const std::optional<double>& timeLimitSeconds = limits.timeLimitSeconds;
    if (executable.isEmpty())
        return notStarted(ENOENT);

    std::vector<QByteArray> words = wordsOf(executable, arguments);
    std::vector<char*> argv = pointersTo(words);

    Pipe in;
    Pipe out;
    Pipe err;
    for (Pipe* pipe : {&in, &out, &err}) {
        if (const int error = pipe->open())
            return notStarted(error);
    }

    PipeSignalGuard signalGuard;

    pid_t pid = -1;
    {
        SpawnSetup setup;
        if (const int error = setup.prepare(in.read, out.write, err.write, limits.ownProcessGroup))
            return notStarted(error);
        std::vector<char*> environment = SecureStart::programEnvironment();
        if (const int error =
                ::posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environment.data()))
            return notStarted(error);
    }
    // Only the child keeps these ends, so each pipe ends when the child (and whatever it
    // handed them to) has let go of them.
    closeFd(in.read);
    closeFd(out.write);
    closeFd(err.write);

    int processFd = openProcessDescriptor(pid);
    int inputFd = in.write;
    in.write = -1;
    int outputFd = out.read;
    out.read = -1;
    int errorFd = err.read;
    err.read = -1;
    setNonBlocking(inputFd);
    setNonBlocking(outputFd);
    setNonBlocking(errorFd);

    // What goes to the child's input: `input`, and the answer once the start text came.
    QByteArray toWrite = input;
    qsizetype written = 0;
    bool answerDue = false;

    const bool bounded = timeLimitSeconds.has_value() && !(*timeLimitSeconds > longestLimitSeconds);
    double limit = bounded ? *timeLimitSeconds : 0.0;
    if (!(limit > 0.0))  // negative or not a number: no time at all
        limit = 0.0;
    const auto limitFromNow = [limit] {
        return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
    };
    // Where the limit counts from a text of the output, it runs only once that came.
    const QByteArray& startText = limits.timeLimitFromOutput;
    bool timing = bounded && startText.isEmpty();
    Clock::time_point deadline = limitFromNow();
    // Until the start text comes, the wait for it may have an end of its own.
    std::optional<Clock::time_point> startDeadline;
    if (bounded && !startText.isEmpty()) {
        answerDue = !limits.answerToStartText.isEmpty();
        startDeadline = limits.startTextBy;
    }
    if (toWrite.isEmpty() && !answerDue)
        closeFd(inputFd);

    Outcome outcome;
    bool childEnded = false;
    int waitStatus = 0;
    // Set when the child's end is first seen and the descendants get a bounded while more.
    std::optional<Clock::time_point> pipesDeadline;
    const auto noteEnded = [&] {
        if (limits.pipesAfterExitSeconds && !pipesDeadline) {
            const double grace = std::clamp(*limits.pipesAfterExitSeconds, 0.0, 3600.0);
            pipesDeadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(grace));
        }
    };
    // Past the bound, an output with pieces to keep is read on through its sieve.
    std::optional<OutputSieve> outputSieve;
    std::optional<OutputSieve> errorSieve;
    const auto sieveOf = [&](const QByteArray& into) -> std::optional<OutputSieve>& {
        return &into == &outcome.standardOutput ? outputSieve : errorSieve;
    };
    QByteArray pastBound;
    // Reads what one output has ready, keeping at most maxOutputBytes of it (and past that
    // the pieces its sieve keeps), and looks for the start text in what came while the run
    // goes on (not in the last reads once it ended); how many bytes were read.
    const auto readBounded = [&](int& fd, QByteArray& into, bool goingOn = true) -> qsizetype {
        std::optional<OutputSieve>& sieve = sieveOf(into);
        if (sieve) {
            pastBound.clear();
            const qsizetype count = readOnce(fd, pastBound);
            sieve->take(pastBound, into);
            return count;
        }
        const qsizetype had = into.size();
        const qsizetype count = readOnce(fd, into);
        if (limits.maxOutputBytes >= 0 && into.size() > limits.maxOutputBytes) {
            outcome.outputCut = true;
            const std::optional<OutputPieces>& pieces =
                &into == &outcome.standardOutput ? limits.standardOutputPast : limits.standardErrorPast;
            if (pieces) {
                sieve.emplace(*pieces);
                sieve->cross(into, limits.maxOutputBytes);
            } else {
                into.truncate(limits.maxOutputBytes);
                closeFd(fd);
            }
        }
        if (goingOn && bounded && !timing && &into == &outcome.standardOutput && into.size() > had) {
            // Only what came now, with what came before that the text could begin in.
            const qsizetype from = std::max<qsizetype>(0, had - startText.size() + 1);
            if (QByteArrayView(into).sliced(from).contains(startText)) {
                timing = true;
                deadline = limitFromNow();
                outcome.startTextCame = true;
                if (answerDue) {
                    answerDue = false;
                    toWrite += limits.answerToStartText;
                }
            }
        }
        return count;
    };
    // Reads what a pipe holds right now, up to finalDrainLimit bytes.
    const auto drainBounded = [&](int& fd, QByteArray& into) {
        qsizetype total = 0;
        while (fd >= 0 && total < finalDrainLimit) {
            const qsizetype count = readBounded(fd, into, false);
            if (count == 0)
                return;
            total += count;
        }
    };

    const auto checkChild = [&] {
        if (childEnded)
            return;
        const pid_t result = waitForChild(pid, &waitStatus, WNOHANG);
        if (result == pid) {
            childEnded = true;
            outcome.end = WIFEXITED(waitStatus) ? End::exited : End::signalled;
            outcome.code = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : WTERMSIG(waitStatus);
        } else if (result < 0) {
            childEnded = true;
            outcome.end = End::lost;
            outcome.code = 0;
        }
        if (childEnded) {
            closeFd(processFd);
            noteEnded();
        }
    };

    const auto writeSome = [&] {
        const qsizetype remaining = toWrite.size() - written;
        const ssize_t count = ::write(inputFd, toWrite.constData() + written,
                                      static_cast<size_t>(std::min(remaining, chunkSize)));
        if (count > 0) {
            written += count;
            if (written == toWrite.size() && !answerDue)
                closeFd(inputFd);  // the child sees the end of its input
            return;
        }
        if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (count < 0 && errno == EPIPE)
            signalGuard.noteBrokenPipe();
        closeFd(inputFd);  // the child stopped reading: the rest of the input is dropped
    };

    for (;;) {
        checkChild();
        if (childEnded && outputFd < 0 && errorFd < 0)
            break;
        if (pipesDeadline && Clock::now() >= *pipesDeadline) {
            // A descendant kept the pipes open after the child ended: take what is there.
            drainBounded(outputFd, outcome.standardOutput);
            drainBounded(errorFd, outcome.standardError);
            break;
        }
        if ((timing && Clock::now() >= deadline) || (!timing && startDeadline && Clock::now() >= *startDeadline)) {
            if (!childEnded) {
                childEnded = true;
                outcome.end = End::killedAtLimit;
                outcome.code = SIGKILL;
                outcome.leftRunning = !killAndReap(pid, processFd);
                closeFd(processFd);
            }
            drainBounded(outputFd, outcome.standardOutput);
            drainBounded(errorFd, outcome.standardError);
            break;
        }

        pollfd fds[4];
        int* owners[4];
        nfds_t count = 0;
        const auto watch = [&](int& fd, short events) {
            if (fd < 0)
                return;
            fds[count] = pollfd{fd, events, 0};
            owners[count] = &fd;
            ++count;
        };
        watch(outputFd, POLLIN);
        watch(errorFd, POLLIN);
        if (written < toWrite.size())
            watch(inputFd, POLLOUT);
        watch(processFd, POLLIN);

        int timeout = -1;
        if (timing || startDeadline) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>((timing ? deadline : *startDeadline) - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 60 * 60 * 1000));
        }
        if (!childEnded && processFd < 0)
            timeout = timeout < 0 ? fallbackPollMs : std::min(timeout, fallbackPollMs);
        if (pipesDeadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*pipesDeadline - Clock::now()).count();
            const int graceLeft = static_cast<int>(std::clamp<long long>(left, 0, 60 * 60 * 1000));
            timeout = timeout < 0 ? graceLeft : std::min(timeout, graceLeft);
        }

        const int ready = ::poll(fds, count, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            // Polling itself failed (out of memory): stop feeding and wait as a limit would.
            closeFd(inputFd);
            ::usleep(fallbackPollMs * 1000);
            continue;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0)
                continue;
            int& fd = *owners[i];
            if (&fd == &outputFd)
                readBounded(outputFd, outcome.standardOutput);
            else if (&fd == &errorFd)
                readBounded(errorFd, outcome.standardError);
            else if (&fd == &inputFd)
                writeSome();
            // the process descriptor: the child ended, seen by checkChild() next round
        }
    }

    closeFd(inputFd);
    closeFd(outputFd);
    closeFd(errorFd);
    closeFd(processFd);
    for (QByteArray* output : {&outcome.standardOutput, &outcome.standardError}) {
        if (!sieveOf(*output) && limits.maxOutputBytes >= 0 && output->size() > limits.maxOutputBytes) {
            output->truncate(limits.maxOutputBytes);
            outcome.outputCut = true;
        }
    }
    if (outputSieve)
        outcome.standardOutputDropped = outputSieve->finish(outcome.standardOutput);
    if (errorSieve)
        errorSieve->finish(outcome.standardError);
    return outcome;
}

qint64 monotonicMilliseconds(Clock::time_point at)
{
    // Through the distance from now, whatever the steady clock counts from.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const auto fromNow = std::chrono::duration_cast<std::chrono::milliseconds>(at - Clock::now()).count();
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000 + fromNow;
}

QThreadPool& pool()
{
    // Deliberately never destroyed: a child still running at exit must not hold up the
    // end of the program.
    static QThreadPool* const threads = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(64);
        created->setExpiryTimeout(30 * 1000);
        return created;
    }();
    return *threads;
}

QString errorText(int code)
{
    return qt_error_string(code);
}

} // namespace ChildProcess
