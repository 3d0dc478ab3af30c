#include "StoreKinds.h"

#include "ChildSteps.h"
#include "FixtureFiles.h"
#include "MarkedProcesses.h"
#include "platform/LoginItemControlling.h"
#include "platform/StoreEngine.h"
#include "platform/UserDefaults.h"
#include "shared/AppSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>


namespace {

using namespace Qt::StringLiterals;

// The longest the calling thread was away from its event loop while it ticks: the gaps
// between the ticks of a 5 ms timer.
class StopMeter {
public:
    StopMeter()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(5);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_tick.start();
    }
    void stop() { m_tick.stop(); }
    qint64 longest() const { return m_longest; }

private:
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// The child: a copy of the program whose main thread is the window's, opening the store of
// the kind named as the application does and changing it once while every sync ("fsync")
// or every open ("open") in the store's folder takes the milliseconds given. It prints
// "longest <ms>": the longest stop of its main thread from the change until no store holds
// a change not on disk (watched from a thread of its own, which reads nothing in the slow
// folder); 3 when the change never got there (read once the disk is fast again).
const bool windowChangeAdded = ChildSteps::add("window-change", [](const QStringList& arguments) {
    const StoreKind* kind = arguments.size() == 4 ? StoreKinds::named(arguments.at(0)) : nullptr;
    const auto slowSyncs = StoreKinds::faultLibrary<void (*)(const char*, int)>("brimvel_store_faults_slow_fsync");
    const auto slowOpens = StoreKinds::faultLibrary<void (*)(const char*, int)>("brimvel_store_faults_slow_open");
    if (!kind || !slowSyncs || !slowOpens)
        return 2;
    StoreEngine::setMainThreadWaits(false);
    const QString& path = arguments.at(1);
    const auto change = (kind->openAsTheApplication ? kind->openAsTheApplication : kind->open)(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const auto slow = arguments.at(2) == u"open"_s ? slowOpens : slowSyncs;
    slow(folder.constData(), arguments.at(3).toInt());

    std::atomic<bool> giveUp{false};
    const std::unique_ptr<QThread> watcher(QThread::create([&] {
        QElapsedTimer waited;
        waited.start();
        while (!giveUp && waited.elapsed() < 50'000 && StoreEngine::pendingStores() > 0)
            QThread::msleep(20);
    }));
    StopMeter meter;
    QTest::qWait(50);
    change(u"window"_s);
    watcher->start();
    static_cast<void>(QTest::qWaitFor([&] { return watcher->isFinished(); }, 55'000));
    meter.stop();
    giveUp = true;
    watcher->wait();
    slow(nullptr, 0);
    std::printf("longest %lld\n", static_cast<long long>(meter.longest()));
    std::fflush(stdout);
    return kind->holds(path, u"window"_s) ? 0 : 3;
});

struct Slowness {
    const char* label;
    const char* fault;  // "fsync" or "open"
};

struct WindowRow {
    StoreKind store;
    Slowness slowness;
};

void PrintTo(const WindowRow& row, std::ostream* out)
{
    *out << row.store.label << " " << row.slowness.label;
}

QList<WindowRow> windowRows()
{
    QList<WindowRow> rows;
    for (const StoreKind& kind : StoreKinds::all()) {
        for (const Slowness& slowness : {Slowness{"SlowSync", "fsync"}, Slowness{"SlowOpen", "open"}})
            rows.append(WindowRow{kind, slowness});
    }
    return rows;
}

// How slow each sync or open in the store's folder is: a disk that answers this slowly
// is slow (a network home, a failing disk), and the window must not notice it at all.
constexpr int slowMs = 2'000;
// The longest stop of the window's thread a change may cost: far below one slow call, so
// that only a wait for the disk misses it, whatever else keeps the machine busy. How short
// the window's stops are is the benchmark's (`brimvel-stores stops`, under 50 ms).
constexpr qint64 stopBarMs = 500;

class WindowThread : public testing::TestWithParam<WindowRow> {};

// One change of each store made on the window's thread, with every sync (or every open) in
// the stores' folder taking 2 s: the change shows at once and its save follows off the
// window's thread, which never stops for as long as a quarter of one of them, and the
// change reaches the disk without another change or a quit. Before, the settings stopped the window for the
// file, its last good copy and the folder (three syncs, several opens), the trusted items
// and hosts, the announced findings and the signature cache for the file and the folder.
TEST_P(WindowThread, ASlowDiskNeverStopsTheWindow)
{
    const StoreKind& kind = GetParam().store;
    QTemporaryDir dir;
    const QString path = StoreKinds::madeIn(kind, dir);
    const MarkedProcesses marked;

    QProcess child;
    child.setProcessEnvironment(StoreKinds::withFaults());
    ChildSteps::start(child, "window-change",
                      {QString::fromLatin1(kind.label), path, QString::fromLatin1(GetParam().slowness.fault),
                       QString::number(slowMs)});
    ASSERT_TRUE(child.waitForFinished(90'000));
    const QString output = QString::fromUtf8(child.readAll());
    ASSERT_NE(child.exitCode(), 2) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << "the change never reached the disk: " << output.toStdString();
    const QRegularExpressionMatch longest = QRegularExpression(u"longest (\\d+)"_s).match(output);
    ASSERT_TRUE(longest.hasMatch()) << output.toStdString();
    EXPECT_LT(longest.captured(1).toLongLong(), stopBarMs) << "the window's thread stopped for "
                                                            << longest.captured(1).toStdString() << " ms";
    EXPECT_TRUE(kind.holds(path, u"before"_s));
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Stores, WindowThread, testing::ValuesIn(windowRows()),
                         [](const testing::TestParamInfo<WindowRow>& param) {
                             return std::string(param.param.store.label) + param.param.slowness.label;
                         });

struct NoLoginItems final : LoginItemControlling {
    std::optional<QString> registerItem() override { return std::nullopt; }
    std::optional<QString> unregisterItem() override { return std::nullopt; }
    LoginItemStatus status() const override { return LoginItemStatus::notRegistered; }
};

// The child: the application's settings, made on the window's thread as at a start, over a
// settings file that does not parse beside its last good copy, while every sync in their
// folder takes the milliseconds given. It prints how long making them took ("made <ms>"),
// whether the notice stood and a save waited then ("notice <0|1> waiting <0|1>"), and each
// time the notice's Dismiss came or went ("dismiss <0|1> at <ms>", as the window offers it:
// the settings read, a set-aside file said, nothing waiting), until Dismiss stood for 3 s
// (at most 60 s).
const bool setAsideStartAdded = ChildSteps::add("set-aside-start", [](const QStringList& arguments) {
    const auto slowSyncs = StoreKinds::faultLibrary<void (*)(const char*, int)>("brimvel_store_faults_slow_fsync");
    if (arguments.size() != 2 || !slowSyncs)
        return 2;
    StoreEngine::setMainThreadWaits(false);
    const QString& path = arguments.at(0);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    slowSyncs(folder.constData(), arguments.at(1).toInt());
    QElapsedTimer clock;
    clock.start();
    UserDefaults defaults(path, [](const QString&) {});
    NoLoginItems loginItems;
    AppSettings settings(defaults, &loginItems);
    std::printf("made %lld\n", static_cast<long long>(clock.elapsed()));
    std::printf("notice %d waiting %d\n", int(settings.settingsSetAside().has_value()), int(settings.settingsPending()));
    std::fflush(stdout);
    const auto dismissible = [&settings] {
        return settings.settingsRead() && !settings.settingsPending() && settings.settingsSetAside().has_value();
    };
    bool offered = false;
    qint64 offeredAt = 0;
    while (clock.elapsed() < 60'000 && !(offered && clock.elapsed() - offeredAt >= 3'000)) {
        QTest::qWait(20);
        if (dismissible() == offered)
            continue;
        offered = !offered;
        offeredAt = clock.elapsed();
        std::printf("dismiss %d at %lld\n", int(offered), static_cast<long long>(offeredAt));
        std::fflush(stdout);
    }
    slowSyncs(nullptr, 0);
    return 0;
});

// A start whose settings file does not parse, on a disk that takes 2 s a sync: the window's
// thread makes the settings at once (far below one sync), the notice stands from the first
// moment and says that a save waits (no Dismiss), and Dismiss comes once, when the file is
// set aside and what the start writes is saved, and stays. Before the mend the settings
// were set aside and written anew on the window's thread (four syncs: the first window came
// after about 8 s here), and Dismiss came, went while the start's first keys were saved,
// and came back.
TEST(SetAsideStartOnASlowDisk, ShowsTheWindowAtOnceAndDismissOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"config/brimvel/defaults.json"_s);
    ASSERT_TRUE(FixtureFiles::write(path, R"({"settings.whitelist": ["/home/me/Taxes"],})"));
    ASSERT_TRUE(FixtureFiles::write(UserDefaults::lastGoodPath(path), R"({"settings.whitelist": ["/home/me/Taxes"]})"));
    const MarkedProcesses marked;

    QProcess child;
    child.setProcessEnvironment(StoreKinds::withFaults());
    ChildSteps::start(child, "set-aside-start", {path, u"2000"_s});
    ASSERT_TRUE(child.waitForFinished(90'000));
    const QString output = QString::fromUtf8(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    const QRegularExpressionMatch made = QRegularExpression(u"made (\\d+)"_s).match(output);
    ASSERT_TRUE(made.hasMatch()) << output.toStdString();
    EXPECT_LT(made.captured(1).toLongLong(), 500) << "the window's thread waited for the disk: " << output.toStdString();
    EXPECT_TRUE(output.contains(u"notice 1 waiting 1"_s)) << output.toStdString();
    EXPECT_EQ(output.count(u"dismiss 1"_s), 1) << output.toStdString();
    EXPECT_EQ(output.count(u"dismiss 0"_s), 0) << output.toStdString();
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList({u"defaults.json.unreadable-*"_s}, QDir::Files).size(), 1);
    EXPECT_TRUE(FixtureFiles::read(path).contains("/home/me/Taxes"));
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
}

// The child: the application's settings over a file that cannot be read (EIO) for the
// first moment of the run, as at a start on a disk that hiccups; it waits (at most 15 s)
// until they are read and what a first run writes is on disk, and prints every sentence
// the settings said, one a line, after "said: ".
const bool lateReadAdded = ChildSteps::add("settings-read-late", [](const QStringList& arguments) {
    const auto eio = StoreKinds::faultLibrary<void (*)(const char*)>("brimvel_store_faults_eio");
    if (arguments.size() != 1 || !eio)
        return 2;
    StoreEngine::setMainThreadWaits(false);
    const QString& path = arguments.at(0);
    QStringList said;
    eio(QFile::encodeName(u"/"_s + QFileInfo(path).fileName()).constData());
    UserDefaults defaults(path, [&said](const QString& sentence) { said.append(sentence); });
    NoLoginItems loginItems;
    AppSettings settings(defaults, &loginItems);
    QTest::qWait(300);
    eio(nullptr);
    static_cast<void>(QTest::qWaitFor(
        [&] { return settings.settingsRead() && FixtureFiles::read(path).contains("settings.firstLaunchDate"); }, 15'000));
    QTest::qWait(200);
    for (const QString& sentence : said)
        std::printf("said: %s\n", qPrintable(sentence));
    std::fflush(stdout);
    return settings.settingsRead() ? 0 : 3;
});

// The settings cannot be read for a moment at start, then read: what the first run writes
// (the first launch, the install id) is written then, and the operation log says what
// happened: the file could not be read. Before the mend it also said "The settings lock …
// is held by another program": the reading under the lock told the settings' observers,
// which wrote the missing keys under a second lock of the same program.
TEST(SettingsReadLate, TheLogSaysOnlyWhatHappened)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"config/brimvel/defaults.json"_s);
    ASSERT_TRUE(FixtureFiles::write(path, R"({"settings.logRetentionDays": 45})"));
    const MarkedProcesses marked;

    QProcess child;
    child.setProcessEnvironment(StoreKinds::withFaults());
    ChildSteps::start(child, "settings-read-late", {path});
    ASSERT_TRUE(child.waitForFinished(30'000));
    const QString output = QString::fromUtf8(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();

    EXPECT_TRUE(output.contains(u"said: The settings file "_s + path + u" could not be read now (Input/output error)"_s))
        << output.toStdString();
    EXPECT_FALSE(output.contains(u"held by another program"_s)) << output.toStdString();
    EXPECT_FALSE(output.contains(u"could not be saved"_s)) << output.toStdString();
    const UserDefaults stored(path, [](const QString&) {});
    EXPECT_EQ(stored.integer(SettingsKey::logRetentionDays), 45);
    EXPECT_TRUE(stored.date(SettingsKey::firstLaunchDate).has_value());
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
}

} // namespace
