#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// Helpers that build fixture trees with the file kinds Qt has no call for (pipes, hard
// links) and take away the superuser's file-access override for a while, so that a
// test run as root still meets an unreadable folder.
namespace FixtureFiles {

// Writes the bytes to the path, making its folder; false on failure.
bool write(const QString& path, const QByteArray& bytes);
bool write(const QString& path, qint64 size);  // that many 'x'
// Writes the bytes to a file named by the file system's own bytes (a name that is not
// UTF-8 stays as given); its folder must exist.
bool writeBytes(const QByteArray& path, const QByteArray& bytes);
// The names in a folder given by the file system's own bytes, as bytes, sorted ("." and
// ".." left out): a name that is not UTF-8 is seen as itself.
QList<QByteArray> namesIn(const QByteArray& folder);
// The bytes of a file named by the file system's own bytes; "<missing>" as read() below.
QByteArray readBytes(const QByteArray& path);
// The file's bytes; "<missing>" when it cannot be opened, so a missing file never passes
// for an expected content (an empty one included).
QByteArray read(const QString& path);
bool makeFifo(const QString& path);
// A socket's node at the path (mknod: nothing listens there; an open of it fails with ENXIO).
bool makeSocket(const QString& path);
bool makeHardLink(const QString& existing, const QString& newPath);
bool setMode(const QString& path, unsigned mode);
// Allocated bytes of the item itself (st_blocks × 512), not following a link.
quint64 allocatedBytes(const QString& path);
// Writes the bytes as a sparse file: every aligned 4 KiB block of zeros is left a hole,
// so the file holds the same content in less room. Its folder must exist.
bool writeSparse(const QString& path, const QByteArray& bytes);
// Reserves that many more bytes on disk past the file's end without changing its length
// (the room a copy made with preallocation takes).
bool reserveBeyondEnd(const QString& path, qint64 bytes);

// Removes the item at the path (a folder with everything in it) and has `make` create a
// new one under the same name until the new one gets the old one's inode number, as a
// file system that hands freed numbers out again does (ext4 does, at once). New items
// that got another number are set aside beside it ("<name>.aside-N") and stay there.
// False when no try got the number (tmpfs never reuses one): the caller skips.
bool recreateWithSameInode(const QString& path, const std::function<bool(const QString&)>& make);

// While alive, the calling thread is checked against file permissions like any user
// (root loses CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH for this thread only). With
// `ownerRights` false it also loses what only an item's owner may do to it (CAP_FOWNER:
// set its dates, open it without moving its access date).
class NoAccessOverride {
public:
    explicit NoAccessOverride(bool ownerRights = true);
    ~NoAccessOverride();
    NoAccessOverride(const NoAccessOverride&) = delete;
    NoAccessOverride& operator=(const NoAccessOverride&) = delete;

private:
    bool m_dropped = false;
    quint32 m_effective[2] = {0, 0};
};

// Marks the folder so that no listing by any program moves its access date ("chattr +A"),
// for a fixture whose dates are what a test reads: the fixtures live in /tmp, which other
// programs may list at any moment (a running Brimvel's watch for threats among them).
// False where the flag cannot be set (no right to it, a file system without it).
bool keepAccessDate(const QString& folder);

// While alive, nothing can be added to the folder, removed from it or renamed in it, by any
// thread of any program, root's included (the folder is marked immutable, "chattr +i");
// what is in it can still be written. made() is false where the flag cannot be set (no
// right to it, a file system without it): the test skips.
class FrozenFolder {
public:
    explicit FrozenFolder(const QString& folder);
    ~FrozenFolder();
    FrozenFolder(const FrozenFolder&) = delete;
    FrozenFolder& operator=(const FrozenFolder&) = delete;

    bool made() const { return m_made; }

private:
    QByteArray m_folder;
    bool m_made = false;
};

} // namespace FixtureFiles
