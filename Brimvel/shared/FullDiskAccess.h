#pragma once

#include <QString>

// Whether the application holds the system's Full Disk Access right at this moment.
//
// On macOS the probe opens the system-wide privacy database, which the system lets a
// process read only while it holds the right. This machine has no such right and no
// such database, so the probe stands in: access counts as granted unless one of two
// switches says otherwise, so the onboarding, limited mode, polling and relaunch log
// can be seen and tried here:
//   - the environment variable BRIMVEL_FDA_DENIED set to "1" (for the whole run), or
//   - the user default "brimvel.debug.fdaDenied" set to true. The defaults file is read
//     afresh at every probe, so setting the key back to false while the application
//     runs plays the user granting access (the 2-second polling then notices it).
// The switches apply on macOS too. Safe to call from any thread.
namespace FullDiskAccess {

inline const QString deniedDefaultsKey = QStringLiteral("brimvel.debug.fdaDenied");
inline constexpr const char* deniedEnvironmentVariable = "BRIMVEL_FDA_DENIED";

bool isGranted();

// Whether a switch above marks access as denied.
bool deniedBySwitch();

// The macOS probe: opening `path` for reading, reading at most one byte and closing it
// all succeed. Every failure answers false.
bool canReadOneByte(const QString& path);

} // namespace FullDiskAccess
