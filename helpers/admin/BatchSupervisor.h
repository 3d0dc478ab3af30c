#pragma once

#include "Options.h"

// brimvel-admin batch --seconds N --token HEX --script TEXT
//
// Runs the script with /bin/bash as a child of its own and stays in charge of everything
// the script starts. It is the batch's child subreaper, so a command's children that leave
// their process group or session, and what a daemon leaves behind when its parent exits,
// become its own children instead of init's; it ends them all:
//  - when the script ends, whatever the script left running;
//  - at the time limit (N seconds from its own start): it first writes the time-out marker
//    "---BRIMVEL:<token>:TIMEOUT---" after what the commands printed so far;
//  - at once when no one reads its output any more (the program that started it ended, or
//    cut the output): a command's results could no longer be told anyway;
//  - at once when it is told to end itself (SIGTERM, SIGINT or SIGQUIT): then it ends too.
// Ending means SIGTERM, SIGKILL two seconds later, and it returns when none is left: when
// this process has no child at all, ended or not (a descendant left always has a live
// parent up to one of them), and the batch's group holds no process. Before it starts
// anything, the program moves itself into a cgroup v2 group only root can write, and the
// script is started into a group below that one (see ProcessGroup.h), so that no program
// of a user's can freeze, kill or move the program, the script or anything it starts; the
// SIGKILL then reaches the whole group at once. Where the machine gives no such group, it
// makes none and the walk below does the stop alone. A descendant is signalled one by one
// through a pidfd, and only once its parent is known to be this process or another
// descendant still alive, so a process id used again by another program is never
// signalled. A process that SIGKILL does not end within five seconds waits in the kernel on
// something that may never answer (a user's file system): the stop gives up on it, and the
// program writes "brimvel-unended: " and a sentence naming each such process to its error
// output before it returns.
//
// The script's output and error output are passed on to this program's own; a reader that
// went away never raises SIGPIPE here, nor does a closed terminal's SIGHUP. Exit status:
// the script's (128 + the signal when it was killed), 1 when the batch was stopped because
// no one read its output, 128 + the signal that told it to end, 2 for a bad command line.
int runBatch(const Options& options);
