#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class BundleInfo;

// The small append-only log "~/Library/Logs/Brimvel/fda-relaunch.log" that records the
// steps of the Full Disk Access relaunch: System Settings opened from the application,
// what the quit handler saw and decided, whether the relaunch watcher started. Nothing
// reads it back; it is cut back to its newest part whenever it grows past a cap.
//
// Every line: the time in ISO 8601 (UTC, whole seconds), a tag, then " key=value" per
// field, with each line feed inside a value turned into a space:
//   2025-03-04T05:07:30Z relaunch_scheduled ok=true watcher_exit=0
struct RelaunchLog {
    using Field = std::pair<QString, QString>;

    // Cut back when the file holds more than this, keeping about `keepBytes`.
    static constexpr qint64 maxBytes = 65536;
    static constexpr qint64 keepBytes = 32768;

    // Writes one line (without its line break). Never fails to the caller.
    std::function<void(const QString& line)> write;

    // The production log at fileURL().
    static RelaunchLog live();
    // A log that appends to `path` with the production caps.
    static RelaunchLog at(const QString& path);
    // A log that writes nothing.
    static RelaunchLog none();

    // "<home>/Library/Logs/Brimvel/fda-relaunch.log" under the current path roots.
    static QString fileURL();

    // Appends `line` and a line feed to the file at `path`, creating its folder. When the
    // file already holds more than `maxBytes`, it is first cut back to its last `keep`
    // bytes, starting after the first line feed among them (all of them when they hold
    // none), and replaced atomically. All of it under the file's lock (LogAppend), so a
    // line another process appends meanwhile is not lost. Every failure costs at most
    // this line, which is then taken back whole.
    static void append(const QString& line, const QString& path, qint64 maxBytes, qint64 keep);

    // One line: time, tag, fields.
    static QString line(const QDateTime& at, const QString& tag, const QList<Field>& fields);

    // The "relaunch_scheduled" line: ok, watcher_exit ("nil" without a status) and, only
    // when given, error.
    static QString relaunchScheduled(bool ok, std::optional<int> watcherExit, const std::optional<QString>& error,
                                     const QDateTime& at);

    // "<CFBundleShortVersionString>(<CFBundleVersion>)", a missing or non-text value
    // written as "?": "1.4(210)", "1.4(?)".
    static QString appVersion(const BundleInfo& bundle);

    static QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
};
