#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// The mounts this process sees, and which of them a user may have made.

// The bytes of the file `name` in the open folder (AT_FDCWD: a path), read to its end;
// nothing when it cannot be opened or read. A final link is not followed.
std::optional<std::string> readText(int folder, const char* name);
// The bytes of the open file from where it stands to its end; the descriptor is closed.
// Nothing when a read fails.
std::optional<std::string> readWhole(int fd);

// One line of /proc/self/mountinfo.
struct Mount {
    unsigned long long id = 0;
    dev_t device = 0;        // the device number its files carry (major:minor)
    std::string root;        // the folder of the file system that is mounted
    std::string mountPoint;  // where, as this process sees it
    std::string type;        // "ext4", "fuse.sshfs", ...
    std::string source;
    std::string superOptions;
};

// The lines of a mount table in the form of /proc/self/mountinfo, their paths unescaped;
// a line that is not one is passed over.
std::vector<Mount> parseMountTable(const std::string& text);

// One line of /etc/fstab.
struct FstabEntry {
    std::string source;      // "/dev/sdb1", "UUID=...", "LABEL=...", "tmpfs", "host:/srv", ...
    std::string mountPoint;
    std::string type;        // "ext4", "auto", "ext3,ext4", ...
    std::vector<std::string> options;
};

// The entries of a file in the form of /etc/fstab, their fields unescaped; comments, blank
// lines and lines without a type are passed over.
std::vector<FstabEntry> parseFstab(const std::string& text);

// Whether the entry lets users mount it: "user", "users", "owner" or "group" among its
// options (mount(8) then mounts it for a user who asks, and for "users" records nothing of
// who did).
bool letsUsersMount(const FstabEntry& entry);

// What a path of fstab's first field is on this machine: a block device with its number, a
// regular file (an image a loop device serves), something else, or nothing (missing).
struct DeviceFile {
    enum Kind { block, regular, other } kind = other;
    dev_t device = 0;  // a block device's number
};
using DeviceLookup = std::function<std::optional<DeviceFile>(const std::string& path)>;
// The lookup of this machine (stat, following links, as /dev/disk/by-uuid's are).
std::optional<DeviceFile> systemDeviceFile(const std::string& path);

// Whether the mount is one the entry describes, told by the mount itself, never by where it
// stands (a user may rename the folder above a mount point): its type among the entry's
// ("auto" takes any, "nfs" takes "nfs4" too), and its source: for a device given by path
// or by UUID=, LABEL=, PARTUUID= or PARTLABEL= (looked up under /dev/disk), the mount's
// device number; for an image file or the "loop" option, any mount a loop device serves
// (the image may have been renamed); for a "bind" entry, any mount of a folder inside a
// file system (its root not "/"); for anything else (tmpfs, a network share) the mount's
// source as written.
bool describes(const FstabEntry& entry, const Mount& mount, const DeviceLookup& deviceFile);

// Whether the mount was made by a user, may have been, or answers as a user's program
// does: every FUSE file system (its every answer comes from a program, whoever mounted it);
// every mount an entry of `fstab` (the text of /etc/fstab) that lets users mount it
// describes, whatever util-linux recorded; and every mount that util-linux's table of
// mounts made by its tools (`utab`, the text of /run/mount/utab) records with the name of
// the user who asked for it ("user=NAME").
bool madeByAUser(const Mount& mount, const std::string& utab, const std::string& fstab = {},
                 const DeviceLookup& deviceFile = systemDeviceFile);

// Whether the file system the open descriptor lies on is one a user may have made, or
// cannot be told: its mount is found by the id the kernel gives in /proc/self/fdinfo, which
// asks nothing of the file system itself, and judged by madeByAUser() with this machine's
// /run/mount/utab and /etc/fstab. A mount no longer in the table (taken off meanwhile)
// counts as a user's.
bool onAUsersMount(int fd);
