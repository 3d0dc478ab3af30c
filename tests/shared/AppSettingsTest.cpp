#include "platform/LoginItemControlling.h"
#include "platform/PathRoots.h"
#include "platform/StoreEngine.h"
#include "platform/UserDefaults.h"
#include "shared/AppSettings.h"

#include "cleaning/DefaultsCleanSettings.h"

#include "FixtureFiles.h"
#include "OvertakingSave.h"
#include "QtPrinters.h"
#include "Waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <ostream>

namespace {

using namespace Qt::StringLiterals;

QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

struct FakeLoginItems : LoginItemControlling {
    LoginItemStatus current = LoginItemStatus::notRegistered;
    LoginItemStatus afterRegister = LoginItemStatus::enabled;
    std::optional<QString> registerFailure;
    std::optional<QString> unregisterFailure;
    int registers = 0;
    int unregisters = 0;

    std::optional<QString> registerItem() override
    {
        ++registers;
        if (registerFailure)
            return registerFailure;
        current = afterRegister;
        return std::nullopt;
    }
    std::optional<QString> unregisterItem() override
    {
        ++unregisters;
        if (unregisterFailure)
            return unregisterFailure;
        current = LoginItemStatus::notRegistered;
        return std::nullopt;
    }
    LoginItemStatus status() const override { return current; }
};

class AppSettingsTest : public testing::Test {
protected:
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    FakeLoginItems loginItems;
    QDateTime now = utc("2024-03-09T14:05:33Z");

    std::unique_ptr<AppSettings> make()
    {
        return std::make_unique<AppSettings>(defaults, &loginItems, [this] { return now; });
    }
};

TEST_F(AppSettingsTest, EmptyDefaultsGiveTheDefaultsAndRecordTheFirstLaunch)
{
    auto settings = make();
    EXPECT_TRUE(settings->whitelist().isEmpty());
    EXPECT_EQ(settings->scanPaths(), QStringList{PathRoots::current().home});
    EXPECT_EQ(settings->logRetentionDays(), 30);
    EXPECT_EQ(settings->appearance(), AppearanceMode::system);
    EXPECT_FALSE(settings->emptyTrashAfterClean());
    EXPECT_TRUE(settings->careRemindersEnabled());
    EXPECT_EQ(settings->careReminderDays(), 14);
    EXPECT_TRUE(settings->watchForThreats());
    EXPECT_FALSE(settings->instantHistoryDismissed());
    EXPECT_TRUE(settings->shareAnalytics());
    EXPECT_FALSE(settings->didFirstLaunch());
    EXPECT_FALSE(settings->didFirstScan());
    EXPECT_FALSE(settings->fdaLimitedMode());
    EXPECT_FALSE(settings->lastRunVersion().has_value());
    EXPECT_FALSE(settings->lastScanDate().has_value());
    EXPECT_EQ(settings->lastScanJunkBytes(), 0u);
    EXPECT_EQ(settings->firstLaunchDate(), now);
    EXPECT_FALSE(settings->openAtLogin());
    EXPECT_FALSE(settings->loginItemError().has_value());

    UserDefaults reread(defaults.filePath());
    EXPECT_EQ(reread.date(SettingsKey::firstLaunchDate), now);
    ASSERT_EQ(reread.object(SettingsKey::didFirstLaunch).typeId(), QMetaType::Bool);
    EXPECT_FALSE(reread.boolValue(SettingsKey::didFirstLaunch));
    ASSERT_EQ(reread.object(SettingsKey::didFirstScan).typeId(), QMetaType::Bool);
    EXPECT_FALSE(reread.boolValue(SettingsKey::didFirstScan));
    EXPECT_EQ(reread.string(QStringLiteral("settings.installID")), settings->installID());
    EXPECT_EQ(settings->installID().size(), 36);
    EXPECT_FALSE(reread.contains(SettingsKey::lastRunVersion));
    EXPECT_FALSE(reread.contains(SettingsKey::logRetentionDays));
}

TEST_F(AppSettingsTest, AnInstallFromBeforeTheFirstLaunchFlagCountsAsUpgraded)
{
    const QDateTime firstLaunch = utc("2023-01-02T03:04:05Z");
    defaults.set(SettingsKey::firstLaunchDate, firstLaunch);

    auto settings = make();
    EXPECT_TRUE(settings->didFirstLaunch());
    EXPECT_TRUE(settings->didFirstScan());
    EXPECT_EQ(settings->lastRunVersion(), QStringLiteral("1.0"));
    EXPECT_EQ(settings->firstLaunchDate(), firstLaunch);
    EXPECT_TRUE(defaults.boolValue(SettingsKey::didFirstLaunch));
    EXPECT_TRUE(defaults.boolValue(SettingsKey::didFirstScan));

    // Once the flag is stored the install is an ordinary one.
    defaults.set(SettingsKey::didFirstScan, false);
    auto again = make();
    EXPECT_FALSE(again->didFirstScan());
    EXPECT_FALSE(again->lastRunVersion().has_value());
}

TEST_F(AppSettingsTest, AStoredVersionWinsOverTheUpgradeDefault)
{
    defaults.set(SettingsKey::firstLaunchDate, utc("2023-01-02T03:04:05Z"));
    defaults.set(SettingsKey::lastRunVersion, QStringLiteral("1.4"));
    EXPECT_EQ(make()->lastRunVersion(), QStringLiteral("1.4"));
}

TEST_F(AppSettingsTest, AFirstLaunchDateThatIsNoDateIsReplacedByNow)
{
    defaults.set(SettingsKey::firstLaunchDate, QStringLiteral("yesterday"));
    auto settings = make();
    EXPECT_EQ(settings->firstLaunchDate(), now);
    EXPECT_EQ(defaults.date(SettingsKey::firstLaunchDate), now);
}

struct StoredCase {
    const char* label;
    QString key;
    QVariant stored;
    std::function<QVariant(const AppSettings&)> read;
    QVariant expected;
};

void PrintTo(const StoredCase& value, std::ostream* out)
{
    *out << value.label;
}

class StoredSettings : public AppSettingsTest, public testing::WithParamInterface<StoredCase> {};

TEST_P(StoredSettings, ReadByTheirRules)
{
    defaults.set(GetParam().key, GetParam().stored);
    EXPECT_EQ(GetParam().read(*make()), GetParam().expected);
}

QVariant retention(const AppSettings& settings)
{
    return settings.logRetentionDays();
}
QVariant reminderDays(const AppSettings& settings)
{
    return settings.careReminderDays();
}
QVariant appearance(const AppSettings& settings)
{
    return AppearanceModes::rawValue(settings.appearance());
}
QVariant junkBytes(const AppSettings& settings)
{
    return QVariant::fromValue(settings.lastScanJunkBytes());
}

INSTANTIATE_TEST_SUITE_P(
    Table, StoredSettings,
    testing::Values(
        StoredCase{"retention3", SettingsKey::logRetentionDays, qint64(3), retention, 7},
        StoredCase{"retention365", SettingsKey::logRetentionDays, qint64(365), retention, 90},
        StoredCase{"retention0", SettingsKey::logRetentionDays, qint64(0), retention, 30},
        StoredCase{"retentionNegative", SettingsKey::logRetentionDays, qint64(-5), retention, 30},
        StoredCase{"retention45", SettingsKey::logRetentionDays, qint64(45), retention, 45},
        StoredCase{"retentionText", SettingsKey::logRetentionDays, QStringLiteral("many"), retention, 30},
        StoredCase{"reminder7", SettingsKey::careReminderDays, qint64(7), reminderDays, 7},
        StoredCase{"reminder30", SettingsKey::careReminderDays, qint64(30), reminderDays, 30},
        StoredCase{"reminder21", SettingsKey::careReminderDays, qint64(21), reminderDays, 14},
        StoredCase{"reminder0", SettingsKey::careReminderDays, qint64(0), reminderDays, 14},
        StoredCase{"appearanceDark", SettingsKey::appearance, QStringLiteral("dark"), appearance, "dark"},
        StoredCase{"appearanceCapitalDark", SettingsKey::appearance, QStringLiteral("Dark"), appearance, "system"},
        StoredCase{"appearanceNumber", SettingsKey::appearance, qint64(2), appearance, "system"},
        StoredCase{"junkNegative", SettingsKey::lastScanJunkBytes, qint64(-10), junkBytes,
                   QVariant::fromValue(quint64(0))},
        StoredCase{"junkStored", SettingsKey::lastScanJunkBytes, qint64(1'234), junkBytes,
                   QVariant::fromValue(quint64(1'234))},
        StoredCase{"whitelistNotAList", SettingsKey::whitelist, QStringLiteral("/a"),
                   [](const AppSettings& s) { return QVariant(s.whitelist()); }, QVariant(QStringList{u"/a"_s})},
        StoredCase{"scanPathsStored", SettingsKey::scanPaths, QStringList{QStringLiteral("/Volumes/Work")},
                   [](const AppSettings& s) { return QVariant(s.scanPaths()); },
                   QVariant(QStringList{QStringLiteral("/Volumes/Work")})},
        StoredCase{"lastScanDateNotADate", SettingsKey::lastScanDate, QStringLiteral("2024-03-09"),
                   [](const AppSettings& s) { return QVariant(s.lastScanDate().has_value()); }, false},
        StoredCase{"watchForThreatsOff", SettingsKey::watchForThreats, false,
                   [](const AppSettings& s) { return QVariant(s.watchForThreats()); }, false},
        StoredCase{"shareAnalyticsOffAsNumber", SettingsKey::shareAnalytics, qint64(0),
                   [](const AppSettings& s) { return QVariant(s.shareAnalytics()); }, false},
        StoredCase{"remindersOff", SettingsKey::careRemindersEnabled, false,
                   [](const AppSettings& s) { return QVariant(s.careRemindersEnabled()); }, false}));

struct RetentionWrite {
    int assigned;
    int kept;
};

void PrintTo(const RetentionWrite& value, std::ostream* out)
{
    *out << value.assigned;
}

class RetentionWrites : public AppSettingsTest, public testing::WithParamInterface<RetentionWrite> {};

TEST_P(RetentionWrites, AreClampedAndTheClampIsStored)
{
    auto settings = make();
    settings->setLogRetentionDays(GetParam().assigned);
    EXPECT_EQ(settings->logRetentionDays(), GetParam().kept);
    EXPECT_EQ(defaults.integer(SettingsKey::logRetentionDays), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Table, RetentionWrites,
                         testing::Values(RetentionWrite{1, 7}, RetentionWrite{120, 90}, RetentionWrite{7, 7},
                                         RetentionWrite{90, 90}, RetentionWrite{31, 31}, RetentionWrite{-3, 7}));

TEST_F(AppSettingsTest, ReminderDaysAreStoredAsGivenButReadBackByTheRule)
{
    auto settings = make();
    settings->setCareReminderDays(21);
    EXPECT_EQ(settings->careReminderDays(), 21);
    EXPECT_EQ(defaults.integer(SettingsKey::careReminderDays), 21);
    EXPECT_EQ(make()->careReminderDays(), 14);
}

TEST_F(AppSettingsTest, EveryWriteIsStoredButOnlyChangesAreAnnounced)
{
    auto settings = make();
    QSignalSpy whitelistChanged(settings.get(), &AppSettings::whitelistChanged);
    QSignalSpy retentionChanged(settings.get(), &AppSettings::logRetentionDaysChanged);
    QSignalSpy dateChanged(settings.get(), &AppSettings::lastScanDateChanged);

    const QStringList paths{QStringLiteral("/b"), QStringLiteral("/a"), QStringLiteral("/a")};
    settings->setWhitelist(paths);
    EXPECT_EQ(defaults.stringArray(SettingsKey::whitelist), paths);  // neither sorted nor de-duplicated
    // Removed under the settings: the list follows what the file holds, and the same list
    // set again is stored and announced once, a second time not announced.
    defaults.remove(SettingsKey::whitelist);
    EXPECT_EQ(whitelistChanged.count(), 2);
    EXPECT_TRUE(settings->whitelist().isEmpty());
    settings->setWhitelist(paths);
    settings->setWhitelist(paths);
    EXPECT_EQ(whitelistChanged.count(), 3);
    EXPECT_EQ(defaults.stringArray(SettingsKey::whitelist), paths);

    settings->setLogRetentionDays(30);
    settings->setLogRetentionDays(500);
    settings->setLogRetentionDays(90);
    EXPECT_EQ(retentionChanged.count(), 1);

    settings->setLastScanDate(std::nullopt);
    EXPECT_EQ(dateChanged.count(), 0);
    settings->setLastScanDate(now);
    settings->setLastScanDate(now);
    EXPECT_EQ(dateChanged.count(), 1);
    EXPECT_EQ(UserDefaults(defaults.filePath()).date(SettingsKey::lastScanDate), now);
}

TEST_F(AppSettingsTest, WritesGoUnderTheirKeys)
{
    auto settings = make();
    settings->setWatchForThreats(false);
    settings->setAppearance(AppearanceMode::dark);
    settings->setShareAnalytics(false);
    settings->setFdaLimitedMode(true);
    settings->setInstantHistoryDismissed(true);
    settings->setLastRunVersion(QStringLiteral("1.2.0"));

    UserDefaults reread(defaults.filePath());
    EXPECT_EQ(reread.object(QStringLiteral("watchForThreats")), QVariant(false));
    EXPECT_FALSE(reread.contains(QStringLiteral("settings.watchForThreats")));
    EXPECT_EQ(reread.string(SettingsKey::appearance), QStringLiteral("dark"));
    EXPECT_EQ(reread.object(SettingsKey::shareAnalytics), QVariant(false));
    EXPECT_EQ(reread.object(SettingsKey::fdaLimitedMode), QVariant(true));
    EXPECT_EQ(reread.object(SettingsKey::instantHistoryDismissed), QVariant(true));
    EXPECT_EQ(reread.string(SettingsKey::lastRunVersion), QStringLiteral("1.2.0"));

    auto again = make();
    EXPECT_FALSE(again->watchForThreats());
    EXPECT_EQ(again->appearance(), AppearanceMode::dark);
    EXPECT_EQ(again->lastRunVersion(), QStringLiteral("1.2.0"));
}

TEST_F(AppSettingsTest, AbsentValuesRemoveTheirKeys)
{
    auto settings = make();
    settings->setLastRunVersion(QStringLiteral("1.0"));
    settings->setLastScanDate(now);
    QSignalSpy versionChanged(settings.get(), &AppSettings::lastRunVersionChanged);
    settings->setLastRunVersion(std::nullopt);
    settings->setLastScanDate(std::nullopt);
    EXPECT_FALSE(defaults.contains(SettingsKey::lastRunVersion));
    EXPECT_FALSE(defaults.contains(SettingsKey::lastScanDate));
    EXPECT_EQ(versionChanged.count(), 1);
}

TEST_F(AppSettingsTest, ServesTheCleaningSettings)
{
    auto settings = make();
    settings->setWhitelist({QStringLiteral("/Users/me/Keep")});
    settings->setEmptyTrashAfterClean(true);
    CleanSettings& clean = *settings;

    EXPECT_EQ(clean.whitelist(), QStringList{QStringLiteral("/Users/me/Keep")});
    EXPECT_TRUE(clean.emptyTrashAfterClean());
    clean.setLastScanJunkBytes(std::numeric_limits<quint64>::max());
    EXPECT_EQ(defaults.integer(SettingsKey::lastScanJunkBytes), std::numeric_limits<qint64>::max());
    EXPECT_EQ(clean.lastScanJunkBytes(), std::numeric_limits<quint64>::max());
    clean.setLastScanJunkBytes(5'000);
    EXPECT_EQ(defaults.integer(SettingsKey::lastScanJunkBytes), 5'000);
    clean.setDidFirstScan(true);
    EXPECT_TRUE(defaults.boolValue(SettingsKey::didFirstScan));
    clean.setLastScanDate(now);
    EXPECT_EQ(clean.lastScanDate(), now);
    clean.setLastScanDate(std::nullopt);
    EXPECT_FALSE(defaults.contains(SettingsKey::lastScanDate));
}

TEST_F(AppSettingsTest, ARefusedLoginItemShowsItsErrorAndTheSwitchStaysOff)
{
    loginItems.registerFailure = QStringLiteral("The operation couldn't be completed.");
    auto settings = make();
    QSignalSpy openChanged(settings.get(), &AppSettings::openAtLoginChanged);
    QSignalSpy errorChanged(settings.get(), &AppSettings::loginItemErrorChanged);

    settings->setOpenAtLogin(true);
    EXPECT_FALSE(settings->openAtLogin());
    EXPECT_EQ(settings->loginItemError(),
              QStringLiteral("Couldn't turn on Open at login: The operation couldn't be completed."));
    EXPECT_EQ(settings->property("loginItemError").toString(), *settings->loginItemError());
    EXPECT_FALSE(settings->loginItemNeedsApproval());
    EXPECT_EQ(openChanged.count(), 1);
    EXPECT_EQ(errorChanged.count(), 1);

    loginItems.registerFailure.reset();
    settings->setOpenAtLogin(true);
    EXPECT_TRUE(settings->openAtLogin());
    EXPECT_FALSE(settings->loginItemError().has_value());
    EXPECT_EQ(openChanged.count(), 2);
}

TEST_F(AppSettingsTest, ALoginItemWaitingForApprovalCountsAsOn)
{
    loginItems.afterRegister = LoginItemStatus::requiresApproval;
    auto settings = make();
    settings->setOpenAtLogin(true);
    EXPECT_TRUE(settings->openAtLogin());
    EXPECT_TRUE(settings->loginItemNeedsApproval());

    // The user allowed it elsewhere; the settings page asks again.
    loginItems.current = LoginItemStatus::enabled;
    QSignalSpy openChanged(settings.get(), &AppSettings::openAtLoginChanged);
    settings->refreshLoginItemStatus();
    EXPECT_FALSE(settings->loginItemNeedsApproval());
    EXPECT_EQ(openChanged.count(), 1);

    loginItems.unregisterFailure = QStringLiteral("busy");
    settings->setOpenAtLogin(false);
    EXPECT_EQ(loginItems.unregisters, 1);
    EXPECT_FALSE(settings->loginItemError().has_value());
    EXPECT_FALSE(settings->loginItemNeedsApproval());
}

TEST_F(AppSettingsTest, ApprovalStateIsReadAtConstruction)
{
    loginItems.current = LoginItemStatus::requiresApproval;
    EXPECT_TRUE(make()->loginItemNeedsApproval());
}

struct ListEdit {
    const char* label;
    QStringList first;   // what the first window makes of the list
    QStringList second;  // what the second, which read the list before, makes of it
    QStringList stored;  // the list stored in the end
};

void PrintTo(const ListEdit& value, std::ostream* out)
{
    *out << value.label;
}

class ProtectedListEdits : public AppSettingsTest, public testing::WithParamInterface<ListEdit> {};

// Two instances of the application edit the protected paths one after the other, the
// second without having read the first one's edit: both edits are kept, and the second
// instance shows its edit at once and then the stored list (one change when they agree).
TEST_P(ProtectedListEdits, KeepWhatTheOtherInstanceDidMeanwhile)
{
    defaults.set(SettingsKey::whitelist, QStringList{QStringLiteral("/p")});
    auto first = make();
    UserDefaults otherDefaults(defaults.filePath());
    AppSettings second(otherDefaults, &loginItems, [this] { return now; });
    QSignalSpy secondChanged(&second, &AppSettings::whitelistChanged);

    first->setWhitelist(GetParam().first);
    second.setWhitelist(GetParam().second);

    EXPECT_EQ(UserDefaults(defaults.filePath()).stringArray(SettingsKey::whitelist), GetParam().stored);
    EXPECT_EQ(second.whitelist(), GetParam().stored);
    EXPECT_EQ(secondChanged.count(), GetParam().second == GetParam().stored ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, ProtectedListEdits,
    testing::Values(
        ListEdit{"BothAdd", {u"/p"_s, u"/x"_s}, {u"/p"_s, u"/y"_s}, {u"/p"_s, u"/x"_s, u"/y"_s}},
        ListEdit{"OneRemovesTheOtherAdds", {}, {u"/p"_s, u"/y"_s}, {u"/y"_s}},
        ListEdit{"OneAddsTheOtherRemoves", {u"/p"_s, u"/x"_s}, {}, {u"/x"_s}},
        ListEdit{"BothAddTheSame", {u"/p"_s, u"/x"_s}, {u"/p"_s, u"/x"_s}, {u"/p"_s, u"/x"_s}}),
    [](const testing::TestParamInfo<ListEdit>& param) { return std::string(param.param.label); });

// A path another copy of the program (a second process) protected after this one read
// the settings is what the next removal reads: protectedPathsNow() reads the file again,
// and the list shown follows. Before the mend the list was read once, at start.
TEST_F(AppSettingsTest, TheProtectedPathsNowHoldWhatAnotherCopyProtected)
{
    defaults.set(SettingsKey::whitelist, QStringList{u"/p"_s});
    auto settings = make();
    QSignalSpy changed(settings.get(), &AppSettings::whitelistChanged);
    QProcess step;
    step.start(QStringLiteral(BRIMVEL_SETTINGS_STEP), {defaults.filePath(), u"--protect"_s, u"/Users/me/Taxes"_s});
    ASSERT_TRUE(step.waitForFinished(30'000));
    ASSERT_EQ(step.exitCode(), 0) << step.readAllStandardError().toStdString();

    EXPECT_EQ(settings->protectedPathsNow(), (QStringList{u"/p"_s, u"/Users/me/Taxes"_s}));
    EXPECT_EQ(settings->whitelist(), (QStringList{u"/p"_s, u"/Users/me/Taxes"_s}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(settings->protectedPathsNow(), (QStringList{u"/p"_s, u"/Users/me/Taxes"_s}));
    EXPECT_EQ(changed.count(), 1) << "told only when the list changed";
}

struct OvertakenCase {
    const char* label;
    bool clean;        // read through the clean settings (DefaultsCleanSettings), else AppSettings
    bool everyTime;    // every reading meets a save of this copy, else only the first
};

void PrintTo(const OvertakenCase& value, std::ostream* out)
{
    *out << value.label;
}

class ProtectedPathsOvertaken : public testing::TestWithParam<OvertakenCase> {};

// Another copy of the program protects a path; then the reading of the protected paths just
// before a removal meets this copy's own save, made on the window's thread and put in place
// on the stores' thread between the reading and its taking what it read. The answer is the
// file as it stands: a reading overtaken is made again, and one overtaken every time it is
// made gives nothing (the removal holds). Before the mend the reading overtaken was dropped
// and yet answered as read, with the list from before the other copy's protection.
TEST_P(ProtectedPathsOvertaken, AreReadAgainAndNeverAnsweredWithAnOlderList)
{
    const OvertakenCase& row = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(u"defaults.json"_s);
    StoreEngine::setMainThreadWaits(false);
    const auto restore = qScopeGuard([] { StoreEngine::setMainThreadWaits(std::nullopt); });
    UserDefaults defaults(file);
    defaults.set(SettingsKey::whitelist, QStringList{u"/p"_s});
    FakeLoginItems loginItems;
    AppSettings settings(defaults, &loginItems);
    DefaultsCleanSettings clean(defaults);
    defaults.flush();
    const auto readNow = [&] { return row.clean ? clean.protectedPathsNow() : settings.protectedPathsNow(); };
    ASSERT_EQ(readNow(), QStringList{u"/p"_s});
    QProcess step;
    step.start(QStringLiteral(BRIMVEL_SETTINGS_STEP), {file, u"--protect"_s, u"/Users/me/Taxes"_s});
    ASSERT_TRUE(step.waitForFinished(30'000));
    ASSERT_EQ(step.exitCode(), 0) << step.readAllStandardError().toStdString();

    const QStringList both{u"/p"_s, u"/Users/me/Taxes"_s};
    {
        // The first save is held until the reading is answered; each one met when every
        // reading meets one ends by itself.
        OvertakingSave save(
            defaults, [&defaults](int reading) { defaults.set(u"care.junkBytes"_s, qint64(1000 + reading)); },
            !row.everyTime, row.everyTime ? 1000 : 1);
        const std::optional<QStringList> now = readNow();
        save.release();
        EXPECT_GE(save.overtaken(), 1);
        EXPECT_FALSE(save.waitedInVain());
        if (row.everyTime)
            EXPECT_EQ(now, std::nullopt) << "a reading overtaken every time is no answer";
        else
            EXPECT_EQ(now, both);
    }
    // Nothing in its way, a reading has the file's list.
    EXPECT_EQ(readNow(), both);
    EXPECT_EQ(row.clean ? clean.whitelist() : settings.whitelist(), both);
}

INSTANTIATE_TEST_SUITE_P(Readers, ProtectedPathsOvertaken,
                         testing::Values(OvertakenCase{"AppSettingsOnce", false, false},
                                         OvertakenCase{"AppSettingsEveryTime", false, true},
                                         OvertakenCase{"CleanSettingsOnce", true, false},
                                         OvertakenCase{"CleanSettingsEveryTime", true, true}),
                         [](const testing::TestParamInfo<OvertakenCase>& param) { return std::string(param.param.label); });

class ProtectedPathsHandEdited : public testing::TestWithParam<bool> {};

// A hand edit protects a path while this copy's own save has put its file in place and not
// yet taken what it wrote as read (it renews the last good copy meanwhile, slow on a network
// home). The reading just before a removal reads the edit, and then the save ends. What the
// readers give, once the save has ended too, is the file as it stands. Before the mend the
// save took back what the reading had read: a removal that took the protected paths just
// after the save ended had the list from before the edit.
TEST_P(ProtectedPathsHandEdited, WhileThisCopySavesAreNotTakenBackByTheSave)
{
    const bool viaClean = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(u"defaults.json"_s);
    StoreEngine::setMainThreadWaits(false);
    const auto restore = qScopeGuard([] { StoreEngine::setMainThreadWaits(std::nullopt); });
    UserDefaults defaults(file);
    defaults.set(SettingsKey::whitelist, QStringList{u"/p"_s});
    FakeLoginItems loginItems;
    AppSettings settings(defaults, &loginItems);
    DefaultsCleanSettings clean(defaults);
    defaults.flush();
    const auto readNow = [&] { return viaClean ? clean.protectedPathsNow() : settings.protectedPathsNow(); };
    ASSERT_EQ(readNow(), QStringList{u"/p"_s});

    // This copy's save (the figure a scan saves), held once its file is in place.
    std::mutex mutex;
    std::condition_variable moved;
    bool placed = false;
    bool released = false;
    defaults.setPlacedHook([&] {
        std::unique_lock lock(mutex);
        placed = true;
        moved.notify_all();
        moved.wait_for(lock, std::chrono::milliseconds(Waits::patient), [&] { return released; });
    });
    const auto release = [&] {
        const std::lock_guard guard(mutex);
        released = true;
        moved.notify_all();
    };
    const auto unhook = qScopeGuard([&] {
        release();
        defaults.flush();
        defaults.setPlacedHook({});
    });
    defaults.set(u"care.junkBytes"_s, qint64(7'000'000));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(moved.wait_for(lock, std::chrono::milliseconds(Waits::patient), [&] { return placed; }));
    }

    // The hand edit, on the file the save put in place.
    QFile edited(file);
    ASSERT_TRUE(edited.open(QIODevice::ReadOnly));
    QJsonObject object = QJsonDocument::fromJson(edited.readAll()).object();
    edited.close();
    ASSERT_EQ(object.value(u"care.junkBytes"_s).toInteger(), 7'000'000) << "the save's file is in place";
    const QStringList both{u"/p"_s, u"/Users/me/Taxes"_s};
    object.insert(SettingsKey::whitelist, QJsonArray::fromStringList(both));
    const QByteArray bytes = QJsonDocument(object).toJson();
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(edited.write(bytes), bytes.size());
    edited.close();

    // The reading answers with the edit; then the save ends. What the readers give (what a
    // removal takes from them right after its reading) stays the file as it stands.
    EXPECT_EQ(readNow(), both);
    release();
    defaults.flush();
    QCoreApplication::processEvents();
    EXPECT_EQ(clean.whitelist(), both) << "taken back by the save";
    EXPECT_EQ(settings.whitelist(), both) << "taken back by the save";
    EXPECT_EQ(defaults.integer(u"care.junkBytes"_s), 7'000'000);
}

INSTANTIATE_TEST_SUITE_P(Readers, ProtectedPathsHandEdited, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "CleanSettings" : "AppSettings");
                         });

// A protected list as a hand edit or another program leaves it in the settings file.
struct ListForm {
    const char* label;
    QByteArray file;       // the settings file; "~" in the expected paths is the home
    QStringList paths;     // what every reader of the protected paths reads
    QStringList unusable;  // what the window names as not used
};

void PrintTo(const ListForm& value, std::ostream* out)
{
    *out << value.label;
}

QStringList withHome(QStringList paths)
{
    for (QString& path : paths) {
        if (path.startsWith(u'~'))
            path = PathRoots::current().home + path.mid(1);
    }
    return paths;
}

class ProtectedListForms : public testing::TestWithParam<ListForm> {};

// Every reader of the protected paths (the settings shown, each removal's read just before
// it removes, the clean settings over any store) keeps every path the stored value holds,
// and the settings say what they could not use. Before the mend one element that is no
// text read as no list at all, and so did a text alone.
TEST_P(ProtectedListForms, KeepEveryPathTheyCanRead)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"defaults.json"_s);
    ASSERT_TRUE(FixtureFiles::write(file, GetParam().file));
    UserDefaults defaults(file);
    FakeLoginItems loginItems;
    AppSettings settings(defaults, &loginItems);
    DefaultsCleanSettings clean(defaults);
    const QStringList expected = withHome(GetParam().paths);

    EXPECT_EQ(settings.whitelist(), expected);
    EXPECT_EQ(settings.protectedPathsNow(), expected);
    EXPECT_EQ(clean.whitelist(), expected);
    EXPECT_EQ(clean.protectedPathsNow(), expected);
    EXPECT_EQ(settings.whitelistUnusable(), GetParam().unusable);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProtectedListForms,
    testing::Values(
        ListForm{"aNumberAmongTheTexts", R"({"settings.whitelist": ["/Users/me/Keep", 7]})", {u"/Users/me/Keep"_s},
                 {u"7"_s}},
        ListForm{"aNullAmongTheTexts", R"({"settings.whitelist": ["/Users/me/Keep", null, "/Users/me/Taxes"]})",
                 {u"/Users/me/Keep"_s, u"/Users/me/Taxes"_s}, {u"null"_s}},
        ListForm{"anObjectAmongTheTexts", R"({"settings.whitelist": [{"path": "/x"}, "/Users/me/Keep", true]})",
                 {u"/Users/me/Keep"_s}, {uR"({"path":"/x"})"_s, u"true"_s}},
        ListForm{"aTextAlone", R"({"settings.whitelist": "/Users/me/Keep"})", {u"/Users/me/Keep"_s}, {}},
        ListForm{"theHomeAsTilde", R"({"settings.whitelist": ["~/Keep", "~", "~other/x"]})", {u"~/Keep"_s, u"~"_s},
                 {u"~other/x"_s}},
        ListForm{"aRelativeText", R"({"settings.whitelist": ["Keep", "", "/a"]})", {u"/a"_s}, {u"Keep"_s, u""_s}},
        ListForm{"theKeyWrittenTwice",
                 R"({"settings.whitelist": ["/a", "/b"], "settings.appearance": "dark", "settings.whitelist": ["/c", 7, "/a"]})",
                 {u"/a"_s, u"/b"_s, u"/c"_s}, {u"7"_s}},
        ListForm{"theKeyWrittenTwiceOnceAsText", R"({"settings.whitelist": "/a", "settings.whitelist": ["/b"]})",
                 {u"/a"_s, u"/b"_s}, {}},
        ListForm{"aNumberAlone", R"({"settings.whitelist": 7})", {}, {u"7"_s}},
        ListForm{"aWholeList", R"({"settings.whitelist": ["/a", "/b"]})", {u"/a"_s, u"/b"_s}, {}}),
    [](const testing::TestParamInfo<ListForm>& param) { return std::string(param.param.label); });

// An edit in Settings keeps what it cannot use and the forms of the paths as written, and
// a key written twice is stored as one list of both.
TEST(ProtectedListEdit, KeepsWhatItCannotUseAsWritten)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"defaults.json"_s);
    ASSERT_TRUE(FixtureFiles::write(
        file, R"({"settings.whitelist": ["~/Keep", 7, "/gone"], "settings.whitelist": ["/b", null]})"));
    UserDefaults defaults(file);
    FakeLoginItems loginItems;
    AppSettings settings(defaults, &loginItems);
    ASSERT_EQ(settings.whitelist(), withHome({u"~/Keep"_s, u"/gone"_s, u"/b"_s}));

    settings.setWhitelist(withHome({u"~/Keep"_s, u"/b"_s, u"/new"_s}));

    EXPECT_EQ(UserDefaults(file).object(SettingsKey::whitelist),
              QVariant(QVariantList{u"~/Keep"_s, qint64(7), u"/b"_s, QVariant(), u"/new"_s}));
    EXPECT_EQ(settings.whitelist(), withHome({u"~/Keep"_s, u"/b"_s, u"/new"_s}));
    EXPECT_EQ(settings.whitelistUnusable(), (QStringList{u"7"_s, u"null"_s}));
}

// The settings file as another program may leave it just when a removal reads the protected
// paths again.
struct ReadNowCase {
    const char* label;
    QByteArray file;   // the file's bytes then; empty: as set below
    // missingBesideItsRecord, setAside: another program set the file aside, the row's bytes
    // in it, with the record of it beside, and has not written the file anew yet, or has.
    enum Kind { bytes, missing, folder, tooLarge, missingBesideItsRecord, setAside } kind = bytes;
    std::optional<QStringList> now;  // what the removal reads; nothing: it holds
    QStringList after;               // the protected paths the settings show afterwards
    bool holds = false;              // removals are held afterwards, until the notice is dismissed
};

void PrintTo(const ReadNowCase& value, std::ostream* out)
{
    *out << value.label;
}

class ProtectedPathsReadNow : public testing::TestWithParam<ReadNowCase> {};

// A removal reads the protected paths again just before it removes. A file that reads
// whole gives its list; a file gone leaves the list read before; a file that cannot be
// read or used just then gives nothing, so that the removal holds, and the list shown
// stays the one read before. Before the mend every reading gave the list read before,
// also when the file could not be read, and the removal went on with it. A file another
// program set aside (its record beside it), written anew or not yet, gives nothing and holds
// removals as a start that met it does: before the mend the reading gave the list of the
// file written anew (or, with the file not in place, the list read before) and held nothing.
TEST_P(ProtectedPathsReadNow, GiveNothingWhenTheFileCannotBeReadJustThen)
{
    const ReadNowCase& c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(u"defaults.json"_s);
    UserDefaults defaults(file);
    defaults.set(SettingsKey::whitelist, QStringList{u"/p"_s});
    FakeLoginItems loginItems;
    AppSettings settings(defaults, &loginItems);
    DefaultsCleanSettings clean(defaults);
    defaults.flush();  // what the settings wrote at start is on disk
    ASSERT_EQ(settings.whitelist(), QStringList{u"/p"_s});

    switch (c.kind) {
    case ReadNowCase::bytes:
        ASSERT_TRUE(FixtureFiles::write(file, c.file));
        break;
    case ReadNowCase::missing:
        ASSERT_TRUE(QFile::remove(file));
        break;
    case ReadNowCase::folder:
        ASSERT_TRUE(QFile::remove(file));
        ASSERT_TRUE(QDir().mkdir(file));
        break;
    case ReadNowCase::tooLarge:
        ASSERT_TRUE(FixtureFiles::write(file, R"({"settings.whitelist": ["/p", "/q"], "pad": ")"
                                                  + QByteArray(int(UserDefaults::maxFileBytes), 'x') + "\"}"));
        break;
    case ReadNowCase::missingBesideItsRecord:
    case ReadNowCase::setAside: {
        const QString aside = file + u".unreadable-20250101T000000"_s;
        ASSERT_TRUE(FixtureFiles::write(aside, R"({"settings.whitelist": ["/p" "/Users/me/Taxes"]})"));
        ASSERT_TRUE(FixtureFiles::write(file + u".set-aside"_s,
                                        QStringLiteral(R"({"file": "%1", "keptAs": "%2", "fromLastGoodCopy": true,
                                                          "wasMissing": false, "kept": []})")
                                            .arg(file, aside)
                                            .toUtf8()));
        ASSERT_TRUE(QFile::remove(file));
        if (c.kind == ReadNowCase::setAside) {
            ASSERT_TRUE(FixtureFiles::write(file, c.file));
        }
        break;
    }
    }

    EXPECT_EQ(clean.protectedPathsNow(), c.now);
    EXPECT_EQ(settings.protectedPathsNow(), c.now);
    EXPECT_EQ(settings.whitelist(), c.after);
    EXPECT_EQ(settings.protectedRemovalHold().has_value(), c.holds) << "the hold of a start stays as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProtectedPathsReadNow,
    testing::Values(
        ReadNowCase{"readsWhole", R"({"settings.whitelist": ["/p", "/q"]})", ReadNowCase::bytes,
                    QStringList{u"/p"_s, u"/q"_s}, {u"/p"_s, u"/q"_s}},
        ReadNowCase{"missing", {}, ReadNowCase::missing, QStringList{u"/p"_s}, {u"/p"_s}},
        ReadNowCase{"doesNotParse", R"({"settings.whitelist": ["/p", "/q"],})", ReadNowCase::bytes, std::nullopt,
                    {u"/p"_s}},
        ReadNowCase{"empty", "", ReadNowCase::bytes, std::nullopt, {u"/p"_s}},
        ReadNowCase{"aFolderInItsPlace", {}, ReadNowCase::folder, std::nullopt, {u"/p"_s}},
        ReadNowCase{"tooLarge", {}, ReadNowCase::tooLarge, std::nullopt, {u"/p"_s}},
        ReadNowCase{"missingBesideItsSetAsideRecord", {}, ReadNowCase::missingBesideItsRecord, std::nullopt, {u"/p"_s},
                    true},
        ReadNowCase{"setAsideAndWrittenAnew", R"({"settings.whitelist": ["/p"]})", ReadNowCase::setAside, std::nullopt,
                    {u"/p"_s}, true}),
    [](const testing::TestParamInfo<ReadNowCase>& param) { return std::string(param.param.label); });

} // namespace
