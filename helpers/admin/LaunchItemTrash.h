#pragma once

#include "Options.h"

// brimvel-admin trash-launch-item --uid N --home DIR --trash DIR
//     --plist PATH --plist-stat STAT --plist-digest SHA256 --plist-name NAME
//     [--program PATH --program-stat STAT --program-name NAME] [--pause-at before-move]...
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
// and a property list that is a regular file has the SHA-256 `--plist-digest`.
// The Trash's "files" folder (`--trash`, below `--home`) is reached the same way, and
// the home folder and every folder from it down to "files" must belong to user `--uid`.
//
// Each item is then renamed from its open folder into the open "files" folder under its
// name there (`--plist-name`, `--program-name`: chosen, and its info file made, by the
// application), never over anything; what arrived must be the item, or it goes back. On
// another file system the item is copied into a new file of that name (made exclusively,
// never through a link) with the item's owner, group, mode and times, the copy is checked
// against the item, and only then is the item removed. A file that could make whoever
// runs it someone else (set-user-ID or set-group-ID bits, file capabilities) loses that
// power on its way into the Trash.
//
// Before anything is moved, every item and the Trash are checked; anything that is not as
// it should be is refused with one word, and nothing is moved. After each move it prints
// "brimvel-moved plist" or "brimvel-moved program"; then one word, and it exits with its
// status:
//   brimvel-trashed              0  every item is in the Trash
//   brimvel-failed ...           1  the system refused a step (its text follows)
//   (usage)                      2  a bad command line
//   brimvel-changed ROLE         3  the item is not what was checked, or is gone
//   brimvel-link ROLE            4  a symbolic link on the way to the item (ROLE plist or
//                                   program) or to the Trash (ROLE trash)
//   brimvel-not-a-folder ROLE    7  a file of another kind where a folder on the way was
//   brimvel-trash-not-yours      8  a folder from the home to the Trash's "files" folder
//                                   belongs to someone else
//   brimvel-trash-taken ROLE     9  something took the item's name in the Trash
//   brimvel-no-trash            10  the Trash's "files" folder is missing
//   brimvel-user-mount ROLE     11  a file system a user mounted (FUSE, or one util-linux
//                                   records as a user's) on the way to the item or the
//                                   Trash, or on the item itself: refused before anything
//                                   is asked of it (see FolderWalk.h)
//
// `--pause-at before-move` stops right before each move, after the last check, writes
// "paused before-move" to standard error and goes on once a line comes on standard
// input: a test's hold on the exact moment of a race.
int trashLaunchItem(const Options& options);
