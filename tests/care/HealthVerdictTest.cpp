#include "care/ActivityViewModel.h"
#include "platform/LoginItemControlling.h"
#include "shared/AppSettings.h"
#include "status/MenuBarLiveModel.h"

#include "CareRoomFixture.h"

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
    deps.activity = f.store.get();
    deps.settings = &settings;
    deps.defaults = f.defaults.get();
    deps.readPowerUser = [] { return false; };
    MenuBarLiveModel tray(std::move(deps));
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

// Before any junk was measured the menu bar can only grade the disk and the care.
TEST(TrayHealth, WithoutAJunkFigureTheQuickGrade)
{
    EXPECT_EQ(MenuBarCore::healthGrade(25.0, std::nullopt, std::nullopt), HealthGrade::poor);
    EXPECT_EQ(MenuBarCore::healthGrade(25.0, 2000, std::nullopt), HealthGrade::fair);
    EXPECT_EQ(MenuBarCore::healthGrade(50.0, std::nullopt, 10), HealthGrade::good);
    EXPECT_EQ(MenuBarCore::healthGrade(50.0, 2 * GB, 10), HealthGrade::fair);
}

} // namespace
