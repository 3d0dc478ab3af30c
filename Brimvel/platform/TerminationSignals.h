#pragma once

#include <chrono>
#include <functional>

// Turns the signals by which the system or the user asks a process to end (SIGTERM at
// log-out and shut-down, SIGINT from a terminal, SIGHUP when the terminal goes away) into
// a call on the main thread, so that the application quits the ordinary way: its
// windows close, its logs get their last lines, its pending events are sent.
namespace TerminationSignals {

// Installs the handlers once; later calls only replace `onSignal`. `onSignal` runs on the
// thread that called install(), in its event loop, once per signal received.
void install(std::function<void()> onSignal);

// Whether a signal came since install(): a quit was asked, also while the process has not
// reached its event loop yet (a start under way), where `onSignal` runs only once it does.
// From any thread.
bool received();

// Ends the process with `status` once `limit` has passed, wherever its quit is then (a
// destructor waiting for a thread that waits for a disk that stopped answering), so that
// a quit always ends. From any thread; the process normally ends first.
void endWithin(std::chrono::milliseconds limit, int status);
// Ends the process now with `status`, without the rest of its quit (what is left of it
// would wait for a save that waits for the disk); the error output is flushed first.
[[noreturn]] void endNow(int status);

} // namespace TerminationSignals
