#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <string_view>
#include <vector>

// What the application takes from the session that starts it when the kernel started it
// set-ID: installed set-group-ID to its own group (ProcessSeal.h), the loader runs in its
// secure mode (getauxval(AT_SECURE)). Sealed from its exec, such a process is out of reach of
// the user's other programs; but a program of the user's also sets the variables of the
// programs the desktop starts later (its start-up files, its service manager's
// environment), and names there code it left in the home: a Qt plugin folder, a widget or
// Quick Controls style, QML modules, a platform theme (whose GTK reads the GTK and GIO
// modules it loads from the home), GL drivers. The loader's secure mode drops only its own
// variables, and once `main` has given the group up every library's own guard against a
// set-ID start sees an ordinary process: code so named would run inside the sealed
// application, beside its pipes to the administrator helper.
//
// So a secure start keeps of its environment, before any library's code runs, only the
// variables that name no code (keeps()), and drops the rest: the loader runs atExec() among
// the program's pre-initialisers, ahead of every library's constructor. Qt is handed none
// of the command line's options (-platformpluginpath, -style, -plugin and the like), its
// plugin folder is the system's alone (not the program's own folder, which Qt adds), its
// QML modules come from the program's own resources and the system's QML folder alone
// (importPaths()), and its Quick Controls style is the application's own at every start.
//
// Nor does any library read a file of the user's: a program of the user's writes the home
// and names in it what libraries take as they find it (a GL driver's options that name a
// driver to load, fonts, cursor themes, X defaults, an input method's bus). A secure start
// records the session's home and XDG folders for Brimvel's own code (sessionFolder(): its
// settings, stores, logs, login item, the rooms' scans, the folder chooser), then points HOME
// at the home of nothing (emptyHome), drops XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME
// and XDG_STATE_HOME, and makes "/" its current folder, as daemons do, before any library's
// constructor runs (atExec()); the display's cookie stays where the session keeps it
// (keepLibrariesOutOfTheHome()). The programs it starts, the user's in processes of their
// own, get the session's environment back as the start kept it, its folders with it, and
// nothing the application set for itself (programEnvironment()). Nor does a name the session
// hands in reach a file of the user's: a library joins a cursor theme, a time zone or a
// locale to a folder of the system's as it is written, so those are kept only as names
// (keepsValue()), and so is the cursor theme the X server's resources or the desktop's
// settings name (cursorTheme()).
//
// Nor does it start a program a session names to reach a bus: libdbus runs the program an
// address names ("unixexec:path=…", "autolaunch:" through dbus-launch), and the addresses of
// the accessibility bus and the input method's come from the session (an X property, a
// reply on the session bus, a file of the home). The application connects to a bus only at
// the address of a socket (socketsOnly(): "unix:path=", "unix:abstract="), by libdbus's
// doors, which the program itself stands in front of (main.cpp, openBus()); the session
// bus's own address is kept to its sockets (keepBusesToSockets()).
//
// A start that is not secure (a user's build, a copy without the bit) keeps its
// environment, its folders and its options as they are.
namespace SecureStart {

// The home the libraries of a secure start see: an empty folder of root's, as BSD and macOS
// have it, which the install's step (brimvel-start-group) makes where it is missing. Only
// root may make or change it, since only root may write /var: a machine without it shows
// the libraries a home as empty.
inline constexpr std::string_view emptyHome = "/var/empty";

// Whether the kernel started this process set-ID (the loader's secure mode).
bool active();

// Whether a secure start keeps the session's variable `name`: the display and its
// authority, the session bus, the runtime folder, the home (pointed at emptyHome), the
// user's name, the search path of the programs it starts (as the user, outside this process), the
// locale and the time zone, the screen's scale and the cursor, the accessibility switch,
// the names of the platform (one that draws on the session's display) and the input method
// (plugins looked up in the system's plugin folder alone), and Brimvel's own settings, but for a fixture Mac's root (the system is the
// machine's own). Nothing else: what is not named here is dropped, whatever it is.
bool keeps(std::string_view name);

// Whether `value` is a name, as a library may join it to a folder of the system's: not empty,
// no "/", neither "." nor "..".
bool isName(std::string_view value);

// Whether a secure start keeps the session's value of a variable it keeps. Libraries join some
// values to a folder of the system's as they are written, or hand what follows a plugin's
// name to that plugin: those are kept only as names, else dropped. The cursor theme
// (XCURSOR_THEME, joined to each icon folder: "../../home/u/pointer" would have the cursor
// library read the user's cursors) and the locale (LANG, the LC_ variables, the LANGUAGE
// list) are names; the time zone (TZ, joined to the zone folder by Qt) a relative path of
// names inside that folder ("Europe/Paris", not "../../home/u/zone" nor "/etc/localtime");
// the platform and the input method (QT_QPA_PLATFORM, QT_IM_MODULE) names, a list of them
// between ";", without options ("offscreen:configfile=…" names a file the platform reads),
// and each platform one that draws on the session's own display, the X server's or the
// Wayland compositor's ("xcb", "wayland", in any letters), not one that serves the window to
// others ("vnc"), draws it nowhere ("offscreen") or on the machine's screen past the display
// server ("eglfs"): Qt then chooses the display's own. Any other value is kept as it is.
bool keepsValue(std::string_view name, std::string_view value);

// The session's folders, by the variables that name them.
enum class SessionFolder { home, config, data, cache, state };  // HOME, XDG_CONFIG_HOME, …

// What a secure start recorded of the session's folders: the session's entry of each
// variable ("HOME=/home/u"), the first where it names one twice; null where it names none.
struct SessionFolders {
    std::array<const char*, 5> entries{};  // in the order of SessionFolder
};

// Drops from `environment` ("NAME=value" entries ended by a null pointer) every entry whose
// variable keeps() refuses, whose value keepsValue() refuses, or that has no "=", in place:
// the kept entries move up in their order and null pointers fill the slots they leave; a
// HOME entry kept is the home of nothing's ("HOME=/var/empty"). The session's entries of
// its folders are recorded in `folders` first: their text stays where it is. It takes no
// memory and calls no library, so it can run before any library's constructor.
void keepOnlySafe(char** environment, SessionFolders& folders);

// The program's pre-initialiser, which the loader calls with the arguments and the
// environment it hands the program: at a secure start, keepOnlySafe() over the process's
// own environment, recording the session's folders for the rest of the run, and "/" made
// the current folder. Placed by the program in its `.preinit_array`.
void atExec(int argc, char** argv, char** environment);

// The session's own value of the variable that names `folder`, by its bytes: in a secure
// start what atExec() recorded, else the environment's. Empty where the session named none.
// Brimvel's own code reads the home and XDG folders here alone (PathRoots).
QByteArray sessionFolder(SessionFolder folder);

// In a secure start, from `main` before it changes a variable: holds what atExec() kept of the
// session's environment, for the programs the application starts (programEnvironment()).
void holdSessionEnvironment();

// The environment of a program the application starts (as the user, in a process of its
// own), ended by a null pointer: the process's own; in a secure start the session's as the
// start kept it (held by holdSessionEnvironment()), with the session's home and XDG folders,
// and nothing the process set for itself since (the home of nothing, the display's cookie it
// implied, the bus kept to its sockets, the switches of the graphics drivers' caches, which
// would slow every start of the user's programs). The entries are the process's environment's
// and the session's own text.
std::vector<char*> programEnvironment();

// In a secure start, from `main` before the application object exists: HOME the home of
// nothing also where the session named none (the libraries would ask the user database for
// the home then; the loader's environment has no slot for a variable more), and the display's
// cookie where the session keeps it: XAUTHORITY the home's ".Xauthority" where the session
// named none, as the X libraries would have read it in the session's home.
void keepLibrariesOutOfTheHome();

// Whether `address` (libdbus's list of addresses, ';' between them) names sockets alone, at
// least one: each of its addresses "unix:" with a path or an abstract name. Any other
// ("unixexec:", "autolaunch:", "tcp:", a listening form, none at all) may have libdbus start
// a program, or reach what a program of any user may answer.
bool socketsOnly(std::string_view address);

// In a secure start, from `main` before the application object exists: the session bus's
// address (DBUS_SESSION_BUS_ADDRESS) keeps its sockets alone; where it names none, the bus
// in the runtime folder, where libdbus would look before it starts dbus-launch to find one.
void keepBusesToSockets();

// The doors of libdbus through which a connection to a bus is made (dbus_connection_open,
// its private form, dbus_bus_get and its private form), which the program stands in front
// of: in a secure start they open only sockets' addresses (socketsOnly(); a bus by its kind
// by the address its variable names, the system's by its own), and refuse any other with
// libdbus's error for a bad address; else they open what libdbus opens.
enum class BusDoor { open, openPrivate, get, getPrivate };
void* openBus(BusDoor door, const char* address, int kind, void* error);

// The cursor library's theme for the X display `display` (libXcursor's XcursorGetTheme, which
// the program stands in front of: the library asks it for the theme each time it looks a
// cursor up, and joins the answer to each icon folder). Whatever named the theme (the
// session's XCURSOR_THEME, the X server's resources, whose Xcursor.theme any program on the
// display may set, or the desktop's settings, whose Gtk/CursorThemeName Qt hands the library),
// a secure start answers only a name (isName()), else none, and the library takes its
// "default" theme; else the library's own answer.
char* cursorTheme(void* display);

// Switches off, for the rest of the run, every graphics driver's own disk cache of compiled
// shaders, in a secure start. A driver keeps in the home's cache folder the machine code it
// compiled for each shader (Mesa's llvmpipe, which draws wherever there is no graphics card,
// in ~/.cache/mesa_shader_cache), and runs what it finds there at a later start; an entry
// carries only a checksum anyone can compute, so a program of the user's may put its own
// code there. Mesa reads its switch (and the older name of it) and NVIDIA's driver its own
// when the first screen of GL is made, in the application object's set-up, so they are set
// before that object exists: the loader's environment, compacted in place at exec, has no
// room for a new variable, and the C library takes that very array over after the
// pre-initialisers, so they are set from `main`. The GL dispatch libraries Qt links load
// no driver before then.
void switchOffDriverCaches();

// The system's folders of Qt's plugins and QML modules, as Qt was built. Read before the
// application object exists, so that no qt.conf beside the program moves them.
struct Folders {
    QString plugins;
    QString qml;
};
Folders systemFolders();

// Makes the system's plugin folder Qt's only one, in a secure start. Before the application
// object exists, it also keeps Qt from adding the program's own folder while that object is
// made (Qt replays a change made before as it sets its folders up, and removes what the
// change removed); after, it takes out what Qt added then, should it have.
void confinePlugins(const Folders& folders);

// The QML import paths of a secure start, first searched first: the program's own modules
// (qrc:/qt/qml), Qt's own that are built into its libraries, and the system's QML folder.
QStringList importPaths(const Folders& folders);

} // namespace SecureStart
