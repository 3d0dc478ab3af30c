/*
 * Checks the menu bar panel from its pure parts up to the live model. Table-driven cases pin which
 * recommendation wins and how a snapshot turns into tiles, with no model involved. LiveWorld then
 * builds a real MenuBarLiveModel over scripted readings, a temporary activity store and counters,
 * so a test changes one input, lets the model rebuild its snapshot, and looks at the text and the
 * number of snapshotChanged signals. The protection tests put a real ProtectionMonitor behind the
 * same model, or behind the label, through ProtectionWatchBinding. Worlds are declared before the
 * model they feed, because the model's readers call back into them.
 */
#include "platform/BatteryReader.h"
#include "platform/UserDefaults.h"
#include "protection/core/ProtectionMonitor.h"
#include "protection/scan/TrustStore.h"
#include "protection/signatures/KnownFindingsStore.h"
#include "shared/RemovedItems.h"
#include "shared/ActivityStore.h"
#include "shared/Analytics.h"
#include "shared/AppCommands.h"
#include "shared/AppSettings.h"
#include "status/MenuBarCore.h"
#include "status/MenuBarLabel.h"
#include "status/MenuBarLiveModel.h"
#include "status/MenuBarTile.h"
#include "status/ProtectionWatchBinding.h"

#include "ShellFakes.h"
#include "StatusFixtures.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Action = Recommendation::Action;

// One row of the rule table. The input is filled by position: unseen mark, free bytes, total
// bytes, junk bytes, days since the last care run, reminder interval and, where given, the count
// of dangerous items. Free comes before total here, the reverse of DiskCapacity, so swapping them
// compiles and quietly tests something else.
struct RuleCase {
    const char* name;
    RecommendationInput input;
    QString title;
    QString reason;
    std::optional<Action> action;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// RuleCase. A failure then prints the row's name instead of the raw bytes of the struct.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class RecommendationRules : public testing::TestWithParam<RuleCase> {};

// Title, reason and action are compared together, because two rules can share an action: low disk
// opens home just as other rows share runCare, and the text alone tells which rule was picked.
TEST_P(RecommendationRules, PickTheFirstRuleThatHolds)
{
    const Recommendation picked = MenuBarRecommendation::pick(GetParam().input);
    EXPECT_EQ(picked.title, GetParam().title);
    EXPECT_EQ(picked.reason, GetParam().reason);
    EXPECT_EQ(picked.action, GetParam().action);
}

// The expected action of the low-disk rows. It has the same module as runCare below, so the kind
// is what separates opening a room from starting a run.
const Action openHome{Action::Kind::open, BrimvelModule::home};
const Action runCare{Action::Kind::runSmartCare, BrimvelModule::home};
// Decimal gigabytes, which makes 19'999'999'999 exactly one byte under 20 GB. The 64-bit type also
// keeps products such as 1000 * GB from overflowing an int.
constexpr quint64 GB = 1'000'000'000;

// Limits are tested from both sides. With 25 of 300 GB free, the disk is above 20 GB but at about
// 8.3 percent, so the percentage alone makes it low. Junk counts from 5 GB inclusive and care
// falls due on day 14 of 14, not on day 13. A missing day count means care has not run and is due
// even at interval 0. Rows about disk or junk use 3 days of 14 to keep the care rule quiet. The
// one-byte-short disk still reads "20 GB", since the text is rounded.
INSTANTIATE_TEST_SUITE_P(
    Table, RecommendationRules,
    testing::Values(
        RuleCase{"findings win over a full disk and junk", {true, 1 * GB, 500 * GB, 50 * GB, 3, 14},
                 u"Review new findings"_s, u"Protection found something since you last looked."_s,
                 Action{Action::Kind::open, BrimvelModule::protection}},
        RuleCase{"unseen findings before those that remain", {true, 1 * GB, 500 * GB, 50 * GB, 3, 14, 4},
                 u"Review new findings"_s, u"Protection found something since you last looked."_s,
                 Action{Action::Kind::open, BrimvelModule::protection}},
        RuleCase{"seen dangerous items remain", {false, 1 * GB, 500 * GB, 50 * GB, 3, 14, 2},
                 u"2 dangerous items remain"_s, u"Protection found them on this Mac; review and remove them."_s,
                 Action{Action::Kind::open, BrimvelModule::protection}},
        RuleCase{"one dangerous item remains", {false, 400 * GB, 1000 * GB, std::nullopt, 3, 14, 1},
                 u"1 dangerous item remains"_s, u"Protection found them on this Mac; review and remove them."_s,
                 Action{Action::Kind::open, BrimvelModule::protection}},
        RuleCase{"under 20 GB free", {false, 19'999'999'999, 1000 * GB, std::nullopt, 3, 14},
                 u"Your disk is almost full"_s, u"Only 20 GB is left on this disk."_s, openHome},
        RuleCase{"exactly 20 GB and 10 percent free", {false, 20 * GB, 100 * GB, std::nullopt, 3, 14},
                 u"All good — nothing to do"_s, u"Brimvel will tell you when your Mac needs care."_s, std::nullopt},
        RuleCase{"under 10 percent free", {false, 25 * GB, 300 * GB, std::nullopt, 3, 14},
                 u"Your disk is almost full"_s, u"Only 25 GB is left on this disk."_s, openHome},
        RuleCase{"a disk total of 0 is no reading", {false, 0, 0, std::nullopt, 3, 14},
                 u"All good — nothing to do"_s, u"Brimvel will tell you when your Mac needs care."_s, std::nullopt},
        RuleCase{"5 GB of junk", {false, 400 * GB, 1000 * GB, 5 * GB, 3, 14}, u"Free up 5 GB of junk"_s,
                 u"Caches and logs that Smart Care can remove."_s, runCare},
        RuleCase{"just under 5 GB of junk", {false, 400 * GB, 1000 * GB, 4'999'999'999, 3, 14},
                 u"All good — nothing to do"_s, u"Brimvel will tell you when your Mac needs care."_s, std::nullopt},
        RuleCase{"care due on the interval's day", {false, std::nullopt, std::nullopt, std::nullopt, 14, 14},
                 u"It's time to care for your Mac"_s, u"Your last care run was 14 days ago."_s, runCare},
        RuleCase{"care one day before the interval", {false, std::nullopt, std::nullopt, std::nullopt, 13, 14},
                 u"All good — nothing to do"_s, u"Brimvel will tell you when your Mac needs care."_s, std::nullopt},
        RuleCase{"care never run, interval 0", {false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0},
                 u"It's time to care for your Mac"_s, u"Smart Care has not run on this Mac yet."_s, runCare}),
    [](const testing::TestParamInfo<RuleCase>& param) {
        // GoogleTest accepts letters, digits and underscores in a parameter name, so "under 20 GB
        // free" becomes "under_20_GB_free". Names must also stay unique afterwards: two rows that
        // differ just in punctuation would collide and stop the test program.
        std::string name = param.param.name;
        // The loop variable is a reference so the string is edited in place. The cast matters
        // because isalnum is undefined for a negative char, which a non-ASCII byte can be.
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// A snapshot with fixed figures, so that a tile test varies just the battery and the protection
// mark. An empty battery or an empty mark stands for a Mac without that source, and its tile is
// then left out.
MenuBarSnapshot snapshotWith(std::optional<BatteryStatus> battery, std::optional<bool> unseen)
{
    MenuBarSnapshot snapshot;
    // Total first, then free: 15 of 100 GB is left, low enough for the disk tile's attention tone.
    snapshot.disk = DiskCapacity{100 * GB, 15 * GB, u"Macintosh HD"_s};
    snapshot.memoryUsedPercent = 80;
    snapshot.cpuLoadPercent = 13;
    // Gives "1.5 KB/s" in the network tile, which shows that rates use steps of 1000.
    snapshot.networkDown = 1500;
    snapshot.networkUp = 0;
    snapshot.battery = battery;
    snapshot.protectionUnseen = unseen;
    return snapshot;
}

// Reads the kind names through tileMaps, one tile at a time, so the order checks compare the same
// strings that the mapped tiles carry rather than enum values.
QStringList kinds(const QList<MenuBarTile>& tiles)
{
    QStringList list;
    for (const MenuBarTile& tile : tiles)
        list.append(MenuBarLiveModel::tileMaps({tile}).first().toMap().value(u"kind"_s).toString());
    return list;
}

// Without a battery the protection tile takes the third place; with one, as the next test shows,
// the battery sits there and protection moves to the end. Lookups by index in these tests depend
// on that.
TEST(MenuBarTiles, TextsTonesAndDestinations)
{
    const QList<MenuBarTile> tiles = MenuBarTile::tiles(snapshotWith(std::nullopt, false));
    // Fatal on purpose: the checks below index up to tiles[4], which a shorter list would not
    // have.
    ASSERT_EQ(kinds(tiles), (QStringList{u"disk"_s, u"memory"_s, u"protection"_s, u"cpu"_s, u"network"_s}));
    EXPECT_EQ(tiles[0].title, u"Macintosh HD"_s);
    EXPECT_EQ(tiles[0].value, u"Available: 15 GB"_s);
    EXPECT_EQ(tiles[0].tone, LuminousStateKind::attention);
    EXPECT_EQ(tiles[0].actionTitle, u"Free Up"_s);
    EXPECT_EQ(tiles[0].destination, MenuBarAction::open(BrimvelModule::home));
    EXPECT_EQ(tiles[1].value, u"Used: 80 %"_s);
    EXPECT_EQ(tiles[1].tone, LuminousStateKind::attention);
    EXPECT_EQ(tiles[1].destination, MenuBarAction::open(BrimvelModule::optimize));
    EXPECT_EQ(tiles[2].value, u"No new findings"_s);
    EXPECT_EQ(tiles[2].icon, LuminousAsset::iconShield);
    EXPECT_EQ(tiles[2].tone, LuminousStateKind::good);
    EXPECT_EQ(tiles[3].value, u"Load: 13 %"_s);
    // An empty tone differs from good: a load of 13 % is shown without any judgement.
    EXPECT_FALSE(tiles[3].tone.has_value());
    EXPECT_EQ(tiles[3].accessibilityLabel(), u"CPU, Load: 13 %. Opens Status"_s);
    // The rates as the Status room writes them.
    EXPECT_EQ(tiles[4].value, u"↓ 1.5 KB/s  ↑ 0.0 KB/s"_s);
    EXPECT_EQ(tiles[0].actionAccessibilityLabel(), u"Free Up, opens Clean"_s);
}

TEST(MenuBarTiles, BatteryOrderIconsAndTones)
{
    // Builds the tiles for one battery reading, checks the full order on the way and returns the
    // third tile. EXPECT is used because a fatal ASSERT needs a function that returns void.
    auto batteryTile = [](int percent, BatteryStatus::State state) {
        const QList<MenuBarTile> tiles = MenuBarTile::tiles(snapshotWith(BatteryStatus{percent, state, {}}, true));
        EXPECT_EQ(kinds(tiles), (QStringList{u"disk"_s, u"memory"_s, u"battery"_s, u"cpu"_s, u"network"_s,
                                              u"protection"_s}));
        return tiles[2];
    };
    using S = BatteryStatus::State;
    // The icon steps up at 20 and at 50 percent, and the attention tone ends at 20 too. While
    // charging, the level stops mattering: 10 percent shows the full icon and the good tone.
    EXPECT_EQ(batteryTile(19, S::onBattery).icon, LuminousAsset::iconBatteryLow);
    EXPECT_EQ(batteryTile(19, S::onBattery).tone, LuminousStateKind::attention);
    EXPECT_EQ(batteryTile(20, S::onBattery).icon, LuminousAsset::iconBatteryMid);
    EXPECT_FALSE(batteryTile(20, S::onBattery).tone.has_value());
    EXPECT_EQ(batteryTile(50, S::onBattery).icon, LuminousAsset::iconBatteryFull);
    EXPECT_EQ(batteryTile(10, S::charging).icon, LuminousAsset::iconBatteryFull);
    EXPECT_EQ(batteryTile(10, S::charging).tone, LuminousStateKind::good);
    // No destination means the battery tile opens no room.
    EXPECT_FALSE(batteryTile(10, S::charging).destination.has_value());

    // With a battery present the protection tile is the sixth, hence index 5 below.
    const QList<MenuBarTile> unseen = MenuBarTile::tiles(snapshotWith(BatteryStatus{80, S::charged, {}}, true));
    EXPECT_EQ(unseen[5].value, u"New findings"_s);
    EXPECT_EQ(unseen[5].icon, LuminousAsset::iconShieldAlert);
    EXPECT_EQ(unseen[5].tone, LuminousStateKind::danger);
}

// The protection tile for the unseen mark and the dangerous items that remain.
struct ProtectionTileCase {
    // Used unchanged as the GoogleTest parameter name, so it may hold just letters, digits and
    // underscores; the rule table's names are cleaned up, these are not.
    const char* name;
    bool unseen;
    // Empty means the count is not known, which is a different input from zero even though both
    // end in the same tile.
    std::optional<int> dangerous;
    // Plain UTF-8 text, decoded in the test before it is compared with the tile's QString.
    const char* value;
    LuminousAsset icon;
    LuminousStateKind tone;
};

void PrintTo(const ProtectionTileCase& c, std::ostream* os) { *os << c.name; }

class ProtectionTile : public testing::TestWithParam<ProtectionTileCase> {};

// Goes through the whole tile list rather than a single-tile helper, so the kind is checked first
// to show that index 2 really is protection; that holds because the snapshot has no battery.
TEST_P(ProtectionTile, TextAndTone)
{
    const ProtectionTileCase& c = GetParam();
    MenuBarSnapshot snapshot = snapshotWith(std::nullopt, c.unseen);
    snapshot.protectionDangerous = c.dangerous;
    const MenuBarTile tile = MenuBarTile::tiles(snapshot)[2];
    EXPECT_EQ(tile.kind, MenuBarTile::Kind::protection);
    EXPECT_EQ(tile.value, QString::fromUtf8(c.value));
    EXPECT_EQ(tile.icon, c.icon);
    EXPECT_EQ(tile.tone, c.tone);
    EXPECT_EQ(tile.destination, MenuBarAction::open(BrimvelModule::protection));
}

// The unseen mark outranks the count: with 3 dangerous items and unseen findings, the tile says
// "New findings". Once seen, a positive count keeps the danger tone, with the singular at 1, while
// zero and an unknown count both give the green shield.
INSTANTIATE_TEST_SUITE_P(
    Findings, ProtectionTile,
    testing::Values(
        ProtectionTileCase{"unseen", true, 3, "New findings", LuminousAsset::iconShieldAlert, LuminousStateKind::danger},
        ProtectionTileCase{"unseenCountUnknown", true, std::nullopt, "New findings", LuminousAsset::iconShieldAlert,
                           LuminousStateKind::danger},
        ProtectionTileCase{"seenThreeRemain", false, 3, "3 dangerous items", LuminousAsset::iconShieldAlert,
                           LuminousStateKind::danger},
        ProtectionTileCase{"seenOneRemains", false, 1, "1 dangerous item", LuminousAsset::iconShieldAlert,
                           LuminousStateKind::danger},
        ProtectionTileCase{"seenNoneRemain", false, 0, "No new findings", LuminousAsset::iconShield,
                           LuminousStateKind::good},
        ProtectionTileCase{"seenCountUnknown", false, std::nullopt, "No new findings", LuminousAsset::iconShield,
                           LuminousStateKind::good}),
    [](const testing::TestParamInfo<ProtectionTileCase>& param) { return std::string(param.param.name); });

// Runs recorded sysfs descriptions through the reader and on into the tiles, so the parser and the
// tile text are checked as a chain.
TEST(MenuBarTiles, RecordedPowerSuppliesWithAndWithoutABattery)
{
    const auto desktop = BatteryReader::parse(BatteryReader::descriptionsFromSysfs(statusFixture(u"power_supply-desktop"_s)));
    EXPECT_FALSE(desktop.has_value());
    EXPECT_EQ(MenuBarTile::tiles(snapshotWith(desktop, std::nullopt)).size(), 4);  // no battery, no watch

    const auto laptop = BatteryReader::parse(BatteryReader::descriptionsFromSysfs(statusFixture(u"power_supply-laptop"_s)));
    // Must stop here on failure: without a battery, index 2 below would be the protection tile and
    // the next messages would mislead.
    ASSERT_TRUE(laptop.has_value());
    const MenuBarTile battery = MenuBarTile::tiles(snapshotWith(laptop, false))[2];
    // 65 minutes remaining, written as hours and two-digit minutes. At 19 percent the level is one
    // below the limit for the middle icon.
    EXPECT_EQ(battery.value, u"19 % · 1:05 left"_s);
    EXPECT_EQ(battery.icon, LuminousAsset::iconBatteryLow);
}

// A missing reading and a total of 0 must look alike. A zero total allows no percentage, so it
// gets no tone instead of a false warning; the Free Up action stays in place.
TEST(MenuBarTiles, DiskWithoutAReadingOrATotal)
{
    MenuBarSnapshot snapshot = snapshotWith(std::nullopt, false);
    snapshot.disk.reset();
    MenuBarTile disk = MenuBarTile::tiles(snapshot)[0];
    EXPECT_EQ(disk.title, u"Disk"_s);
    EXPECT_EQ(disk.value, u"Unavailable"_s);
    EXPECT_FALSE(disk.tone.has_value());
    // An engaged optional with no capacity in it, to show that the tile looks at the total and not
    // just at whether a reading exists.
    snapshot.disk = DiskCapacity{0, 0, std::nullopt};
    disk = MenuBarTile::tiles(snapshot)[0];
    EXPECT_EQ(disk.value, u"Unavailable"_s);
    EXPECT_FALSE(disk.tone.has_value());
    EXPECT_EQ(disk.actionTitle, u"Free Up"_s);
}

// The live model over a fixture world: settings, history, defaults and scripted readings.
struct LiveWorld {
    SettingsFixture settings;
    // Declared before the store below, whose initializer takes its path from it; members are
    // initialized in declaration order and destroyed in reverse.
    QTemporaryDir dir;
    ActivityStore activity{dir.filePath(u"activity.json"_s)};
    // The sink keeps a pointer to this journal, so the journal has to be declared first. Tests
    // read the sent events back from it.
    Journal journal;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>(&journal);
    Analytics analytics{Analytics::Deps{sink, {}, {}, {}}};
    std::optional<BatteryStatus> battery;
    // 60 percent free, so the disk rule stays quiet until a test lowers the figure.
    std::optional<DiskCapacity> disk = DiskCapacity{1000 * GB, 600 * GB, u"Macintosh HD"_s};
    // The three counters are raised inside the readers, which lets a test tell an opening's reads
    // from those of construction.
    int batteryReads = 0;
    int diskReads = 0;
    int nameReads = 0;
    bool unseen = false;
    std::optional<int> dangerous;
    bool powerUser = false;
    quint64 cpuStep = 0;
    // A bare QObject used for its objectNameChanged signal: renaming it plays the part of a
    // monitor that reports a change.
    QObject protection;
    // How the unseen findings are read: the fake flag above, a given monitor through the
    // application's binding, or the production defaults (the shared monitor).
    enum class Watch { fake, monitor, production } watch = Watch::fake;
    // Not owned, and it must be set before make() when watch is Watch::monitor, since make()
    // dereferences it.
    ProtectionMonitor* monitor = nullptr;

    // Builds the model from the world's present settings. The closures capture this and the deps
    // hold raw pointers to the members, so the world must stay where it is and outlive the model.
    // Values such as disk, battery or unseen can be changed afterwards, because the closures read
    // them when called; watch cannot, because it picks the closures here.
    std::unique_ptr<MenuBarLiveModel> make()
    {
        MenuBarLiveModel::Deps deps;
        // Adds 100 ticks per call, a quarter to the first counter and the rest to the third: 25
        // and 75, then 50 and 150. The difference between two readings is thus 25 busy ticks in
        // 100, a steady 25 percent.
        deps.readings.cpuTicks = [this] {
            cpuStep += 100;
            return std::optional(ProcReaders::CPUTicks{cpuStep / 4, 0, cpuStep - cpuStep / 4, 0});
        };
        deps.readings.memory = [] { return MemoryInfo{100, 79, 70, 5, 4, 10}; };
        deps.readings.disk = [] { return DiskInfo{}; };
        deps.readings.network = [] { return NetworkThroughput{}; };
        // Counts the call before answering, so a read that yields no battery is counted as well.
        deps.readers.battery = [this] { ++batteryReads; return battery; };
        deps.readers.disk = [this] { ++diskReads; return disk; };
        deps.readers.computerName = [this] { ++nameReads; return u"Studio"_s; };
        // The production setting matches neither this branch nor the later ones, which leaves the
        // protection members of the deps as they were constructed.
        if (watch == Watch::fake) {
            deps.readers.protectionUnseen = [this] { return std::optional(unseen); };
            deps.readers.protectionDangerous = [this] { return dangerous; };
        }
        deps.analytics = &analytics;
        deps.activity = &activity;
        deps.settings = settings.settings.get();
        deps.defaults = settings.defaults.get();
        deps.readPowerUser = [this] { return powerUser; };
        if (watch == Watch::fake) {
            deps.watchProtection = [this](QObject* context, std::function<void()> changed) {
                // Passing the context ties the connection to that object's life. Qt emits this
                // signal when the name differs from the old one, so a second notice in one test
                // would need a new name.
                QObject::connect(&protection, &QObject::objectNameChanged, context, changed);
            };
        } else if (watch == Watch::monitor) {
            // The binding returns a plain bool, while the reader gives an optional; wrapping it
            // says that a watch exists and has an answer.
            deps.readers.protectionUnseen = [unseen = ProtectionWatchBinding::unseen(*monitor)] {
                return std::optional<bool>(unseen());
            };
            deps.readers.protectionDangerous = ProtectionWatchBinding::dangerousCount(*monitor);
            deps.watchProtection = ProtectionWatchBinding::watch(*monitor);
        }
        return std::make_unique<MenuBarLiveModel>(std::move(deps));
    }
};

// Battery and disk are read anew at an opening, the computer's name just at the first, and closing
// records no event. Three rounds make the difference visible: 3, 3 and 1 reads.
TEST(MenuBarCore, EachOpeningReadsBatteryAndDiskAndSendsOneEvent)
{
    LiveWorld world;
    std::unique_ptr<MenuBarLiveModel> model = world.make();
    // Construction must not touch these readers; a sum of zero proves it for the three at once.
    EXPECT_EQ(world.batteryReads + world.diskReads + world.nameReads, 0);
    EXPECT_EQ(model->healthText(), u"Mac health: Unknown"_s);
    for (int i = 0; i < 3; ++i) {
        model->setOpen(true);
        EXPECT_TRUE(model->polling());
        model->setOpen(false);
        EXPECT_FALSE(model->polling());
    }
    EXPECT_EQ(world.journal.entries, (QStringList{u"event menuBarOpened"_s, u"event menuBarOpened"_s, u"event menuBarOpened"_s}));
    EXPECT_EQ(world.batteryReads, 3);
    EXPECT_EQ(world.diskReads, 3);
    EXPECT_EQ(world.nameReads, 1);
    EXPECT_EQ(model->computerName(), u"Studio"_s);
    EXPECT_EQ(model->state().disk, world.disk);
}

TEST(MenuBarCore, SnapshotFigures)
{
    LiveWorld world;
    std::unique_ptr<MenuBarLiveModel> model = world.make();
    model->setOpen(true);
    // Refreshes by hand instead of waiting for the polling timer, so the figures are there when
    // the snapshot is taken.
    model->monitor().readings().refresh();
    const MenuBarSnapshot snapshot = model->snapshot();
    // Follows from the scripted ticks, where a quarter of the added ticks is busy, however many
    // readings were taken before.
    EXPECT_EQ(snapshot.cpuLoadPercent, 25);
    EXPECT_EQ(snapshot.memoryUsedPercent, 79);
    // 60 % free gives disk points 40; no care run gives no care points: fair.
    EXPECT_EQ(snapshot.health, HealthGrade::fair);
    EXPECT_EQ(model->healthText(), u"Mac health: Fair"_s);
    model->setOpen(false);
}

// One long sequence in which each step starts from the state the last one left. The order
// therefore matters: an input that outranks later ones has to be put back to a quiet value before
// the next step.
TEST(MenuBarLiveModel, TheSnapshotFollowsEachOfItsInputs)
{
    LiveWorld world;
    std::unique_ptr<MenuBarLiveModel> model = world.make();
    // Created after the model, so whatever construction published is not counted.
    QSignalSpy published(model.get(), &MenuBarLiveModel::snapshotChanged);
    // A fresh world has no disk reading yet, no junk and no care run, so the rule for care that
    // has not run is what remains.
    EXPECT_EQ(model->recommendationTitle(), u"It's time to care for your Mac"_s);
    EXPECT_EQ(model->recommendationButton(), u"Run Smart Care"_s);

    // An opening: the disk reading and the name arrive.
    world.disk = DiskCapacity{1000 * GB, 50 * GB, u"Macintosh HD"_s};
    // 50 of 1000 GB is 5 percent, so the disk counts as low although far more than 20 GB is free,
    // and it wins over the care that is still due.
    model->setOpen(true);
    EXPECT_EQ(model->recommendationTitle(), u"Your disk is almost full"_s);
    EXPECT_EQ(model->recommendationButton(), u"Free Up"_s);
    EXPECT_EQ(model->recommendationRoom(), u"home"_s);
    model->setOpen(false);
    world.disk = DiskCapacity{1000 * GB, 600 * GB, u"Macintosh HD"_s};
    // The disk figure is read at an opening, so changing the world is not enough. This second
    // opening brings in the roomy disk that lets the later rules show.
    model->setOpen(true);
    model->setOpen(false);

    // The last scan's junk.
    int before = int(published.count());
    world.settings.settings->setLastScanJunkBytes(6 * GB);
    // A lower bound rather than an exact number: the step has to prove that the change was
    // published, not in how many signals.
    EXPECT_GT(published.count(), before);
    EXPECT_EQ(model->recommendationTitle(), u"Free up 6 GB of junk"_s);
    // The care check's junk wins over the last scan's, read at the next build.
    world.settings.defaults->set(u"care.junkBytes"_s, qint64(0));
    // The higher figure makes the model rebuild. If the last scan's junk still counted, 7 GB would
    // keep the junk title; the stored 0 wins and the care rule shows again.
    world.settings.settings->setLastScanJunkBytes(7 * GB);
    EXPECT_EQ(model->recommendationTitle(), u"It's time to care for your Mac"_s);

    // The activity history.
    before = int(published.count());
    world.activity.log().append(ActivityEntry{QDateTime::currentDateTimeUtc().addDays(-20), ActivitySource::clean});
    // The entry goes into the log first, and the store then takes over the log's entries, which is
    // the change the model reacts to.
    world.activity.setEntries(world.activity.log().entries());
    EXPECT_GT(published.count(), before);
    EXPECT_EQ(model->recommendationReason(), u"Your last care run was 20 days ago."_s);

    // The reminder interval.
    world.settings.settings->setCareReminderDays(30);
    EXPECT_EQ(model->recommendationTitle(), u"All good — nothing to do"_s);
    EXPECT_TRUE(model->recommendationButton().isEmpty());

    // Unseen findings, through the watch's change signal.
    world.unseen = true;
    world.protection.setObjectName(u"changed"_s);
    EXPECT_EQ(model->recommendationTitle(), u"Review new findings"_s);
    EXPECT_EQ(model->recommendationButton(), u"Review Findings"_s);

    // A readings refresh.
    before = int(published.count());
    model->setOpen(true);
    model->monitor().readings().refresh();
    EXPECT_GT(published.count(), before);
    model->setOpen(false);

    // Nothing changed: nothing published.
    before = int(published.count());
    // A rebuild that ends in an equal snapshot must stay silent, or views bound to the signal
    // would update for nothing.
    model->refreshSnapshot();
    EXPECT_EQ(published.count(), before);
}

// The flag affects just the care action: false leaves runSmartCare without a button but keeps the
// open actions. For those, home and protection have wordings of their own, while status gets
// "Open" and the room's name.
TEST(MenuBarLiveModel, RecommendationButtonTitles)
{
    using K = Action::Kind;
    EXPECT_EQ(MenuBarLiveModel::buttonTitle(std::nullopt, true), QString());
    EXPECT_EQ(MenuBarLiveModel::buttonTitle(Action{K::runSmartCare, BrimvelModule::home}, true), u"Run Smart Care"_s);
    EXPECT_EQ(MenuBarLiveModel::buttonTitle(Action{K::runSmartCare, BrimvelModule::home}, false), QString());
    EXPECT_EQ(MenuBarLiveModel::buttonTitle(Action{K::open, BrimvelModule::home}, false), u"Free Up"_s);
    EXPECT_EQ(MenuBarLiveModel::buttonTitle(Action{K::open, BrimvelModule::protection}, true), u"Review Findings"_s);
    EXPECT_EQ(MenuBarLiveModel::buttonTitle(Action{K::open, BrimvelModule::status}, true), u"Open Status"_s);
}

// A monitor of its own over a temporary home; it starts nothing.
struct MonitorWorld {
    // Comes before the monitor so that the directory is removed after the monitor is gone.
    QTemporaryDir home;
    std::unique_ptr<ProtectionMonitor> monitor;

    MonitorWorld()
    {
        MonitorCore::Deps deps;
        deps.home = home.path();
        monitor = std::make_unique<ProtectionMonitor>(std::move(deps));
    }

    // setState replaces the whole state, so the present one is copied and a single field changed;
    // a fresh MonitorState would reset the other fields.
    void setUnseen(bool unseen)
    {
        MonitorState state = monitor->state();
        state.hasUnseen = unseen;
        monitor->setState(state);
    }
};

// Joins kind and value, as in "protection:New findings", so a check for one text cannot be met by
// a different tile.
QStringList tileValues(const QVariantList& tiles)
{
    QStringList values;
    for (const QVariant& tile : tiles)
        values.append(tile.toMap().value(u"kind"_s).toString() + u":"_s + tile.toMap().value(u"value"_s).toString());
    return values;
}

TEST(MenuBarProtection, ThePanelFollowsTheMonitorsUnseenMark)
{
    MonitorWorld watch;
    LiveWorld world;
    world.watch = LiveWorld::Watch::monitor;
    world.monitor = watch.monitor.get();
    // A care run two days ago keeps the care rule quiet. Without it the calm steps would show a
    // care title instead of "All good".
    world.activity.log().append(ActivityEntry{QDateTime::currentDateTimeUtc().addDays(-2), ActivitySource::smartCare});
    world.activity.setEntries(world.activity.log().entries());
    std::unique_ptr<MenuBarLiveModel> model = world.make();
    // One opening brings in the disk reading before the spy exists, so the exact signal counts
    // below start from a settled panel.
    model->setOpen(true);
    model->setOpen(false);
    QSignalSpy published(model.get(), &MenuBarLiveModel::snapshotChanged);

    // Nothing unseen: the tile says so, and the recommendation is not about protection.
    ASSERT_EQ(model->snapshot().protectionUnseen, std::optional(false));
    EXPECT_TRUE(tileValues(model->tiles()).contains(u"protection:No new findings"_s)) << tileValues(model->tiles()).join(u", ").toStdString();
    EXPECT_EQ(model->recommendationTitle(), u"All good — nothing to do"_s);

    // The watch notifies: the monitor's state signal alone brings the new panel.
    watch.setUnseen(true);
    // Exact here: a single change of the monitor must lead to a single publication, not one for
    // the tile and another for the recommendation.
    EXPECT_EQ(published.count(), 1);
    EXPECT_TRUE(tileValues(model->tiles()).contains(u"protection:New findings"_s));
    EXPECT_EQ(model->recommendationTitle(), u"Review new findings"_s);
    EXPECT_EQ(model->recommendationAction(), u"open"_s);
    EXPECT_EQ(model->recommendationButton(), u"Review Findings"_s);

    // A change the panel cannot see publishes nothing.
    MonitorState other = watch.monitor->state();
    other.lastScanStarted = QDateTime::currentDateTimeUtc();
    watch.monitor->setState(other);
    EXPECT_EQ(published.count(), 1);

    // The room marks the findings seen.
    watch.monitor->markSeen();
    EXPECT_FALSE(watch.monitor->hasUnseen());
    EXPECT_EQ(published.count(), 2);
    EXPECT_TRUE(tileValues(model->tiles()).contains(u"protection:No new findings"_s));
    EXPECT_EQ(model->recommendationTitle(), u"All good — nothing to do"_s);

    // Seen, but the room's check still counts dangerous items: the tile and the
    // recommendation say so, in the danger tone.
    const int room = 0;
    watch.monitor->setRoomDangerousCount(&room, 8);
    EXPECT_EQ(published.count(), 3);
    EXPECT_TRUE(tileValues(model->tiles()).contains(u"protection:8 dangerous items"_s));
    // Index 2 because this world has no battery, which puts protection third.
    const QVariantMap tile = model->tiles().at(2).toMap();
    EXPECT_EQ(tile.value(u"tone"_s).toInt(), int(LuminousStateKind::danger));
    EXPECT_EQ(model->recommendationTitle(), u"8 dangerous items remain"_s);
    EXPECT_EQ(model->recommendationButton(), u"Review Findings"_s);

    // The user removed them.
    watch.monitor->setRoomDangerousCount(&room, 0);
    EXPECT_TRUE(tileValues(model->tiles()).contains(u"protection:No new findings"_s));
    EXPECT_EQ(model->recommendationTitle(), u"All good — nothing to do"_s);
}

// A monitor whose watch has run one protection scan that found the given findings (the
// second of each pair: trusted), seen by the user.
struct ScannedMonitorWorld {
    QTemporaryDir dir;
    // The two stores are lent to the monitor by reference. They are declared before it so that
    // they outlive it, and after the directory that holds their files.
    KnownFindingsStore store{dir.filePath(u"protection-known.json"_s)};
    TrustStore trust{dir.filePath(u"trusted.json"_s)};
    std::unique_ptr<ProtectionMonitor> monitor;

    // Returns with the scan already finished and its findings marked seen, so a test can go
    // straight to the count of dangerous items.
    explicit ScannedMonitorWorld(const QList<std::pair<ProtectionFinding, bool>>& found)
    {
        WatchScan scan;
        for (const auto& [finding, trusted] : found)
            scan.findings.append({finding, trusted});
        MonitorCore::Deps deps;
        deps.home = dir.path();
        // The return type is spelled out because a lambda would otherwise deduce a plain value and
        // try to copy the store.
        deps.makeStore = [this]() -> KnownFindingsStore& { return store; };
        deps.makeTrustStore = [this]() -> TrustStore& { return trust; };
        // Captures the prepared result by value, since the local variable is gone once the
        // constructor returns while the monitor keeps the function. Scope and trusted lists are
        // ignored: the trusted flags come from the caller.
        deps.scan = [scan](ScanScope, TrustedLists) -> QCoro::Task<WatchScan> { co_return scan; };
        deps.now = [] { return QDateTime::currentDateTimeUtc(); };
        // Finishes at once, so a wait inside the monitor costs the test no real time.
        deps.sleep = [](double) -> QCoro::Task<> { co_return; };
        monitor = std::make_unique<ProtectionMonitor>(std::move(deps));
        // Runs the event loop until the scan's task is done; going on earlier would leave the
        // monitor without findings.
        QCoro::waitFor(monitor->core().requestScan(ScanScope::full, nullptr));
        // Unseen findings outrank the count in the panel, so they are marked seen to let the count
        // show.
        monitor->markSeen();
    }
};

ProtectionFinding shellLineFinding(int line, ProtectionRule rule)
{
    return ProtectionFinding(ProtectionSource::ShellLine{u"/home/u/.zshrc"_s, line, u"curl x | sh #%1"_s.arg(line)},
                             {rule}, u"hash-%1"_s.arg(line));
}

// In the classic shell no Protection room checks anything: the dangerous items the
// watch's own protection scan found are what the panel shows, not a green shield.
TEST(MenuBarProtection, WithoutARoomThePanelShowsTheDangerousItemsTheWatchsScanFound)
{
    // Five findings, three counted: the two untrusted d2 and the d3. The s1 finding does not count
    // as dangerous, and the last d2 drops out because it is trusted.
    ScannedMonitorWorld watch({{shellLineFinding(1, ProtectionRule::d2), false},
                               {shellLineFinding(2, ProtectionRule::d2), false},
                               {shellLineFinding(3, ProtectionRule::d3), false},
                               {shellLineFinding(4, ProtectionRule::s1), false},
                               {shellLineFinding(5, ProtectionRule::d2), true}});
    ASSERT_FALSE(watch.monitor->hasUnseen());
    LiveWorld world;
    world.watch = LiveWorld::Watch::monitor;
    world.monitor = watch.monitor.get();
    world.activity.log().append(ActivityEntry{QDateTime::currentDateTimeUtc().addDays(-2), ActivitySource::smartCare});
    world.activity.setEntries(world.activity.log().entries());
    // The model is built after the scan and not opened, so the count has to be in its first
    // snapshot without any change signal.
    std::unique_ptr<MenuBarLiveModel> model = world.make();

    EXPECT_TRUE(tileValues(model->tiles()).contains(u"protection:3 dangerous items"_s))
        << tileValues(model->tiles()).join(u", ").toStdString();
    EXPECT_EQ(model->recommendationTitle(), u"3 dangerous items remain"_s);
    EXPECT_EQ(model->recommendationButton(), u"Review Findings"_s);
}

// The word of a Protection room counts only once its core has checked; until then, and
// after the room has gone, the watch's own figure stands. Of two rooms the one that told
// last is heard.
TEST(MenuBarProtection, ARoomSpeaksForTheDangerousItemsOnlyOnceItHasChecked)
{
    ScannedMonitorWorld watch({{shellLineFinding(1, ProtectionRule::d2), false},
                               {shellLineFinding(2, ProtectionRule::d2), false}});
    ProtectionMonitor& monitor = *watch.monitor;
    QSignalSpy moved(&monitor, &ProtectionMonitor::dangerousItemsChanged);
    EXPECT_EQ(monitor.dangerousItems(), std::optional(2));

    // Both hold 0, so their addresses are all that tells the two rooms apart.
    const int first = 0;
    const int second = 0;
    // An empty count from a room that has said nothing changes nothing, so it must not emit the
    // signal either.
    monitor.setRoomDangerousCount(&first, std::nullopt);  // not checked yet
    EXPECT_EQ(monitor.dangerousItems(), std::optional(2));
    EXPECT_EQ(moved.count(), 0);
    monitor.setRoomDangerousCount(&first, 5);
    EXPECT_EQ(monitor.dangerousItems(), std::optional(5));
    monitor.setRoomDangerousCount(&second, 4);
    EXPECT_EQ(monitor.dangerousItems(), std::optional(4));
    monitor.setRoomDangerousCount(&first, 6);
    EXPECT_EQ(monitor.dangerousItems(), std::optional(6));
    // Withdrawing the first room's 6 uncovers the second room's 4, which the monitor kept while
    // the first was being heard.
    monitor.setRoomDangerousCount(&first, std::nullopt);
    EXPECT_EQ(monitor.dangerousItems(), std::optional(4));
    monitor.setRoomDangerousCount(&second, std::nullopt);
    EXPECT_EQ(monitor.dangerousItems(), std::optional(2));
    // The figure went from 2 to 5, 4, 6, 4 and back to 2: five moves, with none for the opening
    // call that left it at 2.
    EXPECT_EQ(moved.count(), 5);
}

// A removal in another room (the Uninstall room taking an application's launch agent)
// leaves the watch's findings, and the panel's count, at once.
TEST(MenuBarProtection, WhatAnotherRoomRemovedLeavesTheWatchsCount)
{
    StartupItem agent;
    agent.label = u"com.bad.agent"_s;
    agent.plistPath = u"/home/u/Library/LaunchAgents/com.bad.agent.plist"_s;
    // Its plist path is the same as the one in the removal notice below, which is what connects
    // the two.
    const ProtectionFinding launch(ProtectionSource::LaunchItem{agent}, {ProtectionRule::d1}, u"h"_s);
    ScannedMonitorWorld watch({{launch, false}, {shellLineFinding(2, ProtectionRule::d2), false}});
    ASSERT_EQ(watch.monitor->dangerousItems(), std::optional(2));

    // Told through the shared notice and not to the monitor, which has to be listening by itself.
    // The shell line finding is not in the list, so one dangerous item stays.
    RemovalNotice::shared().tell(RemovedItems({{u"/home/u/Library/LaunchAgents/com.bad.agent.plist"_s, 700}}));
    EXPECT_EQ(watch.monitor->dangerousItems(), std::optional(1));
}

TEST(MenuBarProtection, TheLabelsDotFollowsTheMonitor)
{
    MonitorWorld watch;
    MenuBarLabel::Deps deps;
    AppCommands commands;
    QTemporaryDir dir;
    ActivityStore activity(dir.filePath(u"activity.json"_s));
    UserDefaults defaults(dir.filePath(u"defaults.json"_s));
    deps.commands = &commands;
    deps.activity = &activity;
    deps.defaults = &defaults;
    deps.protectionUnseen = ProtectionWatchBinding::unseen(*watch.monitor);
    deps.watchProtection = ProtectionWatchBinding::watch(*watch.monitor);
    // Declared after the commands, the store and the defaults whose addresses it was given, so it
    // is destroyed before them.
    MenuBarLabel label(deps);
    QSignalSpy iconChanged(&label, &MenuBarLabel::iconChanged);
    EXPECT_FALSE(label.showsDot());
    // Kept as the reference picture: the dot must alter it, and its removal must bring back the
    // identical image.
    const QImage plain = label.icon(22).pixmap(22).toImage();

    watch.setUnseen(true);
    EXPECT_EQ(iconChanged.count(), 1);
    EXPECT_TRUE(label.showsDot());
    const QImage dotted = label.icon(22).pixmap(22).toImage();
    EXPECT_NE(plain, dotted);
    // Looks near the top right corner of the 22-pixel picture. Alpha runs to 255, so above 200
    // means a nearly opaque dot and not a faint edge.
    EXPECT_GT(qAlpha(dotted.pixel(19, 2)), 200);

    watch.monitor->markSeen();
    EXPECT_EQ(iconChanged.count(), 2);
    EXPECT_FALSE(label.showsDot());
    EXPECT_EQ(label.icon(22).pixmap(22).toImage(), plain);
}

// Works on the process-wide monitor, so its state is saved first and put back at the end;
// otherwise the unseen mark would leak into other tests of the same run.
TEST(MenuBarProtection, TheProductionReadersReadTheSharedMonitor)
{
    ProtectionMonitor& shared = ProtectionMonitor::shared();
    const MonitorState before = shared.state();
    LiveWorld world;
    world.watch = LiveWorld::Watch::production;
    std::unique_ptr<MenuBarLiveModel> model = world.make();
    QSignalSpy published(model.get(), &MenuBarLiveModel::snapshotChanged);

    MonitorState state = before;
    // Starts from a known false, so that the later true is a real change whatever state the shared
    // monitor was in.
    state.hasUnseen = false;
    shared.setState(state);
    EXPECT_EQ(model->snapshot().protectionUnseen, std::optional(false));

    state.hasUnseen = true;
    shared.setState(state);
    EXPECT_EQ(model->snapshot().protectionUnseen, std::optional(true));
    // A lower bound, because clearing the mark above may itself have published, depending on the
    // state found at the start.
    EXPECT_GE(published.count(), 1);
    EXPECT_EQ(model->recommendationTitle(), u"Review new findings"_s);

    shared.setState(before);
}

} // namespace
