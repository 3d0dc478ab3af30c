#pragma once

#include <chrono>
#include <functional>

// Turns the signals by which the system or the user asks a process to end (SIGTERM at
// log-out and shut-down, SIGINT from a terminal, SIGHUP when the terminal goes away) into
// a call on the main thread, so that the application quits the ordinary way: its
// windows close, its logs get their last lines, its pending events are sent.
namespace TerminationSignals {

// Installs the handlers once; later calls only replace `onSignal` and `atOnce`. `onSignal`
// runs on the thread that called install(), in its event loop, once per signal received.
// `atOnce` runs once, at the first quit asked (a signal, or ask()), on a thread of its own,
// as soon as the quit is asked, whatever the thread that called install() is doing then (a
// start that waits for a disk that stopped answering, before its event loop): what of a quit
// must not wait for that thread.
void install(std::function<void()> onSignal, std::function<void()> atOnce = {});

// Whether a quit was asked: a signal came since install() (also while the process has not
// reached its event loop yet, a start under way, where `onSignal` runs only once it does),
// or ask() was called. From any thread.
bool quitAsked();

// A quit asked from within the process (its Quit command: the menu, Ctrl+Q, the tray), as
// a termination signal asks it: quitAsked() is true from now on, and `atOnce` runs as at a
// signal; `onSignal` does not (the caller quits). From any thread.
void ask();

// Ends the process with `status` once `limit` has passed, wherever its quit is then (a
// destructor waiting for a thread that waits for a disk that stopped answering), so that
// a quit always ends. From any thread; the process normally ends first.
void endWithin(std::chrono::milliseconds limit, int status);
// Ends the process now with `status`, without the rest of its quit (what is left of it
// would wait for a save that waits for the disk); the error output is flushed first.
[[noreturn]] void endNow(int status);

} // namespace TerminationSignals
