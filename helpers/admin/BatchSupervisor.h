#pragma once

#include "Options.h"

// brimvel-admin batch --seconds N --token HEX --script TEXT
//
// Before it runs anything it moves itself into a cgroup v2 group only root can write (see
// below), then writes "---BRIMVEL:<token>:READY---" on a line of its own and waits for the
// word to run: "go" and a line feed on its standard input. The program that started it
// writes that word only while it still waits for the batch, and closes the input once it
// stops waiting; a batch that gets no word within a minute (its input ended, or held open
// by a program that does not answer) runs nothing. So a helper held back before it could
// say that it is ready (frozen in the group of the user who started it, starved of the
// processor) never runs its batch once the program that asked for it gave up on it. The
// script reads the rest of the input.
//
// Runs the script with /bin/bash as a child of its own and stays in charge of everything
// the script starts. It is the batch's child subreaper, so a command's children that leave
// their process group or session, and what a daemon leaves behind when its parent exits,
// become its own children instead of init's; it ends them all:
//  - when the script ends, whatever the script left running;
//  - at the time limit (N seconds from the word to run): it first writes the time-out marker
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
// SIGKILL then reaches the whole group at once. Where the machine has no cgroup v2
// hierarchy, or the program does not run as root, it makes none where none can be had and
// the walk below does the stop alone; run as root where the machine has one but gives no
// group only root can write, it runs nothing. A descendant is signalled one by one
// through a pidfd, and only once its parent is known to be this process or another
// descendant still alive, so a process id used again by another program is never
// signalled. A process that SIGKILL does not end within five seconds waits in the kernel on
// something that may never answer (a user's file system): the stop gives up on it, and the
// program writes "brimvel-unended: " and a sentence naming each such process to its error
// output before it returns.
//
// The script's output and error output are passed on to this program's own; a reader that
// went away never raises SIGPIPE here, nor does a closed terminal's SIGHUP. A batch that
// runs nothing says why on its error output, after "brimvel-refused: ", before any of the
// script's output. Exit status: the script's (128 + the signal when it was killed), 1 when
// the batch was stopped because no one read its output, 128 + the signal that told it to
// end, 125 when it ran nothing (no group of root's, no word to run), 127 when the script
// could not be started, 2 for a bad command line.
int runBatch(const Options& options);
