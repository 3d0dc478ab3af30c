#pragma once

#include <QString>
#include <QTemporaryDir>

// A small file system of its own for a test that needs a full disk: a tmpfs of the given
// size mounted on a fresh temporary folder, unmounted when the SmallDisk goes, however the
// test ended (a failed assertion included). Mounting needs root; elsewhere mounted() is
// false and why() says why, and the test skips:
//
//   SmallDisk disk;
//   if (!disk.mounted())
//       GTEST_SKIP() << disk.why();
class SmallDisk {
public:
    // A tmpfs, or an ext4 file system in an image of its own (blocks of 1 KiB, none kept
    // for root): full, it takes no new folder, as each wants a block, yet may still take a
    // new name in a folder whose block has room.
    enum class Kind { tmpfs, ext4 };
    explicit SmallDisk(qint64 bytes = 256 * 1024, Kind kind = Kind::tmpfs);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }
    // The mounted folder.
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Fills what is left with one file (".filler"); true when not one more byte can then
    // be written.
    bool fill();
    // Fills what is left but `bytes` (whole pages of the file system): false unless exactly
    // that much is then free.
    bool fillLeaving(qint64 bytes);
    // Removes that file again.
    void free();
    // The bytes still free.
    qint64 available() const;

private:
    void mountExt4(qint64 bytes);

    QTemporaryDir m_dir;
    QTemporaryDir m_image;  // where the ext4 disk's image lies, outside it
    bool m_mounted = false;
    QString m_why;
};
