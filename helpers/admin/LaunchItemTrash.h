#pragma once

#include "Options.h"

// brimvel-admin trash-launch-item --uid N --home DIR --trash DIR
//     --plist PATH --plist-stat STAT --plist-digest SHA256 --plist-name NAME
//     [--program PATH --program-stat STAT --program-name NAME] [--pause-at POINT]...
//     [--copies named]
//
// Moves a launch item of the system or of all users (its property list, and its program
// when given) into the user's own Trash. Everything it works from is on its command line;
// the Trash's info files are the user's own to write, before and after, and are never
// touched here.
//
// Each item is reached from "/" one folder at a time, relative to the one above and
// without following a link, and must still be what the application checked before it
// asked for the password: the entry itself (a link is moved as the link) has the device,
// inode, size and modification time of STAT ("device:inode:size:nanoseconds since 1970"),
// and a property list that is a regular file has the SHA-256 `--plist-digest`. An item
// with more than one hard link is refused: another name shares its file.
// Run as root, it moves only an item of root's that no one else may write (a link of root's
// counts), whose every folder from "/" down is root's and writable by no one else
// (FolderWalk.h, onlyRootChanges()): whatever the caller names, root changes nothing a user may
// change; what is not root's alone is the user's to move.
// The Trash's "files" folder (`--trash`, below `--home`) is reached the same way, and
// the home folder and every folder from it down to "files" must belong to user `--uid`
// and lie on the home folder's own file system.
//
// Each item is then renamed from its open folder into the open "files" folder under its
// name there (`--plist-name`, `--program-name`: chosen, and its info file made, by the
// application), never over anything; what arrived must be the item, or it goes back. On
// another file system, and for a file that could make whoever runs it someone else
// (set-user-ID or set-group-ID bits, file capabilities), the item is copied instead: into a
// new file without a name in "files" (where the file system makes none, under a name of its
// own marked "trusted.brimvel.copy"), with the item's owner, group, mode, extended
// attributes and times but never its set-ID bits or capabilities; the copy is checked
// against the item, gets the item's name there only then, and only then is the item
// removed. The item itself is never changed. Whatever ends the step (a SIGKILL included),
// each item is in its place as it was or under its name in the Trash (a kill right after a
// copy got its name leaves both); a copy is never under the name in part. The next step
// into the same Trash removes marked copies that killed steps left under their own names.
//
// Before anything is moved, every item and the Trash are checked; anything that is not as
// it should be is refused with one word, and nothing is moved. After each move it prints
// "brimvel-moved plist" or "brimvel-moved program"; then one word, and it exits with its
// status:
//   brimvel-trashed              0  every item is in the Trash
//   brimvel-failed ...           1  the system refused a step, or a stop signal came during
//                                   a copy (its text follows)
//   (usage)                      2  a bad command line
//   brimvel-changed ROLE         3  the item is not what was checked, or is gone
//   brimvel-link ROLE            4  a symbolic link on the way to the item (ROLE plist or
//                                   program) or to the Trash (ROLE trash)
//   brimvel-hard-links ROLE      5  the item has other hard links
//   brimvel-not-a-folder ROLE    7  a file of another kind where a folder on the way was
//   brimvel-trash-not-yours      8  a folder from the home to the Trash's "files" folder
//                                   belongs to someone else
//   brimvel-trash-taken ROLE     9  something took the item's name in the Trash
//   brimvel-no-trash            10  the Trash's "files" folder is missing
//   brimvel-user-mount ROLE     11  a file system a user mounted or may have mounted (FUSE,
//                                   one /etc/fstab lets users mount, one util-linux records
//                                   as a user's, or any mount between the home folder and
//                                   the Trash) on the way to the item or the Trash, or on the
//                                   item itself: refused before anything is asked of it
//                                   (see FolderWalk.h)
//   brimvel-not-roots ROLE      12  run as root: the item, or a folder from "/" down to it, is
//                                   not root's, or others than root may write it
//
// SIGTERM, SIGINT, SIGHUP and SIGQUIT are held: a move is done or undone, and a copy under
// way is given up, with nothing of it left.
//
// `--pause-at POINT` stops at that point, writes "paused POINT" to standard error and goes
// on once a line comes on standard input (or a stop signal): a test's hold on the exact
// moment of a race or a kill. The points: before-move (after the last check, before an
// item is renamed or copied), after-move (renamed, not yet told), mid-copy (after a copy's
// first piece), before-link (a copy whole and checked, not yet named), after-link (a copy
// named, the item not yet removed). `--copies named` makes each copy under a name of its
// own from the start, as on a file system that makes no unnamed files: a test's way onto
// that path.
int trashLaunchItem(const Options& options);
