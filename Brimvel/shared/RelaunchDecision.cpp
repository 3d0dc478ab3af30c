/*
 * Decides whether a quit should be followed by a relaunch, and turns the evidence behind that
 * decision into a log line. Both steps read the same QuitEvidence and keep no state. The log
 * function is handed the decision and does not work it out again.
 */
#include "shared/RelaunchDecision.h"

#include "shared/FDAChecker.h"
#include "shared/RelaunchLog.h"

bool QuitEvent::isQuit() const
{
    return eventClass == RelaunchDecision::code("aevt") && eventID == RelaunchDecision::code("quit");
}

namespace RelaunchDecision {

bool isSystemSettings(const QString& bundleIdentifier)
{
    return bundleIdentifier == u"com.apple.systempreferences" || bundleIdentifier.startsWith(u"com.apple.settings.");
}

bool shouldRelaunch(const QuitEvidence& evidence)
{
    if (evidence.hadAccessWhenSettingsOpened != false)  // absent, or access was held
        return false;
    if (!evidence.event || !evidence.event->isQuit())
        return false;
    if (!evidence.accessNow)
        return false;
    // An unknown sender counts as not being System Settings, which leaves the decision to the
    // reason.
    const bool fromSystemSettings = evidence.sender && isSystemSettings(*evidence.sender);
    const std::optional<quint32>& reason = evidence.event->reason;
    // System Settings as the sender outweighs whatever reason is given. For other senders a
    // missing reason passes, and only one listed in sessionEndingReasons prevents the relaunch.
    return fromSystemSettings || !reason || !FDAChecker::sessionEndingReasons.contains(*reason);
}

QString fourCharCode(quint32 code)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const quint8 byte = quint8((code >> shift) & 0xff);
        text += byte >= 32 && byte <= 126 ? QChar(byte) : QChar(u'?');
    }
    return text;
}

QString logLine(const QuitEvidence& evidence, bool relaunch, const QDateTime& at)
{
    const std::optional<QuitEvent>& event = evidence.event;
    // These six fields are written whatever is known, with "none" or "nil" for an absent value, so
    // "nil" stays distinct from a recorded false.
    QList<RelaunchLog::Field> fields{
        {QStringLiteral("apple_event"),
         event ? fourCharCode(event->eventClass) + u'/' + fourCharCode(event->eventID) : QStringLiteral("none")},
        {QStringLiteral("quit_by_ae"), RelaunchLog::boolText(event && event->isQuit())},
        {QStringLiteral("reason"),
         event && event->reason ? fourCharCode(*event->reason) : QStringLiteral("none")},
        {QStringLiteral("had_access_when_opened"),
         evidence.hadAccessWhenSettingsOpened ? RelaunchLog::boolText(*evidence.hadAccessWhenSettingsOpened)
                                              : QStringLiteral("nil")},
        {QStringLiteral("access_now"), RelaunchLog::boolText(evidence.accessNow)},
        {QStringLiteral("decision"), relaunch ? QStringLiteral("relaunch") : QStringLiteral("skip")},
    };
    if (evidence.sender)
        fields.append({QStringLiteral("sender"), *evidence.sender});
    return RelaunchLog::line(at, QStringLiteral("should_terminate"), fields);
}

} // namespace RelaunchDecision
