#pragma once

#include "Options.h"

// brimvel-admin check-launch-item --plist PATH
//
// Tells whether launchd, handed the property list at PATH, would run as root only what is
// root's alone: the list itself, read now (whatever the caller read before the password
// prompt), and all it runs and reads (WhatRuns.h), each read whole. Root's line runs it right
// before launchctl turns a system item on, and launchctl only when it said so.
//
// The list is reached from "/" one folder at a time, relative to the one above and without
// following a link, and nothing is asked of a file system a user mounted (FolderWalk.h): it and
// every folder from "/" down must be root's alone by the helper's one rule (onlyRootChanges()),
// a regular file of at most 16 MiB, in the XML or the binary form, a dictionary. Each of its keys
// must be one the check reads, of the kind launchd reads: those that say what launchd runs and
// with what ("Program", "ProgramArguments", "WorkingDirectory", "RootDirectory",
// "EnvironmentVariables"), the files and folders launchd reads, writes or watches for it
// ("StandardInPath", "StandardOutPath", "StandardErrorPath", "WatchPaths", "QueueDirectories",
// the sockets' "SockPathName"; absolute paths), and those that only name, schedule, limit or
// describe the job ("Label", "RunAtLoad", "KeepAlive", "StartInterval", "UserName",
// "MachServices", ...). "EnableGlobbing" must be off. Every text must be UTF-8 without a NUL.
//
// It prints one word and exits with its status:
//   brimvel-roots-alone          0  the list and all it runs are root's alone
//   brimvel-failed ...           1  the system refused a step (its text follows)
//   (usage)                      2  a bad command line
//   brimvel-unreadable plist     3  the list is gone, not a regular file or not a property list
//                                   launchd would run, so what it runs cannot be told
//   brimvel-not-roots plist     12  the list, or a folder from "/" down to it, is not root's
//                                   alone, is a link or lies on a file system a user mounted
//   brimvel-not-roots ROLE HEX  12  what it runs or reads (ROLE program, script, library, file or
//                                   folder) is not root's alone: the path as the list names it,
//                                   made absolute, in hexadecimal digits (two a byte)
//   brimvel-unchecked KIND HEX... 13  a part of what it runs or reads was not read whole: its
//                                   kind (key, variable, shell, option, program, loader,
//                                   format, input, script, mounts, size: see Unchecked) and its
//                                   words, each in hexadecimal digits
int checkLaunchItem(const Options& options);
