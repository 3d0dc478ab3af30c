#pragma once

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

// How a step that changes files takes the signals that ask it to stop, and its hold on a
// named point for tests.

// Holds the stop signals (SIGTERM, SIGINT, SIGHUP, SIGQUIT) from now on: the step is short
// and is done or undone rather than left half way; a stop only makes it go on without
// waiting (the batch's stop gives it two seconds before SIGKILL). A reader that went away
// shows as a failed write, never as SIGPIPE. Returns a descriptor that is readable once a
// stop signal came, or -1 where none could be had.
inline int holdStopSignals()
{
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    return ::signalfd(-1, &held, SFD_CLOEXEC | SFD_NONBLOCK);
}

// Whether a stop signal came (`stopFd` from holdStopSignals).
inline bool stopAsked(int stopFd)
{
    pollfd entry {stopFd, POLLIN, 0};
    return stopFd >= 0 && ::poll(&entry, 1, 0) > 0;
}

// A test's hold on the exact moment of a race: when `point` is one of `pauses`, writes
// "paused <point>" to standard error and waits for a line on standard input, or until a
// stop signal comes. A step told to stop does not pause.
inline void pauseAt(const std::vector<std::string>& pauses, const char* point, int stopFd)
{
    if (std::find(pauses.begin(), pauses.end(), point) == pauses.end() || stopAsked(stopFd))
        return;
    std::fprintf(stderr, "paused %s\n", point);
    std::fflush(stderr);
    for (;;) {
        pollfd entries[2] = {{STDIN_FILENO, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (entries[1].revents != 0)
            return;
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) != 1 || byte == '\n')
            return;
    }
}
