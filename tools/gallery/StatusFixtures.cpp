/*
 * Supplies the gallery's status screens with view models and metric maps, taken either from this
 * machine or from figures fixed in code. The panel's model gets a new world on each request, with
 * its own settings and history files, and the fixture keeps that world because the model works
 * through raw pointers into it. The Status figures and the Dashboard need no world. CPU and
 * network figures are running totals, so a rate needs two readings with time between them: live
 * variants really wait, while scripted ones move their own counter and clock.
 */
#include "StatusFixtures.h"

#include "platform/LoginItemControlling.h"
#include "platform/UserDefaults.h"
#include "shared/ActivityStore.h"
#include "shared/Analytics.h"
#include "shared/AppSettings.h"
#include "status/DashboardViewModel.h"
#include "status/MenuBarLiveModel.h"
#include "status/StatusCore.h"
#include "status/StatusViewModel.h"
#include "status/SystemReadings.h"

#include <QDir>
#include <QEventLoop>
#include <QJSEngine>
#include <QTimer>

namespace {

// Decimal gigabytes in an unsigned 64-bit type, so that 1000 * GB, which is 10^12, does not
// overflow.
constexpr quint64 GB = 1'000'000'000;

// Touches no login item of the machine: both changes return an empty optional, and the status
// stays notRegistered even after registerItem.
class FixtureLoginItems final : public LoginItemControlling {
public:
    std::optional<QString> registerItem() override { return std::nullopt; }
    std::optional<QString> unregisterItem() override { return std::nullopt; }
    LoginItemStatus status() const override { return LoginItemStatus::notRegistered; }
};

// Blocks the caller but keeps events running in a nested loop, so timers and asynchronous readings
// go on meanwhile; a plain sleep would hold them up. Other handlers can therefore run before this
// returns.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Readings that move like a busy machine's: about 38 % CPU, 10.4 of 16 GB in use.
SystemReadings::Deps scriptedReadings()
{
    // Shared by the CPU and network lambdas, which outlive this function, so that copies of the
    // Deps still count on the same counter.
    auto step = std::make_shared<quint64>(0);
    SystemReadings::Deps deps;
    deps.cpuTicks = [step] {
        *step += 1;
        // Running totals that grow by 1000 ticks a read, 300 + 80 of them busy: the difference
        // between two neighbouring reads gives 380 / 1000, or 38 %.
        return std::optional(ProcReaders::CPUTicks{*step * 300, *step * 80, *step * 620, 0});
    };
    deps.memory = [] { return MemoryInfo{16 * GB, 10'400'000'000, 6'800'000'000, 2'100'000'000, 1'500'000'000, 3'300'000'000}; };
    deps.disk = [] { return DiskInfo{1000 * GB, 120 * GB}; };
    // Only the CPU reading moves the counter. Two network reads with no CPU read between them
    // return the same totals.
    deps.network = [step] { return NetworkThroughput{*step * 2'400'000, *step * 310'000}; };
    auto clock = std::make_shared<qint64>(0);
    // Each call moves the clock two seconds on, starting at 1,800,000,002, so measured intervals
    // do not depend on how fast the gallery runs.
    deps.now = [clock] { return QDateTime::fromSecsSinceEpoch(1'800'000'000 + (*clock += 2), Qt::UTC); };
    return deps;
}

} // namespace

// The order of the members matters: they are destroyed from the last to the first, so the settings
// go before the login items and the defaults they were built on.
struct StatusFixtures::World {
    std::unique_ptr<UserDefaults> defaults;
    FixtureLoginItems loginItems;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<ActivityStore> activity;
    Analytics analytics;
};

StatusFixtures::StatusFixtures(QObject* parent) : QObject(parent) {}

// Defined here, where World is complete; the header only declares it, and the vector's unique_ptrs
// need the full type to delete it.
StatusFixtures::~StatusFixtures() = default;

StatusFixtures* StatusFixtures::create(QQmlEngine*, QJSEngine*)
{
    // One instance for the whole process, returned on each call and not deleted here. C++
    // ownership keeps the QML engine from deleting it.
    static StatusFixtures* fixtures = new StatusFixtures;
    QJSEngine::setObjectOwnership(fixtures, QJSEngine::CppOwnership);
    return fixtures;
}

StatusFixtures::World& StatusFixtures::world()
{
    auto made = std::make_unique<World>();
    // The folder is named after the number of worlds so far: "0", then "1". Worlds are not
    // removed, so no two share a defaults file.
    const QString folder = m_dir.filePath(QString::number(m_worlds.size()));
    QDir().mkpath(folder);
    made->defaults = std::make_unique<UserDefaults>(folder + QStringLiteral("/defaults.json"));
    made->settings = std::make_unique<AppSettings>(*made->defaults, &made->loginItems);
    made->activity = std::make_unique<ActivityStore>(folder + QStringLiteral("/activity.json"));
    m_worlds.push_back(std::move(made));
    // The reference stays good when the vector grows, because the vector moves only the pointers
    // and the World stays where it was allocated.
    return *m_worlds.back();
}

// A variant not named in the branches below gets the desktop figures. The caller's parent owns the
// model, while its services belong to the world kept in m_worlds.
QObject* StatusFixtures::menuBarLive(QObject* parent, const QString& variant)
{
    World& fixture = world();
    MenuBarLiveModel::Deps deps;
    deps.analytics = &fixture.analytics;
    deps.activity = fixture.activity.get();
    deps.settings = fixture.settings.get();
    deps.defaults = fixture.defaults.get();
    const bool live = variant == u"live";
    // Captures the variant by value, since the model may call this after the function has
    // returned.
    deps.readPowerUser = [variant] { return variant == u"classic"; };
    if (!live) {
        deps.readings = scriptedReadings();
        deps.readers.computerName = [] { return QStringLiteral("Ada's MacBook Pro"); };
        if (variant == u"laptop") {
            deps.readers.battery = [] { return std::optional(BatteryStatus{18, BatteryStatus::State::onBattery, 72}); };
            deps.readers.disk = [] { return std::optional(DiskCapacity{500 * GB, 14 * GB, QStringLiteral("Macintosh HD")}); };
            deps.readers.protectionUnseen = [] { return std::optional(false); };
        } else {
            deps.readers.battery = [] { return std::optional<BatteryStatus>(); };
            deps.readers.disk = [] { return std::optional(DiskCapacity{1000 * GB, 412 * GB, QStringLiteral("Macintosh HD")}); };
            // Dated from the current day, so the last care is 21 days old whenever the gallery
            // runs.
            fixture.activity->log().append(ActivityEntry{QDateTime::currentDateTimeUtc().addDays(-21), ActivitySource::smartCare});
            fixture.activity->setEntries(fixture.activity->log().entries());
            // The watch for threats has notified findings the user has not looked at, or
            // the user has seen them and dangerous items remain.
            if (variant == u"findings")
                deps.readers.protectionUnseen = [] { return std::optional(true); };
            if (variant == u"remaining") {
                deps.readers.protectionUnseen = [] { return std::optional(false); };
                deps.readers.protectionDangerous = [] { return std::optional(8); };
            }
        }
    }
    auto* model = new MenuBarLiveModel(std::move(deps), parent);
    model->setOpen(true);
    // Live shares need real time between the sample taken on opening and the refresh below; the
    // scripted clock moves by itself.
    if (live)
        wait(1000);
    model->monitor().readings().refresh();
    // Polling ends once the figures are in, so they do not go on changing while the page is drawn.
    model->stopPolling();
    return model;
}

// Returns plain values, so the live model can be a local that ends with the call. An unknown
// variant falls through to the busy machine at the end.
QVariantMap StatusFixtures::statusMetrics(const QString& variant)
{
    if (variant == u"empty")
        return StatusViewModel::metricsOf(StatusState{});
    if (variant == u"unavailable") {
        StatusState state;
        state.available = ReadingsAvailable{false, false, false, false};
        state.processesUnavailable = true;
        return StatusViewModel::metricsOf(state);
    }
    if (variant == u"live") {
        StatusViewModel model;
        model.refresh();
        wait(1000);
        model.refresh();
        // The process list arrives asynchronously: waits at most 40 × 50 ms, two seconds, and then
        // goes on even with an empty list.
        for (int i = 0; i < 40 && model.state().topProcessesByCPU.isEmpty(); ++i)
            wait(50);
        wait(300);  // the second list
        return model.metrics();
    }
    StatusState state;
    state.cpuUsage = 63.4;
    // A wave with a small sawtooth on it, kept between 10 and 78 %: i = 0 gives 35, i = 6 gives
    // about 35 + 21 + 18 = 74.
    for (int i = 0; i < 60; ++i)
        state.cpuHistory.append(35 + 25 * std::sin(i / 6.0) + (i % 7) * 3);
    // Steps of 37 modulo 100 scatter the load without randomness: 0, 37, 74, 11 and so on, with no
    // value repeated among the 20 cores.
    for (int i = 0; i < 20; ++i)
        state.perCoreCPU.append(CPUCoreUsage{i, double((i * 37) % 100)});
    state.memoryInfo = MemoryInfo{16 * GB, 13'100'000'000, 8'200'000'000, 2'600'000'000, 2'300'000'000, 1'900'000'000};
    state.diskInfo = DiskInfo{1000 * GB, 42 * GB};
    state.networkInSpeed = 2'457'600;
    state.networkOutSpeed = 318'000;
    // The same five processes appear in both lists, already sorted by hand: here by CPU share,
    // below by memory. Keep the figures equal in both when changing one.
    state.topProcessesByCPU = {{4121, QStringLiteral("Xcode"), 142.3, 3'100'000'000},
                               {388, QStringLiteral("WindowServer"), 31.0, 900'000'000},
                               {9012, QStringLiteral("Google Chrome Helper (Renderer) with a long name"), 12.5, 1'400'000'000},
                               {77, QStringLiteral("kernel_task"), 8.1, 2'000'000'000},
                               {1200, QStringLiteral("Spotify"), 3.0, 450'000'000}};
    state.topProcessesByRAM = {{4121, QStringLiteral("Xcode"), 142.3, 3'100'000'000},
                               {77, QStringLiteral("kernel_task"), 8.1, 2'000'000'000},
                               {9012, QStringLiteral("Google Chrome Helper (Renderer) with a long name"), 12.5, 1'400'000'000},
                               {388, QStringLiteral("WindowServer"), 31.0, 900'000'000},
                               {1200, QStringLiteral("Spotify"), 3.0, 450'000'000}};
    return StatusViewModel::metricsOf(state);
}

QObject* StatusFixtures::dashboard(QObject* parent, const QString& variant)
{
    DashboardViewModel::Deps deps;
    if (variant != u"live") {
        deps.readings = scriptedReadings();
        deps.freshMemory = [] { return MemoryInfo{16 * GB, 10'400'000'000}; };
        deps.countApplications = [] { return 37; };
        deps.estimateJunk = [] { return quint64(2'700'000'000); };
        // Worked out here so that the lambda holds a plain bool and no reference to the variant.
        const bool access = variant != u"withoutAccess";
        deps.fullDiskAccess = [access] { return access; };
        // A fixed moment, so whatever the Dashboard derives from the date or the hour is the same
        // on each run.
        deps.now = [] { return QDateTime(QDate(2026, 12, 13), QTime(15, 30)); };
    }
    auto* model = new DashboardViewModel(std::move(deps), parent);
    // "looking": the first measure of the caches has not ended yet.
    if (variant != u"looking")
        model->refreshSlow();
    // Several rounds, as rates come from differences between readings. The waits also let
    // asynchronous results arrive: about 2.4 s in all when live, 120 ms on fixture figures.
    for (int i = 0; i < 6; ++i) {
        model->refreshQuick();
        wait(variant == u"live" ? 400 : 20);
    }
    return model;
}
