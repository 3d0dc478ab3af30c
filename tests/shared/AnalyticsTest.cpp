/*
 * Checks how usage events travel from FunnelEvent through Analytics to its sinks, and with them
 * the version comparison and the install identity. Table tests pin the name and parameters that
 * events produce. The AnalyticsTest fixture hands Analytics factories that count their calls and
 * keep the last sink built, so a test can follow what configure() builds, drops or tears down and
 * what send() delivers. The order of configure() calls matters in those tests, because each call
 * is judged against the state the previous one left.
 */
#include "platform/BundleInfo.h"
#include "platform/UserDefaults.h"
#include "shared/Analytics.h"
#include "shared/AppVersion.h"
#include "shared/FunnelEvent.h"
#include "shared/HostedUsageClient.h"
#include "shared/InstallIdentity.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// One row of the event table: the event as its factory builds it, beside the name and parameters
// it must report. The label serves only the failure output, which is why two rows can expect the
// same name, as the two appLaunched rows do.
struct EventCase {
    const char* label;
    FunnelEvent event;
    QString name;
    EventParameters parameters;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of EventCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const EventCase& value, std::ostream* out)
{
    *out << value.label;
}

class FunnelEvents : public testing::TestWithParam<EventCase> {};

TEST_P(FunnelEvents, HaveTheirNameAndBucketedParameters)
{
    EXPECT_EQ(GetParam().event.name(), GetParam().name);
    EXPECT_EQ(GetParam().event.parameters(), GetParam().parameters);
}

using P = EventParameters;
using M = BrimvelModule;

// The rows sit on the bucket edges, and the two scales close differently. Seconds include both
// ends of the middle bucket: 29.9 gives <30s, 30 and 120 give 30-120s, 120.5 gives >120s. Sizes
// are decimal bytes and an edge belongs to the upper bucket: 499'999'999 is <500M, 500'000'000 is
// 0.5-2G, 2'000'000'000 is 2-10G, and exactly 10'000'000'000 is already >10G.
INSTANTIATE_TEST_SUITE_P(
    Table, FunnelEvents,
    testing::Values(
        EventCase{"appLaunched", FunnelEvent::appLaunched(true, false, QStringLiteral("2.1")),
                  QStringLiteral("appLaunched"),
                  P{{"first", "true"}, {"fda", "false"}, {"version", "2.1"}, {"edition", "main"}}},
        EventCase{"appLaunchedAgain", FunnelEvent::appLaunched(false, true, QStringLiteral("3.0.1")),
                  QStringLiteral("appLaunched"),
                  P{{"first", "false"}, {"fda", "true"}, {"version", "3.0.1"}, {"edition", "main"}}},
        EventCase{"appUpdated", FunnelEvent::appUpdated(QStringLiteral("1.2"), QStringLiteral("1.10")),
                  QStringLiteral("appUpdated"), P{{"from", "1.2"}, {"to", "1.10"}}},
        EventCase{"fdaGrantedJustUnder30", FunnelEvent::fdaGranted(29.9), QStringLiteral("fdaGranted"),
                  P{{"seconds", "<30s"}}},
        EventCase{"fdaGranted30", FunnelEvent::fdaGranted(30), QStringLiteral("fdaGranted"),
                  P{{"seconds", "30-120s"}}},
        EventCase{"fdaGranted120", FunnelEvent::fdaGranted(120), QStringLiteral("fdaGranted"),
                  P{{"seconds", "30-120s"}}},
        EventCase{"fdaGrantedOver120", FunnelEvent::fdaGranted(120.5), QStringLiteral("fdaGranted"),
                  P{{"seconds", ">120s"}}},
        EventCase{"firstScanCompleted", FunnelEvent::firstScanCompleted(1'999'999'999, true),
                  QStringLiteral("firstScanCompleted"), P{{"junk", "0.5-2G"}, {"fda", "true"}}},
        EventCase{"careRunCompleted", FunnelEvent::careRunCompleted(2'000'000'000, 2),
                  QStringLiteral("careRunCompleted"), P{{"freed", "2-10G"}, {"tasks", "2"}}},
        EventCase{"roomOpened", FunnelEvent::roomOpened(M::smartCare), QStringLiteral("roomOpened"),
                  P{{"room", "smartCare"}}},
        EventCase{"scanUnder500M", FunnelEvent::scanCompleted(M::home, 499'999'999), QStringLiteral("scanCompleted"),
                  P{{"room", "home"}, {"size", "<500M"}}},
        EventCase{"scan500M", FunnelEvent::scanCompleted(M::clutter, 500'000'000), QStringLiteral("scanCompleted"),
                  P{{"room", "clutter"}, {"size", "0.5-2G"}}},
        EventCase{"scanJustUnder10G", FunnelEvent::scanCompleted(M::home, 9'999'999'999),
                  QStringLiteral("scanCompleted"), P{{"room", "home"}, {"size", "2-10G"}}},
        EventCase{"scan10G", FunnelEvent::scanCompleted(M::home, 10'000'000'000), QStringLiteral("scanCompleted"),
                  P{{"room", "home"}, {"size", ">10G"}}},
        EventCase{"cleanCompleted", FunnelEvent::cleanCompleted(M::uninstall, 0), QStringLiteral("cleanCompleted"),
                  P{{"room", "uninstall"}, {"freed", "<500M"}}},
        EventCase{"actionTapped", FunnelEvent::actionTapped(M::protection, QStringLiteral("trust")),
                  QStringLiteral("actionTapped"), P{{"room", "protection"}, {"action", "trust"}}},
        EventCase{"fdaShown", FunnelEvent::fdaShown(), QStringLiteral("fdaShown"), P{}},
        EventCase{"fdaSkipped", FunnelEvent::fdaSkipped(), QStringLiteral("fdaSkipped"), P{}},
        EventCase{"careRunStarted", FunnelEvent::careRunStarted(), QStringLiteral("careRunStarted"), P{}},
        EventCase{"menuBarOpened", FunnelEvent::menuBarOpened(), QStringLiteral("menuBarOpened"), P{}}));

// Equality has to look at the kind of event and at its values: the same room built twice is equal,
// another room is not, and two events that both carry no parameters still differ.
TEST(FunnelEvent, EqualityComparesCaseAndValues)
{
    EXPECT_EQ(FunnelEvent::roomOpened(M::home), FunnelEvent::roomOpened(M::home));
    EXPECT_NE(FunnelEvent::roomOpened(M::home), FunnelEvent::roomOpened(M::clean));
    EXPECT_NE(FunnelEvent::fdaShown(), FunnelEvent::fdaSkipped());
}

// A sink that remembers what it received.
struct RecordingSink : AnalyticsSink {
    QList<QPair<QString, EventParameters>> received;
    void send(const QString& name, const EventParameters& parameters) override { received.append({name, parameters}); }
};

// The factories capture this, so an Analytics from make() must not outlive the fixture; as a local
// of the test body it is destroyed first. The shared pointers keep a sink readable after Analytics
// has let go of it.
class AnalyticsTest : public testing::Test {
protected:
    int hostedBuilt = 0;
    int hostedTornDown = 0;
    int serverBuilt = 0;
    QString hostedAppID;
    std::shared_ptr<RecordingSink> lastHosted;
    std::shared_ptr<RecordingSink> lastServer;

    Analytics make()
    {
        Analytics::Deps deps;
        // Records the app ID it was called with and returns the same object it keeps, so a test
        // can compare sink() with lastHosted by pointer.
        deps.makeHostedSink = [this](const QString& appID) {
            ++hostedBuilt;
            hostedAppID = appID;
            lastHosted = std::make_shared<RecordingSink>();
            return lastHosted;
        };
        deps.teardownHosted = [this] { ++hostedTornDown; };
        deps.makeServerSink = [this] {
            ++serverBuilt;
            lastServer = std::make_shared<RecordingSink>();
            return lastServer;
        };
        return Analytics(std::move(deps));
    }
};

TEST_F(AnalyticsTest, StartsSilentAndOptingOutSilencesEverything)
{
    Analytics analytics = make();
    // The cast yields null both for a null sink and for one of another type, so this shows that
    // sink() is present and is the silent one.
    EXPECT_NE(std::dynamic_pointer_cast<NullSink>(analytics.sink()), nullptr);
    analytics.configure(QStringLiteral("APP-1"), /*optedOut=*/true, /*isDebugOrTest=*/false);
    EXPECT_NE(std::dynamic_pointer_cast<NullSink>(analytics.sink()), nullptr);
    // The accessors differ when reporting is off: sink() falls back to a NullSink, while
    // serverSink() and hostedSink() give null.
    EXPECT_EQ(analytics.serverSink(), nullptr);
    EXPECT_EQ(analytics.hostedSink(), nullptr);
    // Both counters only go up, so a sum of 0 means that neither factory ran.
    EXPECT_EQ(hostedBuilt + serverBuilt, 0);
}

// Walks through off, on, on, off, off. Repeating a state must change nothing, so each factory runs
// once and the teardown runs once, and the opted-out call at the start must not count as a
// teardown.
TEST_F(AnalyticsTest, EnablingBuildsEachSinkOnceAndDisablingTearsDownOnce)
{
    Analytics analytics = make();
    analytics.configure(QStringLiteral("APP-1"), true, false);
    analytics.configure(QStringLiteral("APP-1"), false, false);
    analytics.configure(QStringLiteral("APP-1"), false, false);
    EXPECT_EQ(hostedBuilt, 1);
    EXPECT_EQ(serverBuilt, 1);
    EXPECT_EQ(hostedAppID, QStringLiteral("APP-1"));
    EXPECT_EQ(analytics.sink(), lastHosted);
    EXPECT_EQ(analytics.serverSink(), lastServer);

    analytics.send(FunnelEvent::roomOpened(M::status));
    // ASSERT rather than EXPECT, because at(0) below must not be reached with an empty list.
    ASSERT_EQ(lastHosted->received.size(), 1);
    ASSERT_EQ(lastServer->received.size(), 1);
    EXPECT_EQ(lastServer->received.at(0).first, QStringLiteral("roomOpened"));
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(lastServer->received.at(0).second, (P{{"room", "status"}}));

    analytics.configure(QStringLiteral("APP-1"), true, false);
    analytics.configure(QStringLiteral("APP-1"), true, false);
    EXPECT_EQ(hostedTornDown, 1);
    EXPECT_EQ(analytics.serverSink(), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<NullSink>(analytics.sink()), nullptr);
}

// A null string and an absent app ID both mean no hosted sink. Going from one to the other is no
// change, so the server sink is built once and still receives events.
TEST_F(AnalyticsTest, WithoutAnAppIDOnlyTheUploadSinkListens)
{
    Analytics analytics = make();
    analytics.configure(QString(), false, false);
    analytics.configure(std::nullopt, false, false);
    EXPECT_EQ(hostedBuilt, 0);
    EXPECT_EQ(serverBuilt, 1);
    EXPECT_NE(std::dynamic_pointer_cast<NullSink>(analytics.sink()), nullptr);
    analytics.send(FunnelEvent::menuBarOpened());
    ASSERT_EQ(lastServer->received.size(), 1);
    EXPECT_TRUE(lastServer->received.at(0).second.isEmpty());
}

TEST_F(AnalyticsTest, TestsAndDebugRunsSendNothing)
{
    Analytics analytics = make();
    analytics.configure(QStringLiteral("APP-1"), false, false);
    // Holds the sink of the enabled phase, so the last check looks at that one even if a later
    // configure() were to build another.
    const std::shared_ptr<RecordingSink> server = lastServer;
    // The debug flag alone switches a running setup off, although the user has not opted out, and
    // it tears the hosted side down too.
    analytics.configure(QStringLiteral("APP-1"), false, /*isDebugOrTest=*/true);
    analytics.send(FunnelEvent::fdaShown());
    EXPECT_EQ(hostedTornDown, 1);
    EXPECT_EQ(analytics.serverSink(), nullptr);
    EXPECT_TRUE(server->received.isEmpty());
}

TEST(HostedSink, ForwardsEachEventAsOneSignal)
{
    struct Client : HostedUsageClient {
        // The trailing underscore avoids Qt's signals keyword, which is a macro.
        QList<QPair<QString, EventParameters>> signals_;
        void initialize(const QString&, const QString&) override {}
        void signal(const QString& type, const EventParameters& parameters) override
        {
            signals_.append({type, parameters});
        }
        void terminate() override {}
    };
    auto client = std::make_shared<Client>();
    HostedSink sink(client);
    sink.send(QStringLiteral("roomOpened"), P{{"room", "home"}});
    ASSERT_EQ(client->signals_.size(), 1);
    EXPECT_EQ(client->signals_.at(0).first, QStringLiteral("roomOpened"));
    EXPECT_EQ(client->signals_.at(0).second, (P{{"room", "home"}}));
}

// With no client installed, an app ID alone must not produce a hosted sink. Only makeServerSink is
// replaced here; the hosted members of Deps stay as Deps sets them.
TEST(HostedUsageClient, ThisBuildCarriesNoneSoAConfiguredAppIDStaysSilent)
{
    EXPECT_EQ(HostedUsageClient::installed(), nullptr);
    Analytics::Deps deps;
    deps.makeServerSink = [] { return std::make_shared<NullSink>(); };
    Analytics analytics(std::move(deps));
    analytics.configure(QStringLiteral("APP-1"), false, false);
    EXPECT_NE(std::dynamic_pointer_cast<NullSink>(analytics.sink()), nullptr);
}

// An absent from stands for no earlier version, which is a different case from an empty string:
// the first is never an upgrade in the table, the second is one to 0.1.
struct UpgradeCase {
    std::optional<QString> from;
    QString to;
    bool upgrade;
};

void PrintTo(const UpgradeCase& value, std::ostream* out)
{
    *out << (value.from ? value.from->toStdString() : std::string("<none>")) << " -> " << value.to.toStdString();
}

class AppVersionUpgrade : public testing::TestWithParam<UpgradeCase> {};

TEST_P(AppVersionUpgrade, ComparesNumericPieces)
{
    EXPECT_EQ(AppVersion::isUpgrade(GetParam().from, GetParam().to), GetParam().upgrade);
}

// Pieces compare as numbers, so 1.2 to 1.10 is an upgrade (2 < 10), and missing pieces count as 0,
// so 1.0 equals 1.0.0. A sign is read: 1.-1 lies below 1.0 and 1.+2 equals 1.2. A piece with a
// space, one too large for an integer and a non-ASCII digit all rank below 1, which makes 1.1 an
// upgrade from each.
INSTANTIATE_TEST_SUITE_P(
    Table, AppVersionUpgrade,
    testing::Values(UpgradeCase{QStringLiteral("1.2"), QStringLiteral("1.10"), true},
                    UpgradeCase{QStringLiteral("1.0"), QStringLiteral("1.0.0"), false},
                    UpgradeCase{QStringLiteral("2.0"), QStringLiteral("1.9"), false},
                    UpgradeCase{std::nullopt, QStringLiteral("1.0"), false},
                    UpgradeCase{QStringLiteral("1.0b"), QStringLiteral("1.0.1"), true},
                    UpgradeCase{QString(), QStringLiteral("0.1"), true},
                    UpgradeCase{QStringLiteral("1..2"), QStringLiteral("1.3"), true},
                    UpgradeCase{QStringLiteral("1.-1"), QStringLiteral("1.0"), true},
                    UpgradeCase{QStringLiteral("1.+2"), QStringLiteral("1.2"), false},
                    UpgradeCase{QStringLiteral("1. 2"), QStringLiteral("1.1"), true},
                    UpgradeCase{QStringLiteral("1.99999999999999999999"), QStringLiteral("1.1"), true},
                    UpgradeCase{QStringLiteral("1.\u0663"), QStringLiteral("1.1"), true},
                    UpgradeCase{QStringLiteral("1.0"), QStringLiteral("1.0"), false}));

TEST(InstallIdentity, IsMadeOnceAsAnUpperCaseUUID)
{
    // Declared before the store, so the folder is removed only after the store is destroyed.
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    const QString made = InstallIdentity::installID(defaults);
    // Upper-case hex in groups of 8-4-4-4-12 without braces, whereas QUuid::toString() gives lower
    // case in braces by default.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(made)
                    .hasMatch())
        << made.toStdString();
    EXPECT_EQ(defaults.string(QStringLiteral("settings.installID")), made);
    EXPECT_EQ(InstallIdentity::installID(defaults), made);
    // A second store over the same file must find the same ID, which shows that it does not live
    // only in the first store's memory.
    EXPECT_EQ(InstallIdentity::installID(*std::make_unique<UserDefaults>(defaults.filePath())), made);
}

TEST(InstallIdentity, VersionComesFromTheBundleOrIsZero)
{
    EXPECT_EQ(InstallIdentity::appVersion(BundleInfo({})), QStringLiteral("0"));
    // A number under the version key is not turned into text: 3 gives "0", just as a missing key
    // does.
    EXPECT_EQ(InstallIdentity::appVersion(BundleInfo({{BundleInfo::shortVersionKey, 3}})), QStringLiteral("0"));
    EXPECT_EQ(InstallIdentity::appVersion(BundleInfo({{BundleInfo::shortVersionKey, QStringLiteral("2.1")}})),
              QStringLiteral("2.1"));
    EXPECT_EQ(InstallIdentity::appVersion(), QStringLiteral(BRIMVEL_VERSION));
}

} // namespace
