/*
 * Checks the rule that decides whether the application should be started again after it is asked
 * to quit, together with the log line that explains the decision. A table row supplies the
 * evidence (quit event, sender, access when System Settings was opened, access now) and the
 * expected text. The test passes the decision into the log line at a fixed time, so one string
 * comparison covers both. A separate test pins which bundle identifiers count as System Settings.
 */
#include "shared/RelaunchDecision.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using RelaunchDecision::code;

// Fixed, so that the time at the start of the expected line is known and the log text can be
// compared whole.
const QDateTime at = QDateTime::fromString(QStringLiteral("2025-03-04T05:06:07Z"), Qt::ISODate);

// Builds the standard quit event, aevt/quit. Without an argument it carries no reason, which the
// log writes as "reason=none"; with one, such as code("logo"), the log shows the four characters
// again.
QuitEvent quit(std::optional<quint32> reason = std::nullopt)
{
    return QuitEvent{code("aevt"), code("quit"), reason, std::nullopt};
}

// One row of the table. The evidence is given in the order event, sender, access when System
// Settings was opened, access now. An empty optional means "not known", which differs from false:
// the third one empty is logged as "nil" and leads to a skip.
struct DecisionCase {
    const char* label;
    QuitEvidence evidence;
    const char* line;  // after the time
};

// GoogleTest finds this by argument-dependent lookup and names the row by its label; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const DecisionCase& value, std::ostream* out)
{
    *out << value.label;
}

class RelaunchDecisionLine : public testing::TestWithParam<DecisionCase> {};

// The line ends up holding "decision=relaunch" or "decision=skip", so a wrong decision fails here
// as well as a wrong wording.
TEST_P(RelaunchDecisionLine, DecidesAndExplains)
{
    const DecisionCase& item = GetParam();
    const bool relaunch = RelaunchDecision::shouldRelaunch(item.evidence);
    // The decision is handed over as an argument, so what is compared is the result of the call
    // above.
    const QString line = RelaunchDecision::logLine(item.evidence, relaunch, at);
    EXPECT_EQ(line, QStringLiteral("2025-03-04T05:06:07Z should_terminate ") + QLatin1String(item.line));
}

// The sender for the rows in which System Settings itself asks for the quit.
const QString settingsApp = QStringLiteral("com.apple.systempreferences");

INSTANTIATE_TEST_SUITE_P(
    Table, RelaunchDecisionLine,
    testing::Values(
        // The application's own Quit: no event at all.
        DecisionCase{"ownQuit", QuitEvidence{std::nullopt, std::nullopt, false, true},
                     "apple_event=none quit_by_ae=false reason=none had_access_when_opened=false access_now=true "
                     "decision=skip"},
        // Another application's quit event without a reason, after the user opened System
        // Settings without access and granted it.
        DecisionCase{"grantedThenQuit", QuitEvidence{quit(), QStringLiteral("com.example.other"), false, true},
                     "apple_event=aevt/quit quit_by_ae=true reason=none had_access_when_opened=false "
                     "access_now=true decision=relaunch sender=com.example.other"},
        // System Settings never opened from the application.
        DecisionCase{"neverOpened", QuitEvidence{quit(), std::nullopt, std::nullopt, true},
                     "apple_event=aevt/quit quit_by_ae=true reason=none had_access_when_opened=nil "
                     "access_now=true decision=skip"},
        // Log out after access was newly granted, not from System Settings.
        DecisionCase{"logOut", QuitEvidence{quit(code("logo")), QStringLiteral("com.apple.loginwindow"), false, true},
                     "apple_event=aevt/quit quit_by_ae=true reason=logo had_access_when_opened=false "
                     "access_now=true decision=skip sender=com.apple.loginwindow"},
        // From System Settings, whatever the reason.
        DecisionCase{"fromSettingsWithShutdownReason", QuitEvidence{quit(code("shut")), settingsApp, false, true},
                     "apple_event=aevt/quit quit_by_ae=true reason=shut had_access_when_opened=false "
                     "access_now=true decision=relaunch sender=com.apple.systempreferences"},
        DecisionCase{"fromNewerSettings",
                     QuitEvidence{quit(code("rest")), QStringLiteral("com.apple.settings.PrivacySecurity.extension"),
                                  false, true},
                     "apple_event=aevt/quit quit_by_ae=true reason=rest had_access_when_opened=false "
                     "access_now=true decision=relaunch sender=com.apple.settings.PrivacySecurity.extension"},
        // A reason that does not end the session.
        DecisionCase{"otherReason", QuitEvidence{quit(code("xyzw")), std::nullopt, false, true},
                     "apple_event=aevt/quit quit_by_ae=true reason=xyzw had_access_when_opened=false "
                     "access_now=true decision=relaunch"},
        // Still denied.
        DecisionCase{"stillDenied", QuitEvidence{quit(), settingsApp, false, false},
                     "apple_event=aevt/quit quit_by_ae=true reason=none had_access_when_opened=false "
                     "access_now=false decision=skip sender=com.apple.systempreferences"},
        // Access was already held when System Settings opened.
        DecisionCase{"hadAccessAlready", QuitEvidence{quit(), settingsApp, true, true},
                     "apple_event=aevt/quit quit_by_ae=true reason=none had_access_when_opened=true "
                     "access_now=true decision=skip sender=com.apple.systempreferences"},
        // Not a quit event; unprintable bytes of a code are written "?".
        DecisionCase{"notQuit",
                     QuitEvidence{QuitEvent{code("aevt"), 0x6f647f01u, std::nullopt, std::nullopt}, settingsApp,
                                  false, true},
                     "apple_event=aevt/od?? quit_by_ae=false reason=none had_access_when_opened=false "
                     "access_now=true decision=skip sender=com.apple.systempreferences"},
        // A sender identifier with a line break stays on one line.
        DecisionCase{"senderWithLineBreak", QuitEvidence{quit(), QStringLiteral("odd\nsender"), false, true},
                     "apple_event=aevt/quit quit_by_ae=true reason=none had_access_when_opened=false "
                     "access_now=true decision=relaunch sender=odd sender"}));

// The older identifier has to match in full, the newer ones by what they begin with.
TEST(RelaunchDecision, SystemSettingsIdentifiers)
{
    EXPECT_TRUE(RelaunchDecision::isSystemSettings(QStringLiteral("com.apple.systempreferences")));
    EXPECT_TRUE(RelaunchDecision::isSystemSettings(QStringLiteral("com.apple.settings.Storage")));
    // The bare beginning is not enough; a further part has to follow it, as ".Storage" does above.
    EXPECT_FALSE(RelaunchDecision::isSystemSettings(QStringLiteral("com.apple.settings")));
    // Being longer than the older identifier is no match, since that one is not treated as a
    // beginning.
    EXPECT_FALSE(RelaunchDecision::isSystemSettings(QStringLiteral("com.apple.systempreferences.helper")));
}

} // namespace
