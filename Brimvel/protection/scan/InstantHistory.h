#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <optional>

// The user's login shell as instant history knows it.
enum class LoginShell { zsh, bash, other };

// Why turning instant history on added nothing. Each carries the start-up file's name.
struct InstantHistoryError {
    enum class Case { backupFailed, unreadable, readOnly, danglingLink, changedWhileWorking, writeFailed };

    Case kind = Case::writeFailed;
    QString name;  // ".zshrc", not a path

    QString description() const;
    bool operator==(const InstantHistoryError&) const = default;
};

// Whether the login shell writes each command to its history at once, and turning that
// on by appending a two-line block to its start-up file, after a dated copy of the file
// went to the Trash. A file that is rewritten keeps its mode, owner and hard links.
namespace InstantHistory {

// The notification posted after it was turned on.
inline constexpr char didTurnOn[] = "InstantHistoryDidTurnOn";

using Reader = std::function<std::optional<QString>(const QString& path)>;
// Takes the file's bytes and the backup's name; false when the copy did not reach the
// Trash.
using Backup = std::function<bool(const QByteArray& bytes, const QString& name)>;

LoginShell shell(const QString& shellPath);

// The file's text (invalid UTF-8 replaced), links followed; absent when it is no
// readable regular file.
std::optional<QString> readFile(const QString& path);

bool isOn(LoginShell shell, const QString& home, const Reader& read = readFile);

// Nothing for other shells or when it is already on; otherwise the error that left the
// file as it was.
std::optional<InstantHistoryError> turnOn(LoginShell shell, const QString& home, const QDateTime& now,
                                          const QTimeZone& timeZone, const Backup& backup);
// The production backup: into the Trash through the system trasher, staged in the
// application's support folder.
Backup defaultBackup();

// The line that turns it on in the shell's start-up file.
QString settingLine(LoginShell shell);

} // namespace InstantHistory
