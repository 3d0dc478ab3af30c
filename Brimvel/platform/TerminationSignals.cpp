#include "platform/TerminationSignals.h"

#include <QObject>
#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The write end is used from the signal handler: a plain int, set once before the
// handlers are installed.
int writeEnd = -1;
// Set by the handler, on whatever thread the signal reached.
std::atomic<bool> signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets it");

void handle(int)
{
    signalled.store(true, std::memory_order_relaxed);
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = saved;
}

std::function<void()>& callback()
{
    static std::function<void()> onSignal;
    return onSignal;
}

} // namespace

namespace TerminationSignals {

void install(std::function<void()> onSignal)
{
    callback() = std::move(onSignal);
    if (writeEnd >= 0)
        return;

    std::array<int, 2> ends{};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0)
        return;  // the default action stays: the process ends at once
    ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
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

bool received()
{
    return signalled.load(std::memory_order_relaxed);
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
