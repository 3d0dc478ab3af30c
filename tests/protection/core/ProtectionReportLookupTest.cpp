/*
 * Looks up findings by file path in the latest report of a ProtectionCore, and checks that the
 * lookup signals only when the findings differ and that it survives the core.
 */
#include "ProtectionCoreHarness.h"
#include "QtPrinters.h"
#include "protection/core/ProtectionReportLookup.h"

#include <gtest/gtest.h>

namespace {

using namespace ProtectionTesting;

TEST(ProtectionReportLookup, AnswersFromTheReportAndSignalsOnlyRealChanges)
{
    Harness h;
    const QString plist = h.home + u"/Library/LaunchAgents/evil.plist"_s;
    const ProtectionFinding agent = launchFinding(u"com.evil"_s, plist, std::nullopt, {ProtectionRule::d1});
    const ProtectionFinding cron = cronFinding(1, u"curl x | sh"_s);
    h.scanned.findings = {cron, agent};
    ProtectionCore& core = h.make();
    ProtectionReportLookup lookup(&core);
    // The lookup is refreshed through this callback, so each change of the core reaches update(),
    // which decides whether to signal.
    core.onChange = [&] { lookup.update(); };
    int changes = 0;
    QObject::connect(&lookup, &ProtectionFindingLookup::findingsChanged, [&] { ++changes; });

    EXPECT_FALSE(lookup.finding(plist));  // no report yet
    h.scanNow();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(lookup.finding(plist), agent);
    EXPECT_FALSE(lookup.finding(plist + u".bak"_s));

    h.scanNow();  // the same findings again
    EXPECT_EQ(changes, 1);

    // Trusting takes the finding out of the report without a new scan, so the path has no answer
    // any more and a second signal follows.
    core.trust(agent);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(lookup.finding(plist));
}

TEST(ProtectionReportLookup, AGoneCoreAnswersNothing)
{
    Harness h;
    h.scanned.findings = {launchFinding(u"com.a"_s, u"/a.plist"_s, std::nullopt)};
    h.make();
    h.scanNow();
    ProtectionReportLookup lookup(h.core.get());
    EXPECT_TRUE(lookup.finding(u"/a.plist"_s));
    // The lookup outlives the core here and must notice that it is gone instead of using a
    // dangling pointer.
    h.core.reset();
    EXPECT_FALSE(lookup.finding(u"/a.plist"_s));
}

} // namespace
