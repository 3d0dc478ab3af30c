#pragma once

#include <optional>
#include <string>
#include <vector>

// The mounts this process sees, and which of them a user made.

// The bytes of the file `name` in the open folder (AT_FDCWD: a path), read to its end;
// nothing when it cannot be opened or read.
std::optional<std::string> readText(int folder, const char* name);

// One line of /proc/self/mountinfo.
struct Mount {
    unsigned long long id = 0;
    std::string root;        // the folder of the file system that is mounted
    std::string mountPoint;  // where, as this process sees it
    std::string type;        // "ext4", "fuse.sshfs", ...
    std::string source;
    std::string superOptions;
};

// The lines of a mount table in the form of /proc/self/mountinfo, their paths unescaped;
// a line that is not one is passed over.
std::vector<Mount> parseMountTable(const std::string& text);

// Whether the mount was made by a user, or answers as a user's program does: every FUSE
// file system (its every answer comes from a program, whoever mounted it), and every mount
// that util-linux's table of mounts made by its tools (`utab`, the text of
// /run/mount/utab) records with the name of the user who asked for it ("user=NAME", which
// mount(8) gives a mount that /etc/fstab lets users make).
bool madeByAUser(const Mount& mount, const std::string& utab);

// Whether the file system the open descriptor lies on is one a user made, or cannot be
// told: its mount is found by the id the kernel gives in /proc/self/fdinfo, which asks
// nothing of the file system itself. A mount no longer in the table (taken off meanwhile)
// counts as a user's.
bool onAUsersMount(int fd);
