// A library preloaded into the application (LD_PRELOAD) that tells a test how far its start
// went, and sends it the termination signal at an exact point of it, or holds it there. The
// points are calls the application makes into Qt (and Qt into the X library) as it starts,
// each the first of its kind:
//
// - "style": the controls' style is chosen (QQuickStyle::setStyle), before the QML engine,
//   the windows and the launch sequence;
// - "load": the main window's QML begins to load (QQmlComponent's constructor: the first
//   component the application makes is its main window's);
// - "build": the main window's objects begin to be made (createWithInitialProperties);
// - "show": the main window is shown (QWindow::show);
// - "visible": the main window was shown (QWindow::show returned): on an X server it is mapped,
//   its first picture still to be drawn;
// - "key": the reader of the X connection took a key press into the application's queue of
//   events (the X library's event calls), on an X server.
//
// Each point reached is written to the error output ("start point: load"). With
// BRIMVEL_START_SIGNAL_AT=<point> the process sends itself SIGTERM as it reaches the point,
// on the thread that reached it, as a log-out would at that moment: the signal's handler has
// run when the call goes on. With BRIMVEL_START_HOLD_AT=<point> the thread that reaches it
// stands there until the test lets it go: it opens the FIFO BRIMVEL_START_HOLD names for
// reading, which returns once the test opens it for writing, and reads it to its end.
// BRIMVEL_START_SLOW_BUILD_MS=<ms> makes the main window's build wait that long before it
// begins: a machine so busy that building the window takes that long.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Stands until the test lets the thread go: the FIFO opened for reading (through the system
// call itself, which no other preloaded library sees) and read to its end.
void hold()
{
    const char* fifo = std::getenv("BRIMVEL_START_HOLD");
    if (!fifo || !*fifo)
        return;
    const long fd = ::syscall(SYS_openat, AT_FDCWD, fifo, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char bytes[16];
    while (::syscall(SYS_read, fd, bytes, sizeof bytes) > 0) {
    }
    ::syscall(SYS_close, fd);
}

// Writes the point's line and sends the signal or holds the thread there when asked, the
// first time the point is reached; whether this was the first time.
bool reach(std::atomic<bool>& reached, const char* point)
{
    if (reached.exchange(true))
        return false;
    char line[64];
    const int length = std::snprintf(line, sizeof line, "start point: %s\n", point);
    ::syscall(SYS_write, 2, line, size_t(length > 0 ? length : 0));
    const char* signalAt = std::getenv("BRIMVEL_START_SIGNAL_AT");
    if (signalAt && std::strcmp(signalAt, point) == 0)
        std::raise(SIGTERM);
    const char* holdAt = std::getenv("BRIMVEL_START_HOLD_AT");
    if (holdAt && std::strcmp(holdAt, point) == 0)
        hold();
    return true;
}

template <typename Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

std::atomic<bool> styled{false};
std::atomic<bool> loaded{false};
std::atomic<bool> built{false};
std::atomic<bool> shown{false};
std::atomic<bool> visible{false};
std::atomic<bool> keyRead{false};

// A key press the X connection's reader took; the point is reached at its next wait for an
// event, once it has put what it took into the application's queue.
thread_local bool keyTaken = false;

// The X library's events, as it hands them out (its first byte is the event's type, the
// top bit saying whether another client sent it).
struct XEvent {
    unsigned char type;
};
constexpr unsigned char keyPress = 2;

void noteTaken(const void* event)
{
    if (event && (static_cast<const XEvent*>(event)->type & 0x7f) == keyPress)
        keyTaken = true;
}

} // namespace

// The Qt calls by their linker names, which the application's own calls are bound to: the
// library stands in front of Qt's, and each call goes on to Qt's own.
extern "C" {

__attribute__((visibility("default"))) void _ZN11QQuickStyle8setStyleERK7QString(const void* style)
{
    reach(styled, "style");
    static const auto next = real<void (*)(const void*)>("_ZN11QQuickStyle8setStyleERK7QString");
    next(style);
}

__attribute__((visibility("default"))) void _ZN13QQmlComponentC1EP10QQmlEngineRK4QUrlP7QObject(void* component,
                                                                                                 void* engine,
                                                                                                 const void* url,
                                                                                                 void* parent)
{
    reach(loaded, "load");
    static const auto next = real<void (*)(void*, void*, const void*, void*)>(
        "_ZN13QQmlComponentC1EP10QQmlEngineRK4QUrlP7QObject");
    next(component, engine, url, parent);
}

__attribute__((visibility("default"))) void*
_ZN13QQmlComponent27createWithInitialPropertiesERK4QMapI7QString8QVariantEP11QQmlContext(void* component,
                                                                                        const void* properties,
                                                                                        void* context)
{
    if (reach(built, "build")) {
        if (const char* slow = std::getenv("BRIMVEL_START_SLOW_BUILD_MS"))
            std::this_thread::sleep_for(std::chrono::milliseconds(std::strtol(slow, nullptr, 10)));
    }
    static const auto next = real<void* (*)(void*, const void*, void*)>(
        "_ZN13QQmlComponent27createWithInitialPropertiesERK4QMapI7QString8QVariantEP11QQmlContext");
    return next(component, properties, context);
}

__attribute__((visibility("default"))) void _ZN7QWindow4showEv(void* window)
{
    const bool first = reach(shown, "show");
    static const auto next = real<void (*)(void*)>("_ZN7QWindow4showEv");
    next(window);
    if (first)
        reach(visible, "visible");
}

// The X library's event calls, which the reader thread of Qt's X connection makes: it waits
// for an event, then takes what else is queued, puts all into the application's queue and
// waits again.
__attribute__((visibility("default"))) void* xcb_wait_for_event(void* connection)
{
    if (keyTaken)
        reach(keyRead, "key");
    static const auto next = real<void* (*)(void*)>("xcb_wait_for_event");
    void* event = next(connection);
    noteTaken(event);
    return event;
}

__attribute__((visibility("default"))) void* xcb_poll_for_queued_event(void* connection)
{
    static const auto next = real<void* (*)(void*)>("xcb_poll_for_queued_event");
    void* event = next(connection);
    noteTaken(event);
    return event;
}

} // extern "C"
