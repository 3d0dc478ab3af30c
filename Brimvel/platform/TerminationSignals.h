#pragma once

#include <functional>

// Turns the signals by which the system or the user asks a process to end (SIGTERM at
// log-out and shut-down, SIGINT from a terminal, SIGHUP when the terminal goes away) into
// a call on the main thread, so that the application quits the ordinary way: its
// windows close, its logs get their last lines, its pending events are sent.
namespace TerminationSignals {

// Installs the handlers once; later calls only replace `onSignal`. `onSignal` runs on the
// thread that called install(), in its event loop, once per signal received.
void install(std::function<void()> onSignal);

} // namespace TerminationSignals
