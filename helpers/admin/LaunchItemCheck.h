#pragma once

#include "Options.h"

// brimvel-admin check-launch-item --plist PATH
//
// Tells whether launchd, handed the property list at PATH, would run as root only what is
// root's alone: the list itself, read now (whatever the caller read before the password
// prompt), and what it runs (WhatRuns.h). Root's line runs it right before launchctl turns a
// system item on, and launchctl only when it said so.
//
// The list is reached from "/" one folder at a time, relative to the one above and without
// following a link, and nothing is asked of a file system a user mounted (FolderWalk.h): it and
// every folder from "/" down must be root's alone by the helper's one rule (onlyRootChanges()),
// a regular file of at most 16 MiB, in the XML or the binary form, whose "Program" is a text,
// "ProgramArguments" a list of texts, "WorkingDirectory" and "RootDirectory" texts and
// "EnvironmentVariables" texts by name, wherever they are given, none holding a NUL.
//
// It prints one word and exits with its status:
//   brimvel-roots-alone          0  the list and all it runs are root's alone
//   brimvel-failed ...           1  the system refused a step (its text follows)
//   (usage)                      2  a bad command line
//   brimvel-unreadable plist     3  the list is gone, not a regular file or not a property list
//                                   launchd would run, so what it runs cannot be told
//   brimvel-not-roots plist     12  the list, or a folder from "/" down to it, is not root's
//                                   alone, is a link or lies on a file system a user mounted
//   brimvel-not-roots ROLE HEX  12  what it runs (ROLE program, script or library) is not root's
//                                   alone: the path as the list names it, made absolute, in
//                                   hexadecimal digits (two a byte)
int checkLaunchItem(const Options& options);
