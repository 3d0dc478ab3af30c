// A library preloaded into the application (LD_PRELOAD) that tells a test how far its start
// went, and sends it the termination signal at an exact point of it. The points are calls
// the application makes into Qt as it starts, each the first of its kind:
//
// - "style": the controls' style is chosen (QQuickStyle::setStyle), before the QML engine,
//   the windows and the launch sequence;
// - "load": the main window's QML begins to load (QQmlComponent's constructor: the first
//   component the application makes is its main window's);
// - "build": the main window's objects begin to be made (createWithInitialProperties);
// - "show": the main window is shown (QWindow::show).
//
// Each point reached is written to the error output ("start point: load"). With
// BRIMVEL_START_SIGNAL_AT=<point> the process sends itself SIGTERM as it reaches the point,
// on the thread that reached it, as a log-out would at that moment: the signal's handler has
// run when the call goes on. BRIMVEL_START_SLOW_BUILD_MS=<ms> makes the main window's build
// wait that long before it begins: a machine so busy that building the window takes that long.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Writes the point's line and sends the signal there when asked, the first time the point is
// reached; whether this was the first time.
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
    reach(shown, "show");
    static const auto next = real<void (*)(void*)>("_ZN7QWindow4showEv");
    next(window);
}

} // extern "C"
