#pragma once

#include <QtGlobal>

// Who the program runs as.
namespace UserIdentity {

// The process's real user id (getuid), as launchd's per-user domain "gui/<uid>" and
// the permissions repair name the user.
quint32 realUserID();

} // namespace UserIdentity
