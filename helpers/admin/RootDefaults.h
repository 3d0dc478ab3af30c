#pragma once

// The password prompt hands the helper the process settings of whoever asked for it, and a
// program of the user's may set any of them on the application before it asks: a stack too
// small for the helper's own work, a handful of descriptors, a second of processor time, a
// file size of a few bytes, a low priority on one busy processor, signals ignored. Each
// could make the helper, or a command of the batch, fail at a moment of that program's
// choosing. So before anything else the helper sets each of them to what the system gives
// its own services:
//  - every resource limit: processor time, file size, data, address space, resident size,
//    locks and real-time time without limit; a stack of 8 MiB (no hard limit); core files
//    off (no hard limit); 1,024 descriptors (524,288 at most); 8 MiB of locked memory;
//    819,200 bytes of message queues; no nice or real-time priority to raise to; and as
//    many processes and pending signals as the kernel gives its first process (half its
//    thread limit);
//  - the nice value 0, the normal scheduling policy, every processor, the normal I/O
//    priority, the usual timer slack (50 µs), the usual weight for the kernel's choice of
//    what to end when memory runs out and no utilisation clamp (a processor's whole range,
//    where the kernel clamps at all);
//  - the umask 022, every signal's default action and no signal blocked;
//  - no signal when its parent ends (pkexec asks for SIGTERM then: the end of the program
//    that asked for the password, which a program of the user's may end at any moment,
//    would be a word to stop).
// A hard limit is raised only with the right to raise it (CAP_SYS_RESOURCE, which root has
// outside a container that withholds it); without it a limit goes as high as its hard limit
// allows, and what cannot be set stays as it was. The helper keeps its own large buffers off
// the stack, so that even there a small stack does not end it.
void takeRootDefaults();

// The password prompt starts no session either: the helper stays in the session of the
// program that asked for it, with its terminal, where any program of that session may make
// the helper's process group the terminal's foreground group (so that a key typed there,
// Ctrl-C or Ctrl-Z, signals it) and may send SIGCONT to each process of the session, root's
// included, whatever its user (to run a script on while its supervisor stands stopped).
// Before the batch runs anything, the helper therefore leads a session of its own, with no
// controlling terminal: no terminal's signal reaches it, nor SIGCONT from a program of a
// user's. The new session's autogroup (the scheduler's group of a session) is new too, and
// its nice value is set to 0, whatever the caller's session had. False where this process
// cannot lead a session (it leads the process group it is in, or a session already, as no
// program Brimvel starts it from does): then it stays where it is.
bool leaveCallersSession();
