/*
 * Checks that Updater starts its component exactly when it should and passes flags and requests
 * between that component and its own listeners, and that the support link carries the known facts
 * in a fixed order. The Updater owns the fake component it is given, so the fake keeps its state
 * in a Record on the test's stack. Tests set that record, build the Updater, push reports through
 * the stored handler and read the counters back. LocalUpdateComponent is tested against a defaults
 * file in a temporary folder, and SupportLink by decoding its query again.
 */
#include "platform/BundleInfo.h"
#include "platform/UserDefaults.h"
#include "shell/SupportLink.h"
#include "shell/Updater.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// An update component whose flags the test sets and whose calls it counts.
struct FakeComponent final : UpdateComponent {
    // Lives outside the component, because the Updater takes ownership of the component and the
    // test could no longer reach it. Declare it before the Updater so that it outlives it.
    struct Record {
        bool automatic = true;
        bool canCheck = false;
        int starts = 0;
        int checks = 0;
        // Keeps each write in order, including those that repeat the current value, which the flag
        // alone would not show.
        QList<bool> automaticWrites;
        std::function<void(std::optional<bool>)> report;
    };
    explicit FakeComponent(Record* record) : record(record) {}
    bool automaticallyChecksForUpdates() const override { return record->automatic; }
    void setAutomaticallyChecksForUpdates(bool on) override
    {
        record->automatic = on;
        record->automaticWrites.append(on);
    }
    bool canCheckForUpdates() const override { return record->canCheck; }
    void observeCanCheck(std::function<void(std::optional<bool>)> handler) override
    {
        // The handler is kept for later reports and also called at once, so an observer learns the
        // starting value during its own construction.
        record->report = handler;
        handler(record->canCheck);
    }
    void start() override { ++record->starts; }
    void checkForUpdates() override { ++record->checks; }
    Record* record;
};

struct StartCase {
    const char* label;
    QVariantMap info;
    bool isUnderTest;
    bool isDebug;
    bool starts;
};

// GoogleTest uses this to name a failing case; without it the struct would be printed as raw
// bytes.
void PrintTo(const StartCase& value, std::ostream* out)
{
    *out << value.label;
}

class UpdaterStart : public testing::TestWithParam<StartCase> {};

// The rule is checked twice: as the static decision, and through a real Updater, which must start
// its component once or not at all.
TEST_P(UpdaterStart, StartsOnlyWithAPublicKeyOutsideTestsAndDebugBuilds)
{
    const StartCase& item = GetParam();
    EXPECT_EQ(Updater::shouldStart(item.info, item.isUnderTest, item.isDebug), item.starts);
    FakeComponent::Record record;
    Updater updater(item.info, item.isUnderTest, item.isDebug, std::make_unique<FakeComponent>(&record));
    EXPECT_EQ(updater.isActive(), item.starts);
    EXPECT_EQ(record.starts, item.starts ? 1 : 0);
}

const QString key = Updater::publicKeyInfoKey;

// The number 42 could be converted to the text "42", so that case requires a real string. Blanks
// around a key do no harm, but blanks alone count as no key. In the last two cases a good key is
// overruled by one flag each.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdaterStart,
    testing::Values(StartCase{"noKey", {}, false, false, false},
                    StartCase{"numberKey", {{key, 42}}, false, false, false},
                    StartCase{"blankKey", {{key, QStringLiteral(" \t \t")}}, false, false, false},
                    StartCase{"keyWithSpaces", {{key, QStringLiteral("  pk0123=\t")}}, false, false, true},
                    StartCase{"keyUnderTest", {{key, QStringLiteral("pk0123=")}}, true, false, false},
                    StartCase{"keyInDebugBuild", {{key, QStringLiteral("pk0123=")}}, false, true, false}));

TEST(Updater, MirrorsTheComponentsCanCheckFlag)
{
    FakeComponent::Record record;
    record.canCheck = true;
    // The empty map holds no key, so this Updater is not active; the flag and the check request
    // must pass through all the same.
    Updater updater({}, false, false, std::make_unique<FakeComponent>(&record));
    EXPECT_TRUE(updater.canCheckForUpdates());  // the first report arrived while building

    QSignalSpy spy(&updater, &UpdaterControlling::canCheckForUpdatesChanged);
    record.report(false);
    EXPECT_FALSE(updater.canCheckForUpdates());
    // Repeats the value already held, so the count stays at 1.
    record.report(false);
    EXPECT_EQ(spy.count(), 1);
    // A report without a value: the flag is asked.
    record.canCheck = true;
    record.report(std::nullopt);
    EXPECT_TRUE(updater.canCheckForUpdates());
    EXPECT_EQ(spy.count(), 2);

    updater.checkForUpdates();
    EXPECT_EQ(record.checks, 1);
}

// Writing false over false reaches the component but raises no signal; writing true does both. The
// log of writes therefore has two entries and the spy one.
TEST(Updater, AutomaticChecksAreAlwaysHandedOnButOnlyChangesAnnounced)
{
    FakeComponent::Record record;
    record.automatic = false;
    Updater updater({}, false, false, std::make_unique<FakeComponent>(&record));
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
    QSignalSpy spy(&updater, &UpdaterControlling::automaticallyChecksForUpdatesChanged);
    updater.setAutomaticallyChecksForUpdates(false);
    EXPECT_EQ(spy.count(), 0);
    updater.setAutomaticallyChecksForUpdates(true);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(record.automaticWrites, (QList<bool>{false, true}));
}

TEST(LocalUpdateComponent, KeepsItsPreferenceAndNeverChecks)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    LocalUpdateComponent component(defaults);
    EXPECT_TRUE(component.automaticallyChecksForUpdates());
    component.setAutomaticallyChecksForUpdates(false);
    EXPECT_EQ(defaults.object(QLatin1String(LocalUpdateComponent::automaticChecksKey)), QVariant(false));
    // A second component on the same defaults reads false, so the choice is held in the defaults
    // and not in the object.
    EXPECT_FALSE(LocalUpdateComponent(defaults).automaticallyChecksForUpdates());
    // Starts empty, and an empty optional is not equal to false, so the last check also fails if
    // the handler is not called at once.
    std::optional<bool> reported;
    component.observeCanCheck([&](std::optional<bool> value) { reported = value; });
    EXPECT_EQ(reported, false);
}

// Returns a list of pairs rather than a map, so that the order of the items and any duplicates
// stay visible to the comparison.
QList<std::pair<QString, QString>> items(const QUrl& url)
{
    return QUrlQuery(url).queryItems(QUrl::FullyDecoded);
}

TEST(SupportLink, CarriesWhatIsKnownInOrder)
{
    const QVariantMap info{{BundleInfo::shortVersionKey, QStringLiteral("1.4")},
                           {BundleInfo::buildVersionKey, QStringLiteral("210")}};
    const QUrl url = SupportLink::url(info, {14, 5, 0}, QStringLiteral("Mac14,2"), QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_EQ(url.path(), QStringLiteral("/"));
    using Item = std::pair<QString, QString>;
    EXPECT_EQ(items(url), (QList<Item>{{QStringLiteral("app_version"), QStringLiteral("1.4")},
                                       {QStringLiteral("build"), QStringLiteral("210")},
                                       {QStringLiteral("os"), QStringLiteral("14.5.0")},
                                       {QStringLiteral("device"), QStringLiteral("Mac14,2")},
                                       {QStringLiteral("locale"), QStringLiteral("en_US")}}));
}

TEST(SupportLink, LeavesOutWhatIsMissingAndEncodesTheRest)
{
    using Item = std::pair<QString, QString>;
    // The version is the number 14, not a string, so it is left out like the absent build and
    // device.
    const QUrl bare = SupportLink::url({{BundleInfo::shortVersionKey, 14}}, {12, 0, 0}, std::nullopt,
                                       QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(items(bare), (QList<Item>{{QStringLiteral("os"), QStringLiteral("12.0.0")},
                                        {QStringLiteral("locale"), QStringLiteral("de_DE")}}));

    // A model name with characters that mean something in a query comes back unchanged.
    const QString device = QStringLiteral("ThinkPad X1 & Co=2+1 #9");
    const QUrl odd = SupportLink::url({}, {1, 2, 3}, device, QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(QUrlQuery(odd).queryItemValue(QStringLiteral("device"), QUrl::FullyDecoded), device);
    EXPECT_TRUE(odd.fragment().isEmpty());
    // The three are os, device and locale; an unescaped & in the model name would split it and add
    // a fourth.
    EXPECT_EQ(items(odd).size(), 3);
}

} // namespace
