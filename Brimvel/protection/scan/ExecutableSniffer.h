#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What a file's first bytes say it is.
enum class ExecutableKind {
    machO,           // a Mach-O image
    universal,       // a fat (universal) Mach-O
    script,          // "#!"
    compiledScript,  // a compiled AppleScript or JavaScript-for-Automation script
    elf,             // an ELF image, the executables of this machine
};

// Tells from at most eight leading bytes whether a file is something that runs.
namespace ExecutableSniffer {

// The most bytes a header holds.
constexpr qsizetype headerSize = 8;

// The first bytes (at most eight) of a regular file, opened without following a final
// symbolic link and without blocking; absent for anything that is not a readable
// regular file.
std::optional<QByteArray> header(const QString& path);

// The kind the bytes announce; absent when they announce none.
std::optional<ExecutableKind> kind(const QByteArray& header);

} // namespace ExecutableSniffer
