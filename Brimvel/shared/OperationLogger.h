#pragma once

#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <functional>

// The program's own log: one plain text file per calendar day,
// "~/Library/Logs/Brimvel/brimvel-yyyy-MM-dd.log", one line per finished operation, under
// the room the user was in, with what it counted and the bytes it took, also where that is
// one task and no bytes or nothing at all (the log's readers read every line so):
//   [2024-03-09 14:05:33] [Clean] Cleaned 4 items (20 KB) — Success
//   [2024-03-09 14:05:33] [Optimize] Flush DNS Cache 1 item (Zero KB) — Failed: exit code 1
// The settings' own notices too, as a reading or a save of nothing counted:
//   [2024-03-09 14:05:33] [Settings] Read settings 0 items (Zero KB) — Failed: …
// Logging never fails its caller: a line that cannot be written is lost, nothing else; a
// line is written whole or not at all (LogAppend), also by several processes at once.
// Used on the main thread.
class OperationLogger {
public:
    struct Deps {
        QString logDirectory;                // empty: PathRoots::current().logs()
        std::function<QDateTime()> now;      // empty: the current time
        QTimeZone timeZone = QTimeZone::systemTimeZone();
    };

    OperationLogger();
    explicit OperationLogger(Deps deps);

    // The process-wide logger; making it creates the log folder.
    static OperationLogger& shared();

    // The notice the application gives the user defaults (UserDefaults::setStandardNotice):
    // one "Settings" line of the shared log per sentence, under "Read settings" or "Save
    // settings" as the sentence tells of the file read or of a change saved, in the format
    // of every line, with no items and no bytes (it tells of no removal).
    static UserDefaults::SortedNotice settingsNotice();

    // Writes one line. `result` is "Success", "Failed", "Failed: " + a description, or
    // "Unknown". Counts and byte totals are unsigned, as the rooms count them, so no
    // caller narrows or clamps a total on the way here.
    void log(const QString& category, const QString& action, quint64 count, quint64 bytes, const QString& result);
    // The line without its time stamp: "[Clean] Cleaned 4 items (20 KB) — Success".
    static QString entryText(const QString& category, const QString& action, quint64 count, quint64 bytes,
                             const QString& result);

    // Today's file, whether or not it exists yet. Creates nothing.
    QString logFileURL() const;
    QString logDirectory() const { return m_directory; }

    // "yyyy-MM-dd HH:mm:ss" in the logger's time zone, ASCII digits whatever the locale.
    QString timestamp(const QDateTime& time) const;

    // Appends the text (the caller supplies the line feed) to today's file, creating
    // the folder and the file when missing; every failure is dropped.
    void appendToLogFile(const QString& text);

private:
    QString fileFor(const QDateTime& time) const;
    void append(const QString& text, const QDateTime& time);

    QString m_directory;
    std::function<QDateTime()> m_now;
    QTimeZone m_timeZone;
};
