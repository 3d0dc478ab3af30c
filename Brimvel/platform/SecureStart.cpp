#include "platform/SecureStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>

#include <algorithm>
#include <array>

#include <sys/auxv.h>

namespace {

using namespace std::string_view_literals;

// Each kept variable, and why it names no code.
constexpr std::array kept = {
    // The display and its authority; the session's kind, by which Qt chooses between its
    // X and Wayland platforms when none is named.
    "DISPLAY"sv, "XAUTHORITY"sv, "WAYLAND_DISPLAY"sv, "XDG_SESSION_TYPE"sv,
    // The session bus (the tray, notifications, the file manager), the runtime folder.
    "DBUS_SESSION_BUS_ADDRESS"sv, "XDG_RUNTIME_DIR"sv,
    // The home and the user's XDG folders, where the settings, stores and the Trash live.
    // The system's configuration and data folders (XDG_CONFIG_DIRS, XDG_DATA_DIRS) are not
    // kept: libraries then read the system's own (/etc/xdg, /usr/local/share and /usr/share),
    // not a folder of the user's that a session put first.
    "HOME"sv, "XDG_CONFIG_HOME"sv, "XDG_DATA_HOME"sv, "XDG_CACHE_HOME"sv, "XDG_STATE_HOME"sv,
    // The user, and the search path of the programs started as the user (a file manager,
    // xdg-open), each a process of its own; the administrator batch names its programs by
    // their full paths.
    "USER"sv, "LOGNAME"sv, "PATH"sv,
    // The language and the time zone (the LC_ variables too: see keeps()).
    "LANG"sv, "LANGUAGE"sv, "TZ"sv,
    // The platform and the input method by name, plugins looked up in the system's plugin
    // folder alone; the X input method's name.
    "QT_QPA_PLATFORM"sv, "QT_IM_MODULE"sv, "XMODIFIERS"sv,
    // The screen's scale and the cursor.
    "QT_SCALE_FACTOR"sv, "QT_SCREEN_SCALE_FACTORS"sv, "QT_ENABLE_HIGHDPI_SCALING"sv,
    "QT_SCALE_FACTOR_ROUNDING_POLICY"sv, "QT_FONT_DPI"sv, "XCURSOR_THEME"sv, "XCURSOR_SIZE"sv,
    // Qt's accessibility bridge, built into it, switched on.
    "QT_ACCESSIBILITY"sv, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"sv,
    // Brimvel's own: its settings file, a fixture Mac's root, the simulated Full Disk Access,
    // the appearance and motion, the stall log.
    "BRIMVEL_DEFAULTS_FILE"sv, "BRIMVEL_ROOT"sv, "BRIMVEL_FDA_DENIED"sv, "BRIMVEL_APPEARANCE"sv,
    "BRIMVEL_REDUCE_MOTION"sv, "BRIMVEL_INCREASE_CONTRAST"sv, "BRIMVEL_REDUCE_TRANSPARENCY"sv,
    "BRIMVEL_STALL_LOG_MS"sv,
};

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

void SecureStart::keepOnlySafe(char** environment)
{
    if (!environment)
        return;
    char** next = environment;
    for (char** entry = environment; *entry; ++entry) {
        const std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        if (equals != std::string_view::npos && keeps(text.substr(0, equals)))
            *next++ = *entry;
    }
    for (char** left = next; *left; ++left)
        *left = nullptr;
}

void SecureStart::atExec(int, char**, char** environment)
{
    if (active())
        keepOnlySafe(environment);
}

void SecureStart::switchOffDriverCaches()
{
    // Mesa's switch, its older name (read when the newer is not set), and NVIDIA's.
    for (const char* name : {"MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE"})
        qputenv(name, "true");
    qputenv("__GL_SHADER_DISK_CACHE", "0");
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
