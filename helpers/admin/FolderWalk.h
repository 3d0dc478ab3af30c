#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

// The walk every step of the helper takes to what it changes: each folder opened relative
// to the one above it, never through a symbolic link, never into a file system a user
// mounted or may have mounted (see MountTable.h), and held open while the step works.
//
// A file system a user mounted answers root's requests through a program of the user's,
// or not at all: a request it never answers holds the caller in an uninterruptible wait
// that not even SIGKILL ends. The walk therefore asks nothing of a mounted file system
// before it knows who made the mount: a step into a folder or entry is made without
// crossing a mount (openat2's RESOLVE_NO_XDEV), and only where one stands there is the
// mount looked up, from the kernel's own tables, by a handle that asked nothing of it.

// fstat of an open descriptor; nothing when it fails.
std::optional<struct stat> statOf(int fd);
// Opens the entry `name` of the open folder with openat's `flags`, as openat does, but
// never into a file system a user mounted on it: then -1 with errno EXDEV, nothing asked
// of that file system. Where a mount another made stands on the entry, a folder is opened
// in the mounted file system, and any other entry is refused with EBUSY.
int openEntry(int folder, const std::string& name, int flags);
// The entry `name` of the open folder itself (a final link is not followed); through
// openEntry(), so nothing when a user's file system is mounted on it (errno EXDEV).
std::optional<struct stat> statAt(int folder, const std::string& name);

// Writes all the bytes at the file's position, going on after a short write.
bool writeAll(int fd, const char* data, size_t size);
inline bool writeAll(int fd, const std::string& bytes)
{
    return writeAll(fd, bytes.data(), bytes.size());
}

// Reads the file open at `fd` from its start to its end, handing each piece read to
// `take`; false when a read fails or `take` says to stop.
bool readPieces(int fd, const std::function<bool(const char* data, size_t size)>& take);
// The whole file open at `fd`, from its start to its end; nothing when a read fails or it
// holds more than `maxBytes`.
std::optional<std::string> readWhole(int fd, size_t maxBytes);

// The pieces of the text between the separators (n separators give n + 1 pieces).
std::vector<std::string> split(const std::string& text, char separator);
// A name a walk may take: not empty, ".", ".." and without a slash.
bool isPlainName(const std::string& name);
// An absolute path split into its names, each plain; nothing when it is not one ("/" alone
// gives no names).
std::optional<std::vector<std::string>> absoluteNames(const std::string& path);

// How far no one but root may reach into an entry, for it to count as root's alone.
enum class Reach {
    // The entry as it stands: a folder with the sticky bit counts, where no one but an
    // entry's owner may rename or remove what it holds, so root's entries there stay root's.
    asItStands,
    // Also every name that may yet be made in it: a folder others may write does not count,
    // sticky or not (anyone may put a new name there).
    newNames,
};

// The one rule by which every step of the helper tells whether no one but root may change an
// entry, whose status is `info`: root owns it, and no group and no one else may write it (where
// an access control list lets others write, its mask shows in the group's bits), unless, as
// it stands, it is a folder with the sticky bit. A symbolic link of root's counts: its target
// cannot be changed, and it is renamed or removed only by its folder's rights.
bool onlyRootChanges(const struct stat& info, Reach reach = Reach::asItStands);

// Whether the helper runs as root, where each of its steps changes only what onlyRootChanges()
// holds of, from "/" down: whatever the application asks, root changes nothing a user may
// change. Run as anyone else, a step has no more rights than its user, and holds to nothing more.
bool runsAsRoot();

// Why a step of a walk, or the opening of its last entry, did not get through.
enum class Blocked {
    none,
    link,        // a symbolic link stands where a folder or the entry was to be
    notAFolder,  // a file of another kind (a plain file, a pipe, ...) stands where a folder was to be
    missing,     // nothing stands there
    userMount,   // a file system a user mounted stands there (nothing was asked of it)
    other,       // the system refused the step for another reason (see `error`)
};

struct WalkFailure {
    Blocked blocked = Blocked::none;
    int error = 0;  // the errno value of the failed call
};

// What an openEntry() in `folder` of `name` that failed with `error` ran into. ELOOP and
// ENOTDIR say only that the entry was not what the flags asked for: the entry itself is
// looked at to tell a link from a file of another kind.
WalkFailure blockedBy(int folder, const std::string& name, int error);

// The folders from a root down, each opened relative to the one above it without
// following a link, and held open.
class FolderChain {
public:
    FolderChain() = default;
    FolderChain(const FolderChain&) = delete;
    FolderChain& operator=(const FolderChain&) = delete;
    ~FolderChain();

    // Opens `root` (a link there is not followed either, but the path up to it is) and
    // each of `folders` below it, none on a file system a user mounted (the root's own
    // included). With `sealedBelow`, the folders deeper than that depth are never reached
    // across a mount, whoever made it: such a step is refused as one onto a user's file
    // system, before anything is asked of it. `blocked` none when every folder is open.
    WalkFailure open(const std::string& root, const std::vector<std::string>& folders,
                     std::optional<size_t> sealedBelow = std::nullopt);

    // The last folder opened.
    int parent() const { return m_fds.back(); }
    // The folder at `depth`: 0 is the root, 1 the first name below it, and so on.
    int folderAt(size_t depth) const { return m_fds[depth]; }
    size_t size() const { return m_fds.size(); }

    // Whether the same walk from the root, made again now, reaches the same folders.
    bool stillLeads(const std::string& root, const std::vector<std::string>& folders) const;

    // Whether no one but root may change each folder of the walk, as onlyRootChanges() tells.
    bool onlyRootChangesAll() const;

private:
    std::vector<int> m_fds;
};
