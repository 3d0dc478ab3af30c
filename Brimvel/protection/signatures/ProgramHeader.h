#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the first bytes of a file say about whether it runs: the signature scanner looks
// only at files that start like a program. Recognised: Mach-O (32 and 64 bit, either
// byte order), universal Mach-O (with a plausible architecture count), "#!" scripts,
// compiled AppleScript and JavaScript-for-Automation scripts, and, on this machine,
// ELF images.
namespace ProgramHeader {

// The first bytes (at most 8) of a regular file; nothing for a missing path, a link, a
// folder, a device or a pipe, or when the read fails. Callable from any thread.
std::optional<QByteArray> read(const QString& path);

// Whether the header is that of a program.
bool isProgram(const QByteArray& header);

} // namespace ProgramHeader
