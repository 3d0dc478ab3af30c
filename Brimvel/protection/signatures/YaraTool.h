#pragma once

#include <QString>

#include <optional>

// Where the signature scanner helper `yr` and our own rules file are found. The
// application's "bundle" here is its helpers folder: <prefix>/libexec/brimvel next to
// the installed program, or the build tree's libexec/brimvel when run from the build.
namespace YaraTool {

// helpersFolder + "/yr" when an executable file is there, else nothing.
std::optional<QString> url(const QString& helpersFolder);

// The helpers folder of the running program: "../libexec/brimvel" from the program's
// folder when the helper is there, else the build tree's helpers folder.
QString helpersFolder();

// Our own rules file ("brimvel.yar") in the helpers folder, when it is there.
std::optional<QString> ownRules(const QString& helpersFolder);

} // namespace YaraTool
