// brimvel-first-frame: starts a program on the X server $DISPLAY names and waits for the
// first picture one of its windows shows, then ends it. The first picture is the X
// server's first report of drawing on a window the program made (the DAMAGE extension):
// a window Qt makes for OpenGL has no background the server would paint when it is mapped,
// so the first drawing on it is the first frame the program swapped in.
//
//   brimvel-first-frame [--timeout SECONDS] [--mapped] -- PROGRAM [ARG...]
//
// It prints the milliseconds from the program's start (just before fork) to that report,
// "first frame 1234 ms", then kills the program (and whatever of its process group is
// left) and reaps it, so that the caller's processor-time figures hold the program's own.
// With --mapped it waits instead for the first window of the program's that the server
// shows (maps), as the program shows it, before anything is drawn on it: "mapped 1234 ms".
// With --file PATH --holds TEXT it waits instead until the file at PATH holds TEXT (read
// every 5 ms), as a program writes what it found into a file it keeps: "file 1234 ms" (the
// application's first scan of the home writes its date into the settings file as it ends).
// Exit status: 0 once a first frame (or window) was seen; 1 when the program ended before or
// the timeout (default 60 s) passed; 2 for unusable arguments or no X server with DAMAGE.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace {

// The DAMAGE extension, spoken directly (libxcb-damage's headers are not installed here).
xcb_extension_t damageExtension = {"DAMAGE", 0};
constexpr uint8_t damageQueryVersion = 0;
constexpr uint8_t damageCreate = 1;
constexpr uint8_t reportNonEmpty = 3;  // one report as the damage becomes non-empty

struct QueryVersionRequest {
    uint8_t majorOpcode;
    uint8_t minorOpcode;
    uint16_t length;
    uint32_t major;
    uint32_t minor;
};

struct CreateRequest {
    uint8_t majorOpcode;
    uint8_t minorOpcode;
    uint16_t length;
    uint32_t damage;
    uint32_t drawable;
    uint8_t level;
    uint8_t pad[3];
};

unsigned send(xcb_connection_t* connection, uint8_t opcode, bool hasReply, void* request, size_t size)
{
    const xcb_protocol_request_t kind = {1, &damageExtension, opcode, uint8_t(hasReply ? 0 : 1)};
    iovec parts[3] = {};
    parts[2].iov_base = request;
    parts[2].iov_len = size;
    return xcb_send_request(connection, 0, parts + 2, &kind);
}

double now()
{
    timespec value{};
    clock_gettime(CLOCK_MONOTONIC, &value);
    return double(value.tv_sec) + double(value.tv_nsec) / 1e9;
}

void endProgram(pid_t pid)
{
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Whether the file at `path` holds `text` now (a file not there holds nothing).
bool fileHolds(const char* path, const char* text)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string bytes;
    char buffer[65536];
    ssize_t read = 0;
    while ((read = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, size_t(read));
    ::close(fd);
    return bytes.find(text) != std::string::npos;
}

int usage()
{
    std::fputs("usage: brimvel-first-frame [--timeout SECONDS] [--mapped | --file PATH --holds TEXT] -- PROGRAM [ARG...]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    double timeout = 60;
    bool untilMapped = false;
    const char* file = nullptr;
    const char* holds = nullptr;
    int at = 1;
    for (; at < argc; ++at) {
        if (std::strcmp(argv[at], "--timeout") == 0 && at + 1 < argc)
            timeout = std::atof(argv[++at]);
        else if (std::strcmp(argv[at], "--mapped") == 0)
            untilMapped = true;
        else if (std::strcmp(argv[at], "--file") == 0 && at + 1 < argc)
            file = argv[++at];
        else if (std::strcmp(argv[at], "--holds") == 0 && at + 1 < argc)
            holds = argv[++at];
        else if (std::strcmp(argv[at], "--") == 0) {
            ++at;
            break;
        } else
            return usage();
    }
    if (at >= argc || timeout <= 0 || (file == nullptr) != (holds == nullptr) || (file && untilMapped))
        return usage();

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fputs("brimvel-first-frame: no X server at $DISPLAY\n", stderr);
        return 2;
    }
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection, &damageExtension);
    if (!damage || !damage->present) {
        std::fputs("brimvel-first-frame: the X server has no DAMAGE extension\n", stderr);
        return 2;
    }
    QueryVersionRequest query = {0, damageQueryVersion, 0, 1, 1};
    std::free(xcb_wait_for_reply(connection, send(connection, damageQueryVersion, true, &query, sizeof query), nullptr));

    // Every window made at the top of the screen is watched from the moment it is made,
    // before anything can draw on it.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    std::set<xcb_window_t> watched;
    std::set<xcb_window_t> ours;  // the windows made since the program started
    {
        // Windows already there are not the program's.
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
                watched.insert(children[i]);
            std::free(tree);
        }
    }

    const double start = now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("brimvel-first-frame: fork");
        return 2;
    }
    if (pid == 0) {
        ::setpgid(0, 0);
        ::close(xcb_get_file_descriptor(connection));
        ::execvp(argv[at], argv + at);
        std::perror("brimvel-first-frame: exec");
        ::_exit(127);
    }
    ::setpgid(pid, pid);

    const int fd = xcb_get_file_descriptor(connection);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* made = reinterpret_cast<xcb_create_notify_event_t*>(event);
                if (made->parent == root && watched.insert(made->window).second) {
                    ours.insert(made->window);
                    CreateRequest create = {0, damageCreate, 0, xcb_generate_id(connection), made->window,
                                            reportNonEmpty, {}};
                    send(connection, damageCreate, false, &create, sizeof create);
                    xcb_flush(connection);
                }
            } else if ((type == damage->first_event && !untilMapped && !file)
                       || (type == XCB_MAP_NOTIFY && untilMapped
                           && ours.count(reinterpret_cast<xcb_map_notify_event_t*>(event)->window) != 0)) {
                const double ms = (now() - start) * 1000;
                std::printf(untilMapped ? "mapped %.0f ms\n" : "first frame %.0f ms\n", ms);
                std::fflush(stdout);
                std::free(event);
                endProgram(pid);
                xcb_disconnect(connection);
                return 0;
            }
            std::free(event);
        }
        if (file && fileHolds(file, holds)) {
            std::printf("file %.0f ms\n", (now() - start) * 1000);
            std::fflush(stdout);
            endProgram(pid);
            xcb_disconnect(connection);
            return 0;
        }
        if (xcb_connection_has_error(connection)) {
            std::fputs("brimvel-first-frame: lost the X server\n", stderr);
            endProgram(pid);
            return 1;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            std::fputs("brimvel-first-frame: the program ended before its first frame\n", stderr);
            xcb_disconnect(connection);
            return 1;
        }
        if (now() - start > timeout) {
            std::fputs("brimvel-first-frame: no first frame within the timeout\n", stderr);
            endProgram(pid);
            xcb_disconnect(connection);
            return 1;
        }
        pollfd wait = {fd, POLLIN, 0};
        ::poll(&wait, 1, file ? 5 : 20);
    }
}
