#pragma once

#include <QString>

// Our program for the administrator's part of a batch, `brimvel-admin`: it runs a batch's
// script under a time limit and makes the edits that need root (a line of a system-wide
// start-up file). It lives in the helpers folder: <prefix>/libexec/brimvel next to the
// installed program, or the build tree's libexec/brimvel when run from the build.
namespace AdministratorHelper {

// The helper's path, its links resolved: in the installed helpers folder when it is there,
// else in the build tree's.
QString path();

// Whether no one but root can change the program at the path (OnlyRoot::canChange, the
// path cleaned first). The line the batch runs as root checks the same, so both give one
// answer before any password prompt. A path that cannot be looked up gives false.
bool onlyRootCanChange(const QString& path);

} // namespace AdministratorHelper
