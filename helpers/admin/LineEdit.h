#pragma once

#include "Options.h"

// brimvel-admin disable-line --root DIR --file RELATIVE --digest SHA256 --line N
//                            --hash SHA256 --stamp YYYY-MM-DD [--pause-at POINT]...
//
// Turns line N of the file RELATIVE under DIR (a system-wide shell start-up file, which
// only an administrator may change) into the comment ": # disabled by Brimvel <stamp>: "
// followed by the line, keeping its carriage return; every other byte stays as it was.
// Everything it works from is on its command line: it reads nothing a user can change.
//
// Each folder from "/" down to DIR and on to the file is opened relative to the one above
// without following a link, and so is the file: a link anywhere on the way is refused. Run as
// root, it changes only a file of root's that no one else may write, whose every folder from
// "/" down is root's and writable by no one else (FolderWalk.h, onlyRootChanges()): whatever
// DIR the caller names, root changes nothing a user may change. What it reads must have the
// SHA-256 `--digest` (the bytes the caller read, checked and backed up) and line N the
// SHA-256 `--hash`. The new file is made in the same folder (without a name until it is
// written, where the file system allows) and given exactly the file's owner, group, mode
// and extended attributes (its access control list among them, or none when it has none),
// whatever the folder gives a new file, before it takes the file's place in one atomic
// exchange. Right before the exchange the file must still be what was read (the same
// inode, size, modification and change times and bytes) and still be reached the same way
// from DIR; right after it, the old file must not have changed nor have been given another
// name (which would keep its lines beside the new file): otherwise the exchange is undone,
// with lines written to either file kept, and the edit starts over from the file as it is
// then, a few times at most (a file another program put in the new one's place meanwhile
// stays where it is). It starts over only when the file holds what was read with nothing
// but lines added at its end; otherwise it refuses. One edit at a time runs
// in a folder, under a lock waited for up to two seconds: run as root, a byte of the file
// "brimvel-admin.edits" beside the helper (root's, 0600, laid down with the helper by the
// build and the install), which no one but root may open and which needs nothing new on any
// file system, the first edit after the system starts included, so that no program of a
// user's can hold the edit off; run as anyone else, or from a folder others than root may
// change, a lock on the folder itself. Nothing on a file system a user mounted or may have
// mounted is asked anything (see FolderWalk.h).
//
// Nothing of its own is left next to the file when it ends. SIGTERM, SIGINT, SIGHUP and
// SIGQUIT are held until it is done or undone; one that comes makes it go on without
// waiting at a pause and start no other try, so that it is over well within the two
// seconds the batch's stop gives before SIGKILL. A kill can still cut it short: while the
// edit runs, the new file carries the mark "trusted.brimvel.edit" (an attribute only root
// may set or read), which names the file and the old file's device, inode and digest. The
// next edit in the same folder removes what such killed edits left, and only what is
// provably theirs: a marked new file beside its file, and the old file set aside by the
// exchange while it still holds the bytes the mark names; then the mark goes. Where no mark can be
// set (a file system without such attributes, a run without root), a kill may leave a
// ".NAME.brimvel-<hex>" file that stays.
//
// It prints one word and exits with its status:
//   brimvel-disabled     0  the line is a comment now
//   brimvel-failed ...   1  the system refused a step (its text follows)
//   (usage)              2  a bad command line
//   brimvel-changed      3  the file or the line is no longer what was read
//   brimvel-link         4  a symbolic link on the way, or the file is one
//   brimvel-hard-links   5  the file has other hard links, which a new file would leave behind
//   brimvel-kept-changing 6 the file changed at each of the tries
//   brimvel-not-a-folder 7  a file of another kind (a plain file, a pipe) where a folder on
//                           the way was
//   brimvel-user-mount   8  a file system a user mounted or may have mounted (FUSE, one
//                           /etc/fstab lets users mount, or one util-linux records as a
//                           user's) on the way to the file, or on the file
//   brimvel-not-roots    9  run as root: the file, or a folder from "/" down to it, is not
//                           root's, or others than root may write it
//
// `--pause-at` (before-check, before-rename, after-rename) stops at that point of the edit,
// writes "paused <point>" to standard error and goes on once a line comes on standard
// input: a test's hold on the exact moment of a race.
int disableLine(const Options& options);
