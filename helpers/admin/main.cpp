// brimvel-admin: the administrator's part of a batch (see CMakeLists.txt beside this file).
#include "BatchSupervisor.h"
#include "LaunchItemCheck.h"
#include "LaunchItemTrash.h"
#include "LineEdit.h"
#include "Options.h"
#include "RootDefaults.h"

#include <cstdio>
#include <cstring>

// Takes the process defaults before looking at any argument, then picks one of four commands by
// the first word, has the rest parsed into one Options, and returns what that command's function
// gives as the exit status.
int main(int argc, char** argv)
{
    // Nothing of the caller's process settings is kept: see RootDefaults.h.
    takeRootDefaults();
    // Run without arguments, argv[1] is the null that ends argv, which strcmp must not be given.
    const char* command = argc > 1 ? argv[1] : "";
    Options options;
    const bool known = std::strcmp(command, "batch") == 0 || std::strcmp(command, "disable-line") == 0
                       || std::strcmp(command, "trash-launch-item") == 0
                       || std::strcmp(command, "check-launch-item") == 0;
    // An unknown command stops here before its options are parsed; in "check-launch-item --plist
    // PATH", argv[2] is "--plist".
    if (!known || !options.parse(argc, argv, 2, {"pause-at"})) {
        std::fprintf(stderr, "usage: brimvel-admin batch --seconds N --token HEX [--deadline MS] [--output-bound BYTES] "
                             "--script TEXT\n"
                             "       brimvel-admin disable-line --root DIR --file RELATIVE --digest SHA256 --line N "
                             "--hash SHA256 --stamp YYYY-MM-DD\n"
                             "       brimvel-admin trash-launch-item --uid N --home DIR --trash DIR --plist PATH "
                             "--plist-stat STAT --plist-digest SHA256 --plist-name NAME [--program PATH "
                             "--program-stat STAT --program-name NAME]\n"
                             "       brimvel-admin check-launch-item --plist PATH\n");
        return 2;
    }
    if (std::strcmp(command, "batch") == 0)
        return runBatch(options);
    if (std::strcmp(command, "trash-launch-item") == 0)
        return trashLaunchItem(options);
    if (std::strcmp(command, "check-launch-item") == 0)
        return checkLaunchItem(options);
    // Only "disable-line" is left: a name added to the test above without its own branch would end
    // up here and run as that command.
    return disableLine(options);
}
