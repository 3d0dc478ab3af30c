#pragma once

#include "platform/Fallible.h"
#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QString>

// Writes a file's whole content in one step, or leaves the file as it was. Every file the
// program keeps for itself and rewrites (the settings, the histories and stores, the login
// entry) is written through it.
//
// The bytes go to a new file beside the target (".<name>.save-<random>", created
// exclusively and locked until it is renamed or removed): every write is checked, then the size the file holds on the disk is
// compared with the bytes, the file is synced to the disk and closed (each checked), and
// only then is it renamed over the target; the folder is synced after the rename. Any
// failure removes the new file and leaves the target untouched, and the failure carries
// the system's words for it ("No space left on device"), so nothing is ever committed
// empty or cut short. A link at the target is followed to the file it names (as far as
// 40 links), so a file kept elsewhere through a link is written there. A new file gets
// mode 0666 less the umask; a file written anew keeps its mode. Before it writes, a save
// removes the new files that saves of the same target killed before their rename left
// (see removeLeftovers), so none piles up.
namespace FileSave {

// A new file beside another, created exclusively and locked (flock) from its creation
// until it is renamed into place or removed: a later writer tells one that a killed
// writer left (its lock free) from one being written now. Where the file system has no
// locks (ENOLCK) the file is made without one, and removeLeftovers() leaves such files.
class SideFile {
public:
    // Creates the file exclusively with the mode (less the umask) and locks it. EEXIST
    // when the name is taken.
    static Fallible<SideFile> create(const QByteArray& path, unsigned mode);

    SideFile() = default;
    SideFile(SideFile&& other) noexcept;
    SideFile& operator=(SideFile&& other) noexcept;
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;
    // Removes the file unless it was kept.
    ~SideFile();

    // Open for writing until closeWriting().
    int fd() const { return m_fd; }
    const QByteArray& path() const { return m_path; }
    bool isEmpty() const { return m_path.isEmpty(); }
    // Closes the descriptor written through, checked (a write-back error can show only
    // then); the lock stays until keep() or remove().
    Fallible<> closeWriting();
    // The file went where it belongs (renamed): it is no longer removed, the lock goes.
    void keep();
    // Removes the file; the lock goes.
    void remove();

private:
    void release();

    int m_fd = -1;
    int m_lock = -1;
    QByteArray m_path;
};

// Removes from `folder` what killed writers left: the entries whose name begins with
// `prefix` and whose rest `isOurs` accepts, each only while it is a regular file of this
// user with one link and no writer holds its lock. Returns how many went.
int removeLeftovers(const QByteArray& folder, const QByteArray& prefix, bool (*isOurs)(const QByteArray& rest));

// Creates the folder and the folders above it that are missing (mode 0777 less the
// umask); a failure carries the system's reason, "Not a directory" for a file in the way.
Fallible<> makeFolders(const QString& folder);

// New content written and synced beside its target, not yet in its place. commit() puts
// it there; dropped uncommitted, the new file is removed and the target stays as it was.
class Staged {
public:
    Staged() = default;
    Staged(Staged&& other) noexcept = default;
    Staged& operator=(Staged&& other) noexcept = default;
    Staged(const Staged&) = delete;
    Staged& operator=(const Staged&) = delete;

    // Renames the new file over the target; then syncs the target's folder unless
    // `syncFolder` is false (the caller syncs it once after several commits in one folder,
    // with FileSave::syncFolder). A failed rename removes the new file.
    Fallible<> commit(bool syncFolder = true);
    // The file the content is for (the target of a link at the path given).
    QString target() const;

private:
    friend Fallible<Staged> stage(const QString& path, const QByteArray& bytes);
    Staged(QByteArray target, SideFile staged) : m_target(std::move(target)), m_staged(std::move(staged)) {}

    QByteArray m_target;
    SideFile m_staged;  // empty once committed or discarded
};

// Creates the file at `path` (its own bytes, PathBytes) only while the name is free (EEXIST
// when it is taken), with the mode less the umask, writes the bytes and closes it, each
// checked; a failure removes it again. Not synced, and not in one step: for new files of
// the program's own (a copy, a reservation), never for a file it keeps. Gives the identity
// of the file made.
Fallible<FileIdentity> writeNew(const QString& path, const QByteArray& bytes, unsigned mode);

// Writes the bytes to a new file beside `path` and syncs it, as described above.
Fallible<Staged> stage(const QString& path, const QByteArray& bytes);

// stage() and commit() in one.
Fallible<> write(const QString& path, const QByteArray& bytes);

// Syncs the folder that holds `path` (what was renamed into it reaches the disk). A
// folder that cannot be synced loses nothing already renamed; failures are ignored.
void syncFolder(const QString& path);

// The steps it is made of, for the other writers of the platform layer.

// Writes all the bytes to the open file, at its position, or from `at` on when it is not
// negative; an interrupted write is carried on. False on a failure, errno set.
bool writeAll(int fd, const QByteArray& bytes, qint64 at = -1);

// Renames `from` (relative to the folder open at `fromFolder`, or a path with AT_FDCWD)
// to the path `to` unless something is there: RENAME_NOREPLACE, or where the file system
// cannot refuse to replace, after checking the name is free. 0 or the errno value.
int renameNoReplace(int fromFolder, const QByteArray& from, const QByteArray& to);

} // namespace FileSave
