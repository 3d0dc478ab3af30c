#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A read-only file that is known to be a regular file. Scanners open every file they
// read through it, so that a pipe, device, socket, folder or symbolic link planted in a
// scanned folder can neither hang the scan (no blocking open of a FIFO, no endless read
// of a device) nor lead it somewhere else (a link in the last component is not
// followed).
//
// The file is opened with O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, then checked
// with fstat on the open descriptor (not on the path, so nothing can be swapped in
// between); anything but a regular file is closed again and gives no SafeFile. The
// descriptor is closed when the SafeFile goes away. Move-only; not for sharing between
// threads while reading.
class SafeFile {
public:
    // The opened regular file, or absent for a missing path, a symbolic link, a folder,
    // a device, a pipe or a socket, or when the file cannot be opened. A path that
    // carries a name's bytes (PathBytes) opens that very name.
    static std::optional<SafeFile> forReadingRegularFileAtPath(const QString& path);

    // The whole content of a regular file of at most maxBytes bytes. Absent when the
    // path is not an openable regular file, a read fails, or the file holds more than
    // maxBytes (it is then not read past the cap, whatever its reported size).
    static std::optional<QByteArray> readWhole(const QString& path, qint64 maxBytes);

    SafeFile(SafeFile&& other) noexcept;
    SafeFile& operator=(SafeFile&& other) noexcept;
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;
    ~SafeFile();

    // Reads up to maxBytes into buffer at the current position; returns the number of
    // bytes read, 0 at the end of the file, -1 on a read error (an interrupted read is
    // retried).
    qint64 read(char* buffer, qint64 maxBytes);
    // Reads up to maxBytes; absent on a read error, an empty array at the end.
    std::optional<QByteArray> read(qint64 maxBytes);
    // Reads until `count` bytes are in the buffer or the end of the file is reached, so a
    // short read never cuts a piece short; returns the bytes read (fewer than `count`
    // only at the end), -1 on a read error. From the current position, or from `offset`
    // when it is given (the current position then stays where it was).
    qint64 fill(char* buffer, qint64 count);
    qint64 fillAt(char* buffer, qint64 count, qint64 offset);

    // The size the file had when it was opened.
    qint64 size() const { return m_size; }
    // True while the open file keeps the size, modification time and change time it had
    // when it was opened (a write, a truncation or a change of its attributes since then
    // gives false; so does a failure to read them).
    bool isUnchanged() const;
    // True when `path` (its last component not followed) still names this open file.
    bool isAt(const QString& path) const;
    // Tells the system the file is read once from start to end (more read-ahead, pages
    // dropped early under memory pressure). A hint only; nothing fails when it is ignored.
    void adviseSequential();
    int descriptor() const { return m_fd; }

private:
    // What the file was when it was opened, as isUnchanged() and isAt() compare it.
    struct Opened {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
    };
    SafeFile(int fd, qint64 size, const Opened& opened) : m_fd(fd), m_size(size), m_opened(opened) {}
    void close();

    int m_fd = -1;
    qint64 m_size = 0;
    Opened m_opened;
};
