#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What kind of program a file's first bytes make it.
enum class ExecutableKind {
    machO,           // a Mach-O image (32 or 64 bit, either byte order); on this machine an ELF image too
    universal,       // a universal (fat) Mach-O with a plausible architecture count
    script,          // a "#!" script
    compiledScript,  // a compiled AppleScript or JavaScript-for-Automation script
};

// Whether a file is something that runs, told from its first bytes: the signature scanner
// looks only at files whose header gives a kind. Callers chain the two calls, kind() of
// header(), and take a missing header for no program. Callable from any thread.
namespace ExecutableSniffer {

// The first bytes (at most 8) of a regular file; nothing for a missing path, a link, a
// folder, a device or a pipe, or when the read fails.
std::optional<QByteArray> header(const QString& path);

// The kind of program a header begins; nothing when it begins none.
std::optional<ExecutableKind> kind(const QByteArray& header);

} // namespace ExecutableSniffer
