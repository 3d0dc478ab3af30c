#include "care/ActivityViewModel.h"
#include "platform/LoginItemControlling.h"
#include "shared/AppSettings.h"
#include "status/MenuBarLiveModel.h"

#include "CareRoomFixture.h"
#include "Waits.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace {

struct NoLoginItems final : LoginItemControlling {
    std::optional<QString> registerItem() override { return std::nullopt; }
    std::optional<QString> unregisterItem() override { return std::nullopt; }
    LoginItemStatus status() const override { return LoginItemStatus::notRegistered; }
};

// One set of readings: the start-up disk, the safe junk the home scan finds and the
// days since the last care.
struct VerdictCase {
    const char* name;
    quint64 total;
    quint64 free;
    quint64 junk;
    std::optional<int> daysSinceCare;
    const char* word;
};

void PrintTo(const VerdictCase& c, std::ostream* out)
{
    *out << c.name;
}

// The menu bar over the fixture's disk, its settings and the history `store`.
MenuBarLiveModel::Deps trayDeps(CareRoomFixture& f, AppSettings& settings, ActivityStore& store)
{
    MenuBarLiveModel::Deps deps;
    deps.readings.cpuTicks = [] { return std::optional(ProcReaders::CPUTicks{}); };
    deps.readings.memory = [] { return MemoryInfo{}; };
    deps.readings.disk = [] { return DiskInfo{}; };
    deps.readings.network = [] { return NetworkThroughput{}; };
    deps.readers.battery = [] { return std::optional<BatteryStatus>(); };
    deps.readers.disk = [&f] { return f.disk; };
    deps.readers.computerName = [] { return u"Studio"_s; };
    deps.readers.protectionUnseen = [] { return std::optional(false); };
    deps.readers.protectionDangerous = [] { return std::optional(0); };
    deps.watchProtection = [](QObject*, std::function<void()>) {};
    deps.analytics = f.analytics.get();
    deps.activity = &store;
    deps.settings = &settings;
    deps.defaults = f.defaults.get();
    deps.readPowerUser = [] { return false; };
    return deps;
}

class OneHealthVerdict : public testing::TestWithParam<VerdictCase> {};

// The menu bar, the Activity room and Smart Care read the same disk, the same home scan
// and the same history, and so say the same word.
TEST_P(OneHealthVerdict, TrayActivityAndSmartCareAgree)
{
    const VerdictCase& c = GetParam();
    CareRoomFixture f;
    f.now = QDateTime::currentDateTimeUtc();
    f.disk = DiskCapacity{c.total, c.free, u"Disk"_s};
    f.junkSize = c.junk;
    f.junkFile(u"cache.bin"_s);
    NoLoginItems loginItems;
    AppSettings settings(*f.defaults, &loginItems);
    f.cleanSettings = &settings;
    if (c.daysSinceCare) {
        f.store->log().append(ActivityEntry{f.now.addDays(-*c.daysSinceCare), ActivitySource::clean});
        f.store->setEntries(f.store->log().entries());
    }
    f.make();
    f.scanHome();
    ASSERT_EQ(f.home->state().safeTotal, c.junk);

    MenuBarLiveModel tray(trayDeps(f, settings, *f.store));
    tray.setOpen(true);
    tray.setOpen(false);

    ActivityViewModel activity;
    activity.setClock([&f] { return f.now; });
    activity.setStore(f.store.get());
    activity.setHome(f.home.get());

    const QString word = QString::fromUtf8(c.word);
    EXPECT_EQ(tray.healthText(), u"Mac health: "_s + word);
    EXPECT_EQ(activity.gradeText(), word);
    EXPECT_EQ(SmartCareCore::gradeWord(f.model->core().currentHealth()), word);
}

constexpr quint64 GB = 1'000'000'000;

INSTANTIATE_TEST_SUITE_P(
    Readings, OneHealthVerdict,
    testing::Values(
        // Disk 20 + junk 30 + care 0 = 50; the disk and care alone (20) would say "Poor".
        VerdictCase{"quarterFreeNoCareYet", 400 * GB, 100 * GB, 2000, std::nullopt, "Fair"},
        // 40 + 15 + 15 = 70; the disk and care alone (55) would say "Good".
        VerdictCase{"someJunkCareTenDaysAgo", 400 * GB, 200 * GB, 2 * GB, 10, "Fair"},
        VerdictCase{"allWell", 400 * GB, 200 * GB, 2000, 3, "Good"},
        VerdictCase{"fullDiskMuchJunk", 400 * GB, 20 * GB, 6 * GB, 20, "Poor"}),
    [](const testing::TestParamInfo<VerdictCase>& param) { return std::string(param.param.name); });

// The history cannot be read yet (its file is a link that leads to itself): the menu bar
// and the Activity room tell no grade, which would lack the care points, and say the
// history is not read yet; once it reads, both tell the one grade, with nothing in between.
// Before the mend both said "Fair" (the care points missing) and jumped to "Good" once the
// history read.
TEST(HealthWhileTheHistoryIsUnread, NoGradeUntilItReadsThenTheOneVerdict)
{
    CareRoomFixture f;
    f.now = QDateTime::currentDateTimeUtc();
    f.disk = DiskCapacity{400 * GB, 200 * GB, u"Disk"_s};  // 40 disk points
    f.junkSize = 2000;                                       // 30 junk points
    f.junkFile(u"cache.bin"_s);
    NoLoginItems loginItems;
    AppSettings settings(*f.defaults, &loginItems);
    f.cleanSettings = &settings;
    f.make();
    f.scanHome();

    const QString path = f.fake.home(u"late/activity.json"_s);
    const QString ready = f.fake.home(u"late/ready.json"_s);
    {
        ActivityLog written(ready);
        written.append(ActivityEntry{f.now.addDays(-3), ActivitySource::smartCare, 1'000'000});  // 30 care points
    }
    ASSERT_TRUE(QFile::link(u"activity.json"_s, path));
    ActivityStore late(path);
    ASSERT_FALSE(late.isRead());

    MenuBarLiveModel tray(trayDeps(f, settings, late));
    tray.setOpen(true);
    tray.setOpen(false);
    ActivityViewModel activity;
    activity.setClock([&f] { return f.now; });
    activity.setStore(&late);
    activity.setHome(f.home.get());

    EXPECT_EQ(tray.healthText(), u"Mac health: Not read yet"_s);
    EXPECT_EQ(activity.gradeText(), u"Not read yet"_s);
    EXPECT_FALSE(activity.healthRead());
    EXPECT_EQ(activity.careNote(), u"Not read yet"_s);

    QStringList told;
    QObject::connect(&tray, &MenuBarLiveModel::snapshotChanged, [&] { told << tray.healthText(); });
    QObject::connect(&activity, &ActivityViewModel::changed, [&] { told << activity.gradeText(); });
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(ready, path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.isRead(); }, Waits::patient)) << "the history was never read";

    EXPECT_EQ(tray.healthText(), u"Mac health: Good"_s);
    EXPECT_EQ(activity.gradeText(), u"Good"_s);
    EXPECT_EQ(activity.carePoints(), 30);
    EXPECT_EQ(activity.careNote(), QString());
    EXPECT_FALSE(told.contains(u"Fair"_s) || told.contains(u"Mac health: Fair"_s)) << told.join(u", ").toStdString();
    activity.setStore(nullptr);
}

// Before any junk was measured the menu bar can only grade the disk and the care.
TEST(TrayHealth, WithoutAJunkFigureTheQuickGrade)
{
    EXPECT_EQ(MenuBarCore::healthGrade(25.0, std::nullopt, std::nullopt), HealthGrade::poor);
    EXPECT_EQ(MenuBarCore::healthGrade(25.0, 2000, std::nullopt), HealthGrade::fair);
    EXPECT_EQ(MenuBarCore::healthGrade(50.0, std::nullopt, 10), HealthGrade::good);
    EXPECT_EQ(MenuBarCore::healthGrade(50.0, 2 * GB, 10), HealthGrade::fair);
}

} // namespace
