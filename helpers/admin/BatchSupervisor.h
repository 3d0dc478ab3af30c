#pragma once

#include "Options.h"

// brimvel-admin batch --seconds N --token HEX [--deadline MS] [--output-bound BYTES] --script TEXT
//
// Before it runs anything it leaves the session and terminal of the program that started it
// for a session of its own (see RootDefaults.h) and moves itself into a cgroup v2 group only
// root can write (see below); then it writes "---BRIMVEL:<token>:READY---" on a line of its
// own and waits for the word to run: "go", a space, the application's mark and a line feed
// on its standard input. The mark (32 to 64 lower-case hexadecimal digits) is a secret of
// the application's, given nowhere else: the script takes it from its environment
// (BRIMVEL_MARK, which no command inherits) for the markers around each command, and the
// helper's own markers carry it, so that no text a command prints, which a program of a
// user's may have chosen, passes for one of them (the token, on the command line, is open
// to everyone). The program that started it writes that word only while it still waits for
// the batch, and closes the input once it stops waiting. Nothing waits without an end: the
// write of READY (which a reader that does not read could hold back) and the wait for the
// word end together a minute after the helper started, or at the application's deadline
// (MS: milliseconds on CLOCK_MONOTONIC, the moment the application stops waiting for READY)
// when that comes first, and a word that comes at or after the deadline runs nothing,
// whoever wrote it. So a helper held back before it could say that it is ready (frozen in
// the group of the user who started it, starved of the processor, its output kept full)
// never runs its batch once the program that asked for it gave up on it. The script reads
// the rest of the input.
//
// Runs the script with /bin/bash as a child of its own and stays in charge of everything
// the script starts. It is the batch's child subreaper, so a command's children that leave
// their process group or session, and what a daemon leaves behind when its parent exits,
// become its own children instead of init's; it ends them all:
//  - when the script ends, whatever the script left running;
//  - at the time limit (N seconds from the word to run): once everything is stopped, it
//    writes the time-out marker "---BRIMVEL:<mark>:TIMEOUT---" after all the commands printed;
//  - at once when no one reads its output any more (the program that started it ended, or
//    cut the output): a command's results could no longer be told anyway;
//  - at once when the script's output, or its error output, passed BYTES (the most of it
//    the program that started it keeps; no bound without it), so that a command that
//    prints without end is not left to run until the time limit: once everything is
//    stopped, it writes "---BRIMVEL:<mark>:OUTPUT-BOUND---" after all the commands printed;
//  - at once when it is told to end itself (SIGTERM, SIGINT or SIGQUIT, which only root can
//    send it, no terminal being its own): once everything is stopped, it writes
//    "---BRIMVEL:<mark>:STOPPED:<SIGNAL>---" (the signal's name, "SIGTERM") after all the
//    commands printed, then ends too.
// A script whose shell a signal ended is followed by "---BRIMVEL:<mark>:SHELL-ENDED:<SIGNAL>---".
// Every byte the script and what it started print until everything has ended is kept and
// passed on, so each command is told by its own markers (an end marker is its result, a
// start marker without an end marker a command stopped, no start marker one that did not
// run). Ending means SIGTERM, SIGKILL two seconds later, and it returns when none is left:
// when this process has no child at all, ended or not (a descendant left always has a live
// parent up to one of them), and the batch's group holds no process. Before it starts
// anything, the program moves itself into a cgroup v2 group only root can write, and the
// script is started into a group below that one (see ProcessGroup.h), so that no program
// of a user's can freeze, kill or move the program, the script or anything it starts. The
// stop freezes that group at once, so that the script runs no further, gives each of its
// processes (read from the group, a walk of every process of the machine not waited for)
// SIGTERM, lets them run again, and kills the whole group at once with SIGKILL; a walk of
// /proc looks only for a descendant a command of root's moved out of the group. Where the
// machine has no cgroup v2 hierarchy, or the program does not run as root, it makes none
// where none can be had and the walk below does the stop alone; run as root where the
// machine has one but gives no group only root can write, it runs nothing. A descendant is
// signalled one by one through a pidfd, and only once its parent is known to be this
// process or another descendant still alive (in the group: once it is known to be in the
// group), so a process id used again by another program is never signalled. A process that
// SIGKILL does not end within five seconds waits in the kernel on something that may never
// answer (a user's file system): the stop gives up on it, and the program writes
// "brimvel-unended: " and a sentence naming each such process to its error output before
// it returns.
//
// The script's output and error output are passed on to this program's own; a reader that
// went away never raises SIGPIPE here, nor does a closed terminal's SIGHUP. A batch that
// runs nothing says why on its error output, after "brimvel-refused: ", before any of the
// script's output. Every write of the helper's own has an end too: what is left of the
// script's output at its end is offered for ten seconds, a sentence for two. Exit status:
// the script's (128 + the signal when it was killed), 1 when the batch was stopped because
// no one read its output, 128 + the signal that told it to end, 125 when it ran nothing (no
// session or group of its own, no word to run, or one after the deadline), 127 when the
// script could not be started, 2 for a bad command line.
int runBatch(const Options& options);
