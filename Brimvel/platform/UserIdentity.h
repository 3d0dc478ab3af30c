#pragma once

#include <QString>
#include <QtGlobal>

// Who the program runs as.
namespace UserIdentity {

// The process's real user id (getuid), as launchd's per-user domain "gui/<uid>" and
// the permissions repair name the user.
quint32 realUserID();

// The login shell of the real user's password-database entry; empty when there is
// none.
QString loginShellPath();

} // namespace UserIdentity
