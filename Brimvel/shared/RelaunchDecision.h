#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The quit request the application is handling, as the system describes it (on macOS
// the Apple event being handled: its class and ID, its quit reason, its sender).
struct QuitEvent {
    quint32 eventClass = 0;
    quint32 eventID = 0;
    std::optional<quint32> reason;    // the "why?" attribute
    std::optional<qint32> senderPID;  // the "spid" attribute

    bool operator==(const QuitEvent&) const = default;

    // The standard quit event, "aevt"/"quit".
    bool isQuit() const;
};

// What the quit handler knows when it decides whether to reopen the application after
// System Settings quit it for a newly granted Full Disk Access.
struct QuitEvidence {
    std::optional<QuitEvent> event;
    // The bundle identifier of the application that asked to quit, when one was found.
    std::optional<QString> sender;
    // Whether access was held when System Settings was last opened from the application;
    // absent when it was never opened in this run.
    std::optional<bool> hadAccessWhenSettingsOpened;
    bool accessNow = false;

    bool operator==(const QuitEvidence&) const = default;
};

namespace RelaunchDecision {

// "com.apple.systempreferences", or any identifier beginning "com.apple.settings.".
bool isSystemSettings(const QString& bundleIdentifier);

// Relaunch only when System Settings was opened from the application without access,
// the quit is a quit event, access is granted now, and the quit came from System
// Settings, or carries no reason, or a reason that does not end the user's session.
bool shouldRelaunch(const QuitEvidence& evidence);

// The "should_terminate" line of the relaunch log for this evidence and decision.
QString logLine(const QuitEvidence& evidence, bool relaunch, const QDateTime& at);

// A four-character code, most significant byte first; bytes outside 32...126 as "?".
QString fourCharCode(quint32 code);
constexpr quint32 code(const char (&text)[5])
{
    return (quint32(quint8(text[0])) << 24) | (quint32(quint8(text[1])) << 16) | (quint32(quint8(text[2])) << 8)
           | quint32(quint8(text[3]));
}

} // namespace RelaunchDecision
