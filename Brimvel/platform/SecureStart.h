#pragma once

#include <QString>
#include <QStringList>

#include <string_view>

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
// A start that is not secure (a user's build, a copy without the bit) keeps its
// environment and its options as they are.
namespace SecureStart {

// Whether the kernel started this process set-ID (the loader's secure mode).
bool active();

// Whether a secure start keeps the session's variable `name`: the display and its
// authority, the session bus, the runtime folder, the home and the user's XDG folders, the
// user's name, the search path of the programs it starts (as the user, outside this process), the
// locale and the time zone, the screen's scale and the cursor, the accessibility switch,
// the names of the platform and the input method (plugins looked up in the system's plugin
// folder alone), and Brimvel's own settings. Nothing else: what is not named here is
// dropped, whatever it is.
bool keeps(std::string_view name);

// Drops from `environment` ("NAME=value" entries ended by a null pointer) every entry whose
// variable keeps() refuses, or that has no "=", in place: the kept entries move up in their
// order and null pointers fill the slots they leave. It takes no memory and calls no
// library, so it can run before any library's constructor.
void keepOnlySafe(char** environment);

// The program's pre-initialiser, which the loader calls with the arguments and the
// environment it hands the program: at a secure start, keepOnlySafe() over the process's
// own environment. Placed by the program in its `.preinit_array`.
void atExec(int argc, char** argv, char** environment);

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
