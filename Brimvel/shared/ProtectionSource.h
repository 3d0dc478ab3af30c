#pragma once

#include "shared/FileOrigin.h"
#include "shared/HistoryShell.h"
#include "shared/SignatureMatch.h"
#include "shared/StartupItem.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <concepts>
#include <optional>
#include <utility>
#include <variant>

// What a protection finding is about: one of six cases, each with its data. Equal when
// the case and every field of it are equal.
//
//     const ProtectionSource source = ProtectionSource::CronLine{3, line};
//     if (const auto* cron = source.as<ProtectionSource::CronLine>()) …
struct ProtectionSource {
    // A launch agent or daemon.
    struct LaunchItem {
        StartupItem item;
        bool operator==(const LaunchItem&) const = default;
    };
    // A line of a shell start-up file.
    struct ShellLine {
        QString path;  // the shell start-up file
        int line = 0;  // the line's number as the shell-file scanner counts it
        QString text;
        bool operator==(const ShellLine&) const = default;
    };
    // A line of the user's crontab.
    struct CronLine {
        int line = 0;
        QString text;
        bool operator==(const CronLine&) const = default;
    };
    // A command of a shell history file.
    struct HistoryCommand {
        QString path;  // the history file
        HistoryShell shell = HistoryShell::zsh;
        std::optional<QDateTime> date;  // when it was run, if the history records it
        int positionFromEnd = 0;        // 1 for the last command of the file
        QString text;                   // the command
        int occurrences = 0;            // how often the command occurs in the history
        bool operator==(const HistoryCommand&) const = default;
    };
    // A running (or lately seen) process.
    struct Process {
        qint32 pid = 0;
        quint64 startTime = 0;  // as the process table gives it (microseconds since 1970)
        QString executable;     // path of the program
        QString commandLine;
        bool running = false;  // alive when seen
        bool operator==(const Process&) const = default;
    };
    // A file the signature scanner looked at.
    struct File {
        QString path;
        QString sha256;  // lower-case hex digest of the content
        QList<SignatureMatch> matches;
        FileOrigin origin;
        bool operator==(const File&) const = default;
    };

    // The cases in their fixed order; Kind numbers them the same way.
    using Case = std::variant<LaunchItem, ShellLine, CronLine, HistoryCommand, Process, File>;
    enum class Kind { launchItem, shellLine, cronLine, historyCommand, process, file };

    Case value;

    ProtectionSource() = default;
    template <typename T>
        requires std::constructible_from<Case, T&&> && (!std::same_as<std::remove_cvref_t<T>, ProtectionSource>)
    ProtectionSource(T&& source) : value(std::forward<T>(source))
    {
    }

    Kind kind() const { return static_cast<Kind>(value.index()); }

    // The case's data, or null when the source is another case.
    template <typename T>
    const T* as() const
    {
        return std::get_if<T>(&value);
    }

    bool operator==(const ProtectionSource&) const = default;
};
