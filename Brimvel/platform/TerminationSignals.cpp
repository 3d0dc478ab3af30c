#include "platform/TerminationSignals.h"

#include <QObject>
#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The write ends are used from the signal handler: plain ints, set once before the
// handlers are installed. The first wakes the event loop; the second, the thread that runs
// what of a quit cannot wait for it.
int writeEnd = -1;
int atOnceEnd = -1;
// Set by the handler, on whatever thread the signal reached, and by ask().
std::atomic<bool> asked{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets it");

// Wakes the thread that runs `atOnce`: a byte it reads. Async-signal-safe.
void wakeAtOnce()
{
    if (atOnceEnd < 0)
        return;
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(atOnceEnd, &byte, 1);
    errno = saved;
}

void handle(int)
{
    asked.store(true, std::memory_order_relaxed);
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = saved;
    wakeAtOnce();
}

std::function<void()>& callback()
{
    static std::function<void()> onSignal;
    return onSignal;
}

std::mutex& atOnceMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void()>& atOnceCallback()
{
    static std::function<void()> atOnce;
    return atOnce;
}

// The thread that waits for the first quit asked and runs `atOnce` then; it ends after it.
void startAtOnceThread()
{
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0)
        return;  // no `atOnce`: the quit runs in the event loop alone
    ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    try {
        std::thread([readEnd = ends[0]] {
            char byte = 0;
            ssize_t read = 0;
            do {
                read = ::read(readEnd, &byte, 1);
            } while (read < 0 && errno == EINTR);
            if (read != 1)
                return;
            std::function<void()> atOnce;
            {
                const std::lock_guard guard(atOnceMutex());
                atOnce = atOnceCallback();
            }
            if (atOnce)
                atOnce();
        }).detach();
    } catch (const std::system_error&) {
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    atOnceEnd = ends[1];
}

} // namespace

namespace TerminationSignals {

void install(std::function<void()> onSignal, std::function<void()> atOnce)
{
    callback() = std::move(onSignal);
    {
        const std::lock_guard guard(atOnceMutex());
        atOnceCallback() = std::move(atOnce);
    }
    if (writeEnd >= 0)
        return;

    std::array<int, 2> ends{};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0)
        return;  // the default action stays: the process ends at once
    ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    startAtOnceThread();
    writeEnd = ends[1];

    auto* notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [readEnd = ends[0]] {
        char bytes[16];
        const ssize_t count = ::read(readEnd, bytes, sizeof bytes);
        for (ssize_t i = 0; i < count; ++i) {
            if (callback())
                callback()();
        }
    });

    struct sigaction action {};
    action.sa_handler = handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

bool quitAsked()
{
    return asked.load(std::memory_order_relaxed);
}

void ask()
{
    asked.store(true, std::memory_order_relaxed);
    wakeAtOnce();
}

void endWithin(std::chrono::milliseconds limit, int status)
{
    std::thread([limit, status] {
        std::this_thread::sleep_for(limit);
        static const char said[] = "brimvel: the quit took longer than it may, so Brimvel ends without the rest of it\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, said, sizeof said - 1);
        ::_exit(status);
    }).detach();
}

void endNow(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

} // namespace TerminationSignals
