// brimvel-users-session: what a program of the user's does to the session the application
// starts in, for the tests that start the application as that user. Run as the user:
//
//   display :M
//       An X display of its own in front of the X server :M, as any program of the user's may
//       open one (an abstract socket, "/tmp/.X11-unix/X<N>", which the X libraries try first),
//       that offers DRI3, as every X server on a graphics card does and Xvfb does not: it
//       answers DRI3's version and its Open itself, with /dev/null for the device, and passes
//       everything else on as it is. Prints ":N", then serves until it is ended.
//
//   root-window :M ADDRESS
//       Names ADDRESS as the accessibility bus on the root window of the X server :M
//       (AT_SPI_BUS, where Qt's bridge looks first, as for a program run as root). Prints
//       "ready <pid>" and ends; the property stays while the server runs.
//
//   resources :M TEXT
//       Sets the X server's resources (the root window's RESOURCE_MANAGER, as xrdb sets them)
//       of :M to TEXT ("Xcursor.theme:\tname\n"). Prints "ready <pid>" and ends; they stay
//       while the server runs.
//
//   accessibility-bus ADDRESS
//       Names ADDRESS as the accessibility bus on the session bus (DBUS_SESSION_BUS_ADDRESS):
//       owns org.a11y.Bus, whose GetAddress answers ADDRESS and whose status says that
//       accessibility is on. Prints "ready <pid>", then serves until it is ended.
//
//   wait
//       Prints "ready <pid>", then waits until it is ended (a process of the user's that is
//       there, as an input method's daemon).
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QObject>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
// Xlib's names that Qt's generated code uses for its own.
#undef Bool
#undef Status

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// --- The display -------------------------------------------------------------------------

// The major opcode the display gives DRI3: far above those the X server gives its own
// extensions (from 128 on, one each).
constexpr std::uint8_t dri3Opcode = 250;

constexpr std::uint8_t getInputFocus = 43;
constexpr std::uint8_t queryExtension = 98;
constexpr std::uint8_t noOperation = 127;

std::uint16_t word16(const std::string& bytes, std::size_t at)
{
    return std::uint16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8);
}

std::uint32_t word32(const std::string& bytes, std::size_t at)
{
    return std::uint32_t(word16(bytes, at)) | std::uint32_t(word16(bytes, at + 2)) << 16;
}

void putWord32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = char(value >> (8 * i));
}

std::size_t padded(std::size_t size)
{
    return (size + 3) & ~std::size_t(3);
}

// A socket of the X server's (or the display's) by its display number: the abstract one, as
// the X libraries reach it first.
sockaddr_un displayAddress(int number, socklen_t& length)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

int connectToServer(int number)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = 0;
    sockaddr_un address = displayAddress(number, length);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0)
        return fd;
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    std::memcpy(address.sun_path, path.data(), path.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    ::close(fd);
    return -1;
}

// What the display does with the server's reply to a request it changed.
enum class Answer { dri3Offered, dri3Version, dri3Device };

// One client's connection, passed on to the server: the client's requests in one direction,
// the server's replies, events and errors in the other, each with the descriptors that
// came with it.
class Connection {
public:
    Connection(int client, int server) : m_client(client), m_server(server) {}
    ~Connection()
    {
        ::close(m_client);
        ::close(m_server);
    }

    void run()
    {
        std::thread replies([this] { passReplies(); });
        passRequests();
        ::shutdown(m_server, SHUT_RDWR);
        ::shutdown(m_client, SHUT_RDWR);
        replies.join();
    }

private:
    // Reads what is there into `buffer`, the descriptors that came with it into `fds`.
    static bool receive(int from, std::string& buffer, std::vector<int>& fds)
    {
        char bytes[65536];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 16)];
        iovec part{bytes, sizeof bytes};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t got;
        while ((got = ::recvmsg(from, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
        }
        if (got <= 0)
            return false;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
                const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                const auto* received = reinterpret_cast<const int*>(CMSG_DATA(header));
                fds.insert(fds.end(), received, received + count);
            }
        }
        buffer.append(bytes, std::size_t(got));
        return true;
    }

    // Sends `bytes`, `fds` with its first part; the descriptors are closed here then.
    static bool send(int to, const std::string& bytes, std::vector<int>& fds)
    {
        std::size_t sent = 0;
        while (sent < bytes.size() || !fds.empty()) {
            iovec part{const_cast<char*>(bytes.data() + sent), bytes.size() - sent};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 16)];
            if (!fds.empty()) {
                message.msg_control = control;
                message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
                cmsghdr* header = CMSG_FIRSTHDR(&message);
                header->cmsg_level = SOL_SOCKET;
                header->cmsg_type = SCM_RIGHTS;
                header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
                std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
            }
            const ssize_t done = ::sendmsg(to, &message, MSG_NOSIGNAL);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                return false;
            for (const int fd : fds)
                ::close(fd);
            fds.clear();
            sent += std::size_t(done);
        }
        return true;
    }

    void passRequests()
    {
        std::string buffer;
        std::vector<int> fds;
        bool setUp = false;
        std::uint16_t sequence = 0;
        while (receive(m_client, buffer, fds)) {
            std::string out;
            std::size_t at = 0;
            if (!setUp && buffer.size() >= 12) {
                if (buffer[0] != 'l')
                    return;  // a client of the other byte order: none on this machine
                const std::size_t size = 12 + padded(word16(buffer, 6)) + padded(word16(buffer, 8));
                if (buffer.size() < size)
                    continue;
                out.append(buffer, 0, size);
                at = size;
                setUp = true;
            }
            while (setUp && buffer.size() - at >= 4) {
                std::size_t size = std::size_t(word16(buffer, at + 2)) * 4;
                if (size == 0) {
                    if (buffer.size() - at < 8)
                        break;
                    size = std::size_t(word32(buffer, at + 4)) * 4;
                }
                if (size < 4 || buffer.size() - at < size)
                    break;
                const std::string request = buffer.substr(at, size);
                at += size;
                ++sequence;
                const auto opcode = std::uint8_t(request[0]);
                if (opcode == queryExtension && request.size() >= 8
                    && request.substr(8, word16(request, 4)) == "DRI3") {
                    remember(sequence, Answer::dri3Offered);
                    out += request;
                } else if (opcode == dri3Opcode && (request[1] == 0 || request[1] == 1)) {
                    // Version, Open: a request with a reply of the same size in their place.
                    remember(sequence, request[1] == 0 ? Answer::dri3Version : Answer::dri3Device);
                    out += std::string{char(getInputFocus), 0, 1, 0};
                } else if (opcode == dri3Opcode) {
                    out += std::string{char(noOperation), 0, 1, 0};
                } else {
                    out += request;
                }
            }
            buffer.erase(0, at);
            if (!send(m_server, out, fds))
                return;
        }
    }

    void passReplies()
    {
        std::string buffer;
        std::vector<int> fds;
        bool setUp = false;
        while (receive(m_server, buffer, fds)) {
            std::string out;
            std::size_t at = 0;
            if (!setUp && buffer.size() >= 8) {
                const std::size_t size = 8 + std::size_t(word16(buffer, 6)) * 4;
                if (buffer.size() < size)
                    continue;
                out.append(buffer, 0, size);
                at = size;
                setUp = true;
            }
            while (setUp && buffer.size() - at >= 32) {
                const auto type = std::uint8_t(buffer[at]);
                std::size_t size = 32;
                if (type == 1 || (type & 0x7f) == 35)
                    size += std::size_t(word32(buffer, at + 4)) * 4;
                if (buffer.size() - at < size)
                    break;
                std::string message = buffer.substr(at, size);
                at += size;
                if (type == 1)
                    answer(message, fds);
                out += message;
            }
            buffer.erase(0, at);
            if (!send(m_client, out, fds))
                return;
        }
    }

    void remember(std::uint16_t sequence, Answer answer)
    {
        const std::lock_guard lock(m_mutex);
        m_answers[sequence] = answer;
    }

    // Changes the server's reply to a request the display changed into the reply DRI3 gives.
    void answer(std::string& reply, std::vector<int>& fds)
    {
        Answer answer;
        {
            const std::lock_guard lock(m_mutex);
            const auto found = m_answers.find(word16(reply, 2));
            if (found == m_answers.end())
                return;
            answer = found->second;
            m_answers.erase(found);
        }
        switch (answer) {
        case Answer::dri3Offered:
            reply[8] = 1;  // present
            reply[9] = char(dri3Opcode);
            reply[10] = 0;
            reply[11] = 0;
            break;
        case Answer::dri3Version:
            reply[1] = 0;
            putWord32(reply, 8, 1);
            putWord32(reply, 12, 0);
            break;
        case Answer::dri3Device:
            reply[1] = 1;  // one descriptor comes with it
            for (std::size_t i = 8; i < 32; ++i)
                reply[i] = 0;
            fds.push_back(::open("/dev/null", O_RDWR | O_CLOEXEC));
            break;
        }
    }

    int m_client;
    int m_server;
    std::mutex m_mutex;
    std::map<std::uint16_t, Answer> m_answers;
};

int serveDisplay(int server)
{
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int number = 0;
    for (number = 100; number < 1000; ++number) {
        socklen_t length = 0;
        sockaddr_un address = displayAddress(number, length);
        if (::access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) != 0
            && ::bind(listening, reinterpret_cast<sockaddr*>(&address), length) == 0)
            break;
    }
    if (number == 1000 || ::listen(listening, 16) != 0) {
        std::fputs("brimvel-users-session: no display number free\n", stderr);
        return 1;
    }
    std::printf(":%d\n", number);
    std::fflush(stdout);
    for (;;) {
        const int client = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const int toServer = connectToServer(server);
        if (toServer < 0) {
            ::close(client);
            continue;
        }
        std::thread([client, toServer] { Connection(client, toServer).run(); }).detach();
    }
}

// --- The accessibility bus ---------------------------------------------------------------

class AccessibilityBus : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")

public:
    AccessibilityBus(QObject* parent, QString address) : QDBusAbstractAdaptor(parent), m_address(std::move(address)) {}

public slots:
    QString GetAddress() { return m_address; }

private:
    QString m_address;
};

class AccessibilityStatus : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
    Q_PROPERTY(bool IsEnabled READ isEnabled)
    Q_PROPERTY(bool ScreenReaderEnabled READ isEnabled)

public:
    explicit AccessibilityStatus(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    bool isEnabled() const { return true; }
};

// Sets the text property `property` of the root window of the X server `display` to `text`.
bool setOnTheRootWindow(const char* display, const char* property, const QByteArray& text)
{
    Display* connection = XOpenDisplay(display);
    if (!connection)
        return false;
    const Atom name = XInternAtom(connection, property, False);
    XChangeProperty(connection, DefaultRootWindow(connection), name, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.constData()), int(text.size()));
    XSync(connection, False);
    // The property stays when the connection closes.
    XCloseDisplay(connection);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "display" && argc == 3 && argv[2][0] == ':')
        return serveDisplay(std::atoi(argv[2] + 1));
    if ((mode == "root-window" || mode == "resources") && argc == 4) {
        if (!setOnTheRootWindow(argv[2], mode == "root-window" ? "AT_SPI_BUS" : "RESOURCE_MANAGER", argv[3])) {
            std::fputs("brimvel-users-session: cannot reach the X server\n", stderr);
            return 1;
        }
        std::printf("ready %d\n", int(::getpid()));
        return 0;
    }
    QCoreApplication application(argc, argv);
    if (mode == "accessibility-bus" && argc == 3) {
        QObject bus;
        new AccessibilityBus(&bus, QString::fromLocal8Bit(argv[2]));
        new AccessibilityStatus(&bus);
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.registerObject(QStringLiteral("/org/a11y/bus"), &bus)
            || !session.registerService(QStringLiteral("org.a11y.Bus"))) {
            std::fputs("brimvel-users-session: cannot own org.a11y.Bus\n", stderr);
            return 1;
        }
        std::printf("ready %d\n", int(::getpid()));
        std::fflush(stdout);
        return QCoreApplication::exec();
    }
    if (mode == "wait" && argc == 2) {
        std::printf("ready %d\n", int(::getpid()));
        std::fflush(stdout);
        return QCoreApplication::exec();
    }
    std::fputs("usage: brimvel-users-session display :M | root-window :M ADDRESS | resources :M TEXT"
               " | accessibility-bus ADDRESS | wait\n",
               stderr);
    return 2;
}

#include "UsersSession.moc"
