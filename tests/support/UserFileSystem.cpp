/*
 * Mounts a FUSE file system directly through /dev/fuse and mount, and speaks the kernel's request
 * protocol on one thread. The constructor opens the device and a stop pipe, mounts, finds the
 * connection's id and only then starts serve(), so a failure at one of the first steps leaves
 * m_mounted false and a reason in m_why. After the handshake, serve() sorts callers by pid:
 * descendants of this process are counted in m_held and left waiting, others get EIO. The
 * destructor runs abort(), which joins the thread before the device it reads is closed, and then
 * detaches the mount.
 */
#include "UserFileSystem.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The parent of a process, from /proc; 0 when it cannot be read.
pid_t parentOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    // The command name may itself hold spaces and ')', so the split starts after the last ')': in
    // "42 (a b) S 7 ..." it begins at "S", which makes field 0 the state and field 1 the parent,
    // 7.
    const QList<QByteArray> fields = close < 0 ? QList<QByteArray>() : text.mid(close + 2).split(' ');
    return fields.size() > 1 ? pid_t(fields.at(1).toInt()) : 0;
}

// Whether the process is one this test started, however deep.
bool startedByThisTest(pid_t pid)
{
    const pid_t self = ::getpid();
    // Only ancestors are compared, so a request from this process itself gives false. The walk
    // ends at pid 1, or at the 0 parentOf() gives for a process that is gone, and the depth bounds
    // it.
    for (int depth = 0; depth < 64 && pid > 1; ++depth) {
        pid = parentOf(pid);
        if (pid == self)
            return true;
    }
    return false;
}

bool reply(int device, const fuse_in_header& request, int error, const void* body = nullptr, size_t size = 0)
{
    fuse_out_header header{};
    header.len = uint32_t(sizeof header + size);
    header.error = -error;
    header.unique = request.unique;
    // The kernel takes an answer as one write, header and body together, with len counting both;
    // it finds the waiting request by unique and wants the error as a negative errno.
    std::vector<char> bytes(sizeof header + size);
    std::memcpy(bytes.data(), &header, sizeof header);
    if (size > 0)
        std::memcpy(bytes.data() + sizeof header, body, size);
    return ::write(device, bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

// The minor device number of the file system mounted last at the path: the id of its FUSE
// connection.
unsigned int connectionOf(const QString& mountPoint)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return 0;
    unsigned int minor = 0;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // Field 4 is the mount point and field 2 is "major:minor", so "0:57" gives 57. Later lines
        // overwrite earlier ones, which picks the topmost of several mounts at one path.
        if (fields.size() > 4 && fields.at(4) == QFile::encodeName(mountPoint))
            minor = fields.at(2).split(':').value(1).toUInt();
    }
    return minor;
}

} // namespace

UserFileSystem::UserFileSystem(const QString& mountPoint, bool onAFile, unsigned int uid) : m_mountPoint(mountPoint)
{
    if (::geteuid() != 0) {
        m_why = QStringLiteral("mounting a FUSE file system for another user needs root");
        return;
    }
    m_device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (m_device < 0 || ::pipe2(m_stop, O_CLOEXEC) != 0) {
        m_why = QStringLiteral("/dev/fuse cannot be opened: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // rootmode is written in octal (40000 for a folder, 100000 for a regular file) and has to
    // agree with the kind of the mount point. The uid serves as the group id too.
    const QByteArray options = QStringLiteral("fd=%1,rootmode=%2,user_id=%3,group_id=%3,allow_other")
                                   .arg(m_device)
                                   .arg(onAFile ? S_IFREG : S_IFDIR, 0, 8)
                                   .arg(uid)
                                   .toLatin1();
    if (::mount("brimvel-test", QFile::encodeName(mountPoint).constData(), "fuse.brimvel-test", MS_NOSUID | MS_NODEV,
                options.constData())
        != 0) {
        m_why = QStringLiteral("a FUSE file system could not be mounted: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
    m_connection = connectionOf(mountPoint);
    m_thread = std::thread([this] { serve(); });
}

UserFileSystem::~UserFileSystem()
{
    abort();
    if (m_mounted)
        ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
    for (const int fd : m_stop) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool UserFileSystem::waitForHeld(int count, int milliseconds) const
{
    QElapsedTimer timer;
    timer.start();
    // The count is tested before the clock, so a number already reached gives true even with 0
    // milliseconds. m_held only grows: requests that abort() has ended still count.
    while (m_held.load() < count) {
        if (timer.elapsed() >= milliseconds)
            return false;
        QThread::msleep(10);
    }
    return true;
}

void UserFileSystem::abort()
{
    // The byte wakes poll() in serve(). The join comes before the close below, or the thread could
    // poll a descriptor number already reused. After a join the thread is no longer joinable, so
    // the destructor can call this again after a test did.
    if (m_thread.joinable()) {
        const char stop = 's';
        while (::write(m_stop[1], &stop, 1) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    // Closing the device would not be enough while a forked child still holds a copy of the
    // descriptor; the control file aborts the connection regardless.
    if (m_connection != 0) {
        QFile control(QStringLiteral("/sys/fs/fuse/connections/%1/abort").arg(m_connection));
        if (control.open(QIODevice::WriteOnly))
            control.write("1");
    }
    // The last descriptor of the device gone, the kernel aborts the connection too.
    if (m_device >= 0)
        ::close(m_device);
    m_device = -1;
}

void UserFileSystem::serve()
{
    // Each read hands over one whole request, and the kernel refuses a buffer smaller than
    // FUSE_MIN_READ_BUFFER.
    std::vector<char> buffer(FUSE_MIN_READ_BUFFER + (1 << 20));
    for (;;) {
        // Built anew each round so that revents start at 0: after an EINTR both are still 0 and
        // the loop simply polls again.
        pollfd entries[2] = {{m_device, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0 && errno != EINTR)
            return;
        if (entries[1].revents != 0 || (entries[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return;
        if (entries[0].revents == 0)
            continue;
        const ssize_t got = ::read(m_device, buffer.data(), buffer.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT))
            continue;  // ENOENT: a request interrupted before it was read
        if (got < ssize_t(sizeof(fuse_in_header)))
            return;
        fuse_in_header request{};
        std::memcpy(&request, buffer.data(), sizeof request);
        switch (request.opcode) {
        case FUSE_INIT: {
            fuse_init_in in{};
            // A kernel with a shorter fuse_init_in sends fewer bytes; the fields it lacks stay
            // zero. The subtraction cannot wrap, since got was checked against the header size
            // above.
            std::memcpy(&in, buffer.data() + sizeof request,
                        std::min(sizeof in, size_t(got) - sizeof request));
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            out.minor = std::min<uint32_t>(in.minor, FUSE_KERNEL_MINOR_VERSION);
            out.max_readahead = in.max_readahead;
            out.max_background = 16;
            out.congestion_threshold = 12;
            out.max_write = 4096;
            out.time_gran = 1;
            reply(m_device, request, 0, &out, sizeof out);
            break;
        }
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT:
            break;  // they take no answer
        default:
            if (startedByThisTest(pid_t(request.pid)))
                ++m_held;  // never answered
            else
                reply(m_device, request, EIO);
        }
    }
}
