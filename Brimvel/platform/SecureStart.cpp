#include "platform/SecureStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include <dlfcn.h>
#include <sys/auxv.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::string_view_literals;

// Each kept variable, and why it names no code.
constexpr std::array kept = {
    // The display and its authority; the session's kind, by which Qt chooses between its
    // X and Wayland platforms when none is named.
    "DISPLAY"sv, "XAUTHORITY"sv, "WAYLAND_DISPLAY"sv, "XDG_SESSION_TYPE"sv,
    // The session bus (the tray, notifications, the file manager), at a socket's address
    // alone (keepBusesToSockets()); the runtime folder.
    "DBUS_SESSION_BUS_ADDRESS"sv, "XDG_RUNTIME_DIR"sv,
    // The home, pointed at the home of nothing (emptyHome): the session's own and the user's
    // XDG folders are recorded for Brimvel's own code (sessionFolder()), and the XDG folders
    // dropped. The system's configuration and data folders (XDG_CONFIG_DIRS, XDG_DATA_DIRS)
    // are not kept either: libraries then read the system's own (/etc/xdg, /usr/local/share
    // and /usr/share), not a folder of the user's that a session put first.
    "HOME"sv,
    // The user, and the search path of the programs started as the user (a file manager,
    // xdg-open), each a process of its own; the administrator batch names its programs by
    // their full paths.
    "USER"sv, "LOGNAME"sv, "PATH"sv,
    // The language and the time zone (the LC_ variables too: see keeps()), as names
    // (keepsValue()).
    "LANG"sv, "LANGUAGE"sv, "TZ"sv,
    // The platform by name, without options (keepsValue()), its plugin looked up in the
    // system's plugin folder alone, and only one that draws on the session's own display:
    // the X server's or the Wayland compositor's (displaysPlatforms). Qt's others draw where
    // the person at that display never sees the window, and some where others do: vnc
    // serves it with no password on TCP port 5900 to any host that reaches it, offscreen
    // and minimal draw it nowhere, eglfs, linuxfb, minimalegl and vkkhrdisplay take the
    // machine's screen past the display server, and eglfs and linuxfb its input devices.
    // Where the session names any other, the variable goes and Qt chooses the display's
    // own by DISPLAY, WAYLAND_DISPLAY and XDG_SESSION_TYPE, between those two alone.
    "QT_QPA_PLATFORM"sv,
    // The input method by name, without options (keepsValue()): Qt's are the compose tables
    // ("compose", "xim"), read from the system's locale folder, and ibus, which reaches its
    // daemon over the session's bus, at a socket alone (openBus()); a name of no plugin
    // leaves the platform's default. None listens, nor takes keys from elsewhere than the
    // window. XMODIFIERS names an X input method, a server of the same display, which only
    // X's own input method clients ask for (Qt's platforms are not among them); it is kept
    // for the programs the application starts.
    "QT_IM_MODULE"sv, "XMODIFIERS"sv,
    // Not kept, so Qt takes its own choice for the display, whatever the session names: the
    // platform theme (QT_QPA_PLATFORMTHEME), the input plugins a platform loads by name
    // (QT_QPA_GENERIC_PLUGINS: TuioTouch waits for touches on UDP port 3333 from any host,
    // evdev, libinput and tslib read the machine's input devices), the scene graph's and the
    // graphics' backends (QSG_RHI_BACKEND, QT_QUICK_BACKEND, QT_XCB_GL_INTEGRATION) and the
    // Wayland platform's own plugins (QT_WAYLAND_SHELL_INTEGRATION and the like).
    // The screen's scale and the cursor (its theme as a name: keepsValue()).
    "QT_SCALE_FACTOR"sv, "QT_SCREEN_SCALE_FACTORS"sv, "QT_ENABLE_HIGHDPI_SCALING"sv,
    "QT_SCALE_FACTOR_ROUNDING_POLICY"sv, "QT_FONT_DPI"sv, "XCURSOR_THEME"sv, "XCURSOR_SIZE"sv,
    // Qt's accessibility bridge, built into it, switched on.
    "QT_ACCESSIBILITY"sv, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"sv,
    // Brimvel's own: its settings file, the simulated Full Disk Access, the appearance and
    // motion, the stall log. Not a fixture Mac's root (BRIMVEL_ROOT): what the rooms scan and
    // show as the system's, and what is handed to root, is the machine's own.
    "BRIMVEL_DEFAULTS_FILE"sv, "BRIMVEL_FDA_DENIED"sv, "BRIMVEL_APPEARANCE"sv,
    "BRIMVEL_REDUCE_MOTION"sv, "BRIMVEL_INCREASE_CONTRAST"sv, "BRIMVEL_REDUCE_TRANSPARENCY"sv,
    "BRIMVEL_STALL_LOG_MS"sv,
};

// The platforms that draw on the session's own display, by the names their plugins answer
// to: the X server's, and the Wayland compositor's (the last two hand it buffers made through
// X). Qt takes a name in any letters ("XCB").
constexpr std::array displaysPlatforms = {"xcb"sv, "wayland"sv, "wayland-egl"sv, "wayland-xcomposite-egl"sv,
                                          "wayland-xcomposite-glx"sv};

// The session's variables that name its folders, in the order of SessionFolder.
constexpr std::array<std::string_view, 5> folderNames = {"HOME"sv, "XDG_CONFIG_HOME"sv, "XDG_DATA_HOME"sv,
                                                         "XDG_CACHE_HOME"sv, "XDG_STATE_HOME"sv};

// The home the libraries see, as an entry of the environment.
constexpr char emptyHomeEntry[] = "HOME=/var/empty";
static_assert(std::string_view(emptyHomeEntry).substr(5) == SecureStart::emptyHome);

// What this process's secure start recorded of the session's folders, from its exec on.
SecureStart::SessionFolders recordedFolders;

// What it kept of the session's environment at its exec: the first entries of the loader's
// array, the session's own text; and the copy `main` holds of them before it changes a
// variable (holdSessionEnvironment()).
char** keptAtExec = nullptr;
std::size_t keptAtExecCount = 0;

std::vector<char*>& heldSessionEnvironment()
{
    static std::vector<char*> held;
    return held;
}

// The value of the entry `text` ("NAME=value") when it names the variable `name`.
std::optional<std::string_view> valueOf(std::string_view text, std::string_view name)
{
    if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=')
        return text.substr(name.size() + 1);
    return std::nullopt;
}

// Whether the entry `text` names one of the session's folders.
bool namesAFolder(std::string_view text)
{
    return std::any_of(folderNames.begin(), folderNames.end(),
                       [&text](std::string_view name) { return valueOf(text, name).has_value(); });
}

// Whether one address of a bus (an entry of a ';'-separated list, "unix:path=/run/user/1000/bus")
// names a socket to connect to: libdbus's transport "unix" with a path or an abstract name.
// Any other transport, or "unix" with none of them (its listening forms, dir=, tmpdir=,
// runtime=), is not.
bool socketAddress(std::string_view entry)
{
    if (!entry.starts_with("unix:"sv))
        return false;
    std::string_view keys = entry.substr(5);
    while (!keys.empty()) {
        const std::size_t comma = keys.find(',');
        const std::string_view pair = keys.substr(0, comma);
        for (const std::string_view key : {"path="sv, "abstract="sv}) {
            if (pair.size() > key.size() && pair.starts_with(key))
                return true;
        }
        keys = comma == std::string_view::npos ? std::string_view() : keys.substr(comma + 1);
    }
    return false;
}

// Whether `part` names a platform that draws on the session's display, in ASCII letters of
// either case, as Qt matches a plugin's name.
bool displaysPlatform(std::string_view part)
{
    const auto same = [](char named, char known) {
        return (named >= 'A' && named <= 'Z' ? char(named - 'A' + 'a') : named) == known;
    };
    return std::any_of(displaysPlatforms.begin(), displaysPlatforms.end(), [&](std::string_view known) {
        return std::equal(part.begin(), part.end(), known.begin(), known.end(), same);
    });
}

// Any name.
bool anyName(std::string_view)
{
    return true;
}

// Whether `value` is a list of names, each without options and one `accepted` takes,
// separated by `separator` (empty parts skipped), with at least one: the platform's
// "wayland;xcb", not "offscreen:configfile=…".
bool namesWithoutOptions(std::string_view value, char separator, bool (*accepted)(std::string_view) = anyName)
{
    bool named = false;
    while (!value.empty()) {
        const std::size_t end = value.find(separator);
        const std::string_view part = value.substr(0, end);
        if (!part.empty()) {
            if (!SecureStart::isName(part) || part.find(':') != std::string_view::npos || !accepted(part))
                return false;
            named = true;
        }
        value = end == std::string_view::npos ? std::string_view() : value.substr(end + 1);
    }
    return named;
}

// Whether `value` names a zone inside the system's zone folder, as the C library and Qt join
// it there: after an optional ":", a relative path whose every part is a name ("Europe/Paris",
// "UTC", a rule such as "CET-1CEST,M3.5.0,M10.5.0/3"), not "/etc/localtime" nor
// "../../home/u/zone".
bool zoneName(std::string_view value)
{
    if (value.starts_with(':'))
        value.remove_prefix(1);
    if (value.empty())
        return false;
    while (true) {
        const std::size_t slash = value.find('/');
        if (!SecureStart::isName(value.substr(0, slash)))
            return false;
        if (slash == std::string_view::npos)
            return true;
        value.remove_prefix(slash + 1);
    }
}

} // namespace

bool SecureStart::active()
{
    return ::getauxval(AT_SECURE) != 0;
}

bool SecureStart::keeps(std::string_view name)
{
    // LC_ALL, LC_CTYPE, LC_MESSAGES and the rest name locales, which the C library reads
    // from the system's own locale files in a secure start.
    if (name.size() > 3 && name.starts_with("LC_"sv))
        return true;
    return std::find(kept.begin(), kept.end(), name) != kept.end();
}

bool SecureStart::isName(std::string_view value)
{
    return !value.empty() && value != "."sv && value != ".."sv && value.find('/') == std::string_view::npos;
}

bool SecureStart::keepsValue(std::string_view name, std::string_view value)
{
    // The cursor theme, joined to each icon folder; the locale, to the C library's locale
    // and message folders (the LANGUAGE list between colons).
    if (name == "XCURSOR_THEME"sv || name == "LANG"sv || name.starts_with("LC_"sv))
        return isName(value);
    if (name == "LANGUAGE"sv)
        return value.find('/') == std::string_view::npos;
    // The time zone, joined to the zone folder by Qt (the C library refuses a path that
    // climbs out of it, Qt does not).
    if (name == "TZ"sv)
        return zoneName(value);
    // Plugins by name, without the options a plugin takes after it (the offscreen platform's
    // names a file it reads); the platform one that draws on the session's display, each of
    // a list Qt tries in turn (one that fails hands over to the next).
    if (name == "QT_QPA_PLATFORM"sv)
        return namesWithoutOptions(value, ';', displaysPlatform);
    if (name == "QT_IM_MODULE"sv)
        return namesWithoutOptions(value, ';');
    return true;
}

void SecureStart::keepOnlySafe(char** environment, SessionFolders& folders)
{
    folders = {};
    if (!environment)
        return;
    char** next = environment;
    for (char** entry = environment; *entry; ++entry) {
        const std::string_view text(*entry);
        for (std::size_t folder = 0; folder < folderNames.size(); ++folder) {
            if (!folders.entries[folder] && valueOf(text, folderNames[folder]))
                folders.entries[folder] = *entry;
        }
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos || !keeps(text.substr(0, equals))
            || !keepsValue(text.substr(0, equals), text.substr(equals + 1)))
            continue;
        // The entry's text is the session's, where the record points; only the slot changes.
        *next++ = valueOf(text, "HOME"sv) ? const_cast<char*>(emptyHomeEntry) : *entry;
    }
    for (char** left = next; *left; ++left)
        *left = nullptr;
}

void SecureStart::atExec(int, char**, char** environment)
{
    if (!active())
        return;
    keepOnlySafe(environment, recordedFolders);
    keptAtExec = environment;
    while (environment && environment[keptAtExecCount])
        ++keptAtExecCount;
    // No path a library names relative to the folder it was started in (a desktop and a
    // terminal start it in the home) reaches a file of the user's.
    if (::chdir("/") != 0) {
        // "/" is there for every process; nothing to say it to so early.
    }
}

QByteArray SecureStart::sessionFolder(SessionFolder folder)
{
    const auto index = std::size_t(folder);
    if (!active())
        return qgetenv(folderNames[index].data());
    const char* entry = recordedFolders.entries[index];
    return entry ? QByteArray(entry + folderNames[index].size() + 1) : QByteArray();
}

void SecureStart::holdSessionEnvironment()
{
    if (active() && heldSessionEnvironment().empty())
        heldSessionEnvironment().assign(keptAtExec, keptAtExec + keptAtExecCount);
}

std::vector<char*> SecureStart::programEnvironment()
{
    std::vector<char*> environment;
    if (!active()) {
        for (char** entry = environ; entry && *entry; ++entry)
            environment.push_back(*entry);
        environment.push_back(nullptr);
        return environment;
    }
    // The session's own, as the start kept it, whatever the process set for itself since.
    const std::vector<char*>& held = heldSessionEnvironment();
    const auto kept = held.empty() ? std::vector<char*>(keptAtExec, keptAtExec + keptAtExecCount) : held;
    for (char* entry : kept) {
        if (!namesAFolder(entry))
            environment.push_back(entry);
    }
    for (const char* entry : recordedFolders.entries) {
        if (entry)
            environment.push_back(const_cast<char*>(entry));
    }
    environment.push_back(nullptr);
    return environment;
}

void SecureStart::keepLibrariesOutOfTheHome()
{
    // The home of nothing also where the session named no home (libraries would ask the
    // user database then), and the display's cookie where the session keeps it: a session
    // that names no XAUTHORITY implies the home's.
    qputenv("HOME", QByteArray(emptyHome.data(), qsizetype(emptyHome.size())));
    const QByteArray home = sessionFolder(SessionFolder::home);
    if (!qEnvironmentVariableIsSet("XAUTHORITY") && home.startsWith('/'))
        qputenv("XAUTHORITY", home + "/.Xauthority");
}

bool SecureStart::socketsOnly(std::string_view address)
{
    bool named = false;
    while (!address.empty()) {
        const std::size_t semicolon = address.find(';');
        const std::string_view entry = address.substr(0, semicolon);
        if (!entry.empty()) {
            if (!socketAddress(entry))
                return false;
            named = true;
        }
        address = semicolon == std::string_view::npos ? std::string_view() : address.substr(semicolon + 1);
    }
    return named;
}

void SecureStart::keepBusesToSockets()
{
    // The session's own addresses of sockets, in their order; where it names none, the bus
    // libdbus would look for in the runtime folder before it started a program to find one.
    const QByteArray named = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QList<QByteArray> sockets;
    for (const QByteArray& entry : named.split(';')) {
        if (socketAddress(std::string_view(entry.constData(), std::size_t(entry.size()))))
            sockets.append(entry);
    }
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (sockets.isEmpty() && runtime.startsWith('/'))
        sockets.append("unix:path=" + (runtime + "/bus").toPercentEncoding("/"));
    if (sockets.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else if (sockets.join(';') != named)
        qputenv("DBUS_SESSION_BUS_ADDRESS", sockets.join(';'));
}

void SecureStart::switchOffDriverCaches()
{
    // Mesa's switch, its older name (read when the newer is not set), and NVIDIA's.
    for (const char* name : {"MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE"})
        qputenv(name, "true");
    qputenv("__GL_SHADER_DISK_CACHE", "0");
}

void* SecureStart::openBus(BusDoor door, const char* address, int kind, void* error)
{
    static constexpr std::array names = {"dbus_connection_open", "dbus_connection_open_private", "dbus_bus_get",
                                         "dbus_bus_get_private"};
    // libdbus's kinds of bus: the session's (0), the system's (1), the one that started
    // this program (2), each by the address its variable names; the system's by its own.
    const bool byKind = door == BusDoor::get || door == BusDoor::getPrivate;
    if (active() && !(byKind && kind == 1)) {
        const char* named = byKind ? std::getenv(kind == 0 ? "DBUS_SESSION_BUS_ADDRESS" : "DBUS_STARTER_ADDRESS") : address;
        if (!named || !socketsOnly(named)) {
            using SetError = void (*)(void*, const char*, const char*);
            if (const auto setError = reinterpret_cast<SetError>(::dlvsym(RTLD_NEXT, "dbus_set_error_const", "LIBDBUS_1_3")))
                setError(error, "org.freedesktop.DBus.Error.BadAddress",
                         "Brimvel connects only to a bus at a socket's address");
            return nullptr;
        }
    }
    void* const next = ::dlvsym(RTLD_NEXT, names[std::size_t(door)], "LIBDBUS_1_3");
    if (!next)
        return nullptr;
    if (byKind)
        return reinterpret_cast<void* (*)(int, void*)>(next)(kind, error);
    return reinterpret_cast<void* (*)(const char*, void*)>(next)(address, error);
}

char* SecureStart::cursorTheme(void* display)
{
    // The library's own answer, from the library itself: it is loaded by the time it asks,
    // apart from the program's symbols (by Qt, as a library of its own).
    using GetTheme = char* (*)(void*);
    static const GetTheme own = [] {
        void* library = ::dlopen("libXcursor.so.1", RTLD_LAZY | RTLD_NOLOAD);
        if (!library)
            return GetTheme(nullptr);
        const auto function = reinterpret_cast<GetTheme>(::dlsym(library, "XcursorGetTheme"));
        ::dlclose(library);
        return function;
    }();
    char* const theme = own ? own(display) : nullptr;
    if (active() && theme && !isName(theme))
        return nullptr;
    return theme;
}

SecureStart::Folders SecureStart::systemFolders()
{
    return {QLibraryInfo::path(QLibraryInfo::PluginsPath), QLibraryInfo::path(QLibraryInfo::QmlImportsPath)};
}

void SecureStart::confinePlugins(const Folders& folders)
{
    if (!QCoreApplication::instance()) {
        // The folder Qt adds as the application object is made, the program's own, named
        // as Qt names it; in the folders Qt starts from when it is set, so that setting
        // the system's folder alone removes it, and the application object removes it again.
        const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        const QString own = QDir(QFileInfo(program).path()).canonicalPath();
        qputenv("QT_PLUGIN_PATH", QFile::encodeName(own));
        QCoreApplication::setLibraryPaths({folders.plugins});
        qunsetenv("QT_PLUGIN_PATH");
        return;
    }
    if (QCoreApplication::libraryPaths() != QStringList{folders.plugins})
        QCoreApplication::setLibraryPaths({folders.plugins});
}

QStringList SecureStart::importPaths(const Folders& folders)
{
    return {QStringLiteral("qrc:/qt/qml"), QStringLiteral("qrc:/qt-project.org/imports"), folders.qml};
}
