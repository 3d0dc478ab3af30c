/*
 * Gathers the dashboard's numbers into one Figures value, publishes it through setFigures and
 * turns it into texts and cards for QML. The quick refresh, driven by the timer, samples disk, CPU
 * and memory and computes the health score again. The slow refresh counts applications on the
 * shared pool and, once that count has ended, may measure the junk there too. Each refresh starts
 * from a fresh copy of m_figures and replaces just the fields it is responsible for, so neither
 * kind erases the other's results. Pool jobs only return values; the finished handlers store them
 * on the model's own thread.
 */
#include "status/DashboardViewModel.h"

#include "platform/DirWalker.h"
#include "platform/PathRoots.h"
#include "platform/WorkPool.h"
#include "shared/ApplicationBundles.h"
#include "shared/ByteCount.h"
#include "shared/DisplayText.h"
#include "shared/FDAChecker.h"
#include "shared/HealthScoreCalculator.h"
#include "shared/MacHealth.h"
#include "shared/PrivacySkip.h"
#include "status/StatusRoom.h"

#include <QDir>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

DashboardViewModel::DashboardViewModel(QObject* parent) : DashboardViewModel(Deps{}, parent) {}

// Fills each empty function in Deps with the live one, so the other methods call them without a
// check. Nothing is sampled here and the timer stays stopped until startMonitoring().
DashboardViewModel::DashboardViewModel(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    if (!m_deps.freshMemory)
        m_deps.freshMemory = [] { return SystemReadings::readMemoryInfo().value_or(MemoryInfo{}); };
    if (!m_deps.countApplications) {
        const PathRoots roots = PathRoots::current();
        m_deps.countApplications = [roots] { return ApplicationBundles::count(roots); };
    }
    // The folder path is captured by value because the function runs on a pool thread and must not
    // reach into the model. The call inside the lambda is to the static estimateJunk, not to the
    // dependency of the same name.
    if (!m_deps.estimateJunk) {
        const QString caches = PathRoots::current().inHome(u"Library/Caches");
        m_deps.estimateJunk = [caches] { return estimateJunk(caches); };
    }
    if (!m_deps.fullDiskAccess)
        m_deps.fullDiskAccess = [] { return FDAChecker::shared().isGranted(); };
    if (!m_deps.now)
        m_deps.now = [] { return QDateTime::currentDateTime(); };
    m_monitor = std::make_unique<SystemMonitor>(m_deps.readings);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &DashboardViewModel::refreshQuick);
}

DashboardViewModel::~DashboardViewModel() = default;

// Both ends of each range are included, and the hours left over, 22 to 4, fall through to the
// night greeting. For example 11 is still morning, 12 is afternoon and 21 is evening.
QString DashboardViewModel::greetingFor(int hour)
{
    if (hour >= 5 && hour <= 11)
        return tr("Good Morning");
    if (hour >= 12 && hour <= 16)
        return tr("Good Afternoon");
    if (hour >= 17 && hour <= 21)
        return tr("Good Evening");
    return tr("Good Night");
}

QString DashboardViewModel::greeting() const
{
    return greetingFor(m_deps.now().time().hour());
}

QString DashboardViewModel::healthGrade() const
{
    return HealthGrades::rawValue(MacHealth::grade(m_figures.healthScore));
}

MemoryPressureLevel DashboardViewModel::pressureOf(const MemoryInfo& memory)
{
    // Without a total there is no share to compute, so the pressure counts as normal and the
    // division below is never by 0.
    if (memory.total == 0)
        return MemoryPressureLevel::normal;
    // The limits themselves belong to the lower level: 12 of 16 is exactly 75 percent and stays
    // normal, while 13 of 16 is 81.25 percent and gives a warning.
    const double percent = double(memory.used) / double(memory.total) * 100.0;
    if (percent > 90.0)
        return MemoryPressureLevel::critical;
    if (percent > 75.0)
        return MemoryPressureLevel::warning;
    return MemoryPressureLevel::normal;
}

void DashboardViewModel::setFigures(const Figures& figures)
{
    // An unchanged set of figures sends no signal, so a tick that brings nothing new does not make
    // QML read every property again. The comparison covers all fields, including the CPU history.
    if (figures == m_figures)
        return;
    m_figures = figures;
    emit changed();
}

void DashboardViewModel::refreshQuick()
{
    // The refresh comes first because the state read below is the one it updates.
    m_monitor->readings().refresh();
    const SystemReadingsState& state = m_monitor->state();
    // The copy carries over the junk size, its measuring state and the application count, which
    // belong to the slow refresh.
    Figures next = m_figures;
    next.diskInfo = state.currentDisk;
    next.cpuUsage = state.currentCPU;
    next.memoryInfo = state.currentMemory;
    next.cpuHistory = state.cpuHistory;
    next.available = state.available;
    // A total of 0 counts as 0 percent free, which avoids a division by 0. With 50 free of 200 the
    // result is 25.
    const double freePercent
        = next.diskInfo.total == 0 ? 0.0 : double(next.diskInfo.free) / double(next.diskInfo.total) * 100.0;
    // The divisor is 1024 cubed, so 1610612736 bytes enter the score as 1.5. Until a measure has
    // ended the size is 0 and junk adds nothing to this input.
    const double junkGB = double(next.junkSize) / 1073741824.0;
    // The pressure is taken from its own memory reading at this moment, not from the sampler's
    // figure that the memory card shows.
    next.healthScore = HealthScoreCalculator::calculate(freePercent, pressureOf(m_deps.freshMemory()), junkGB);
    setFigures(next);
}

void DashboardViewModel::startMonitoring()
{
    m_timer.stop();
    refreshQuick();
    refreshSlow();
    // Calling this again while monitoring restarts the interval and begins another slow refresh.
    m_timer.start(m_deps.intervalMs);
    // Sent after the timer has started, since monitoring() simply reports whether the timer is
    // active.
    emit monitoringChanged();
}

void DashboardViewModel::stopMonitoring()
{
    // Only the timer stops. A count or junk measure already under way still ends and stores its
    // figures.
    m_timer.stop();
    emit monitoringChanged();
}

void DashboardViewModel::refreshSlow()
{
    // Each call makes its own watcher, owned by the model and deleted by its handler. If the model
    // goes first, the watcher goes with it and the handler does not run.
    auto* apps = new QFutureWatcher<int>(this);
    // The handler is connected before setFuture, so a job that ends at once is not missed.
    connect(apps, &QFutureWatcherBase::finished, this, [this, apps] {
        apps->deleteLater();
        // Copied when the job ends, not when it starts, because quick refreshes may have changed
        // the figures meanwhile.
        Figures next = m_figures;
        next.appCount = apps->result();
        // Access is asked for on every slow refresh, so a grant made while the application runs
        // takes effect at the next one.
        const bool access = m_deps.fullDiskAccess();
        // A figure measured before stays until the next measure ends.
        if (next.junk != JunkMeasure::measured)
            next.junk = access ? JunkMeasure::looking : JunkMeasure::withoutAccess;
        setFigures(next);
        // The application count has been published by now; without access only the junk measure is
        // skipped.
        if (!access)
            return;
        auto* junk = new QFutureWatcher<quint64>(this);
        connect(junk, &QFutureWatcherBase::finished, this, [this, junk] {
            junk->deleteLater();
            Figures measured = m_figures;
            measured.junkSize = junk->result();
            measured.junk = JunkMeasure::measured;
            setFigures(measured);
            // The new junk size affects the health score, so it is computed again now instead of
            // at the next tick, which may not come if monitoring has stopped.
            refreshQuick();
        });
        junk->setFuture(QtConcurrent::run(&WorkPool::shared(), m_deps.estimateJunk));
    });
    apps->setFuture(QtConcurrent::run(&WorkPool::shared(), m_deps.countApplications));
}

QVariantList DashboardViewModel::cpuHistoryList() const
{
    QVariantList list;
    for (double value : m_figures.cpuHistory)
        list.append(value);
    return list;
}

QVariantList DashboardViewModel::cardsFor(const Figures& figures)
{
    auto bytes = [](quint64 n) { return ByteCount::fileStyle(n); };
    auto card = [](const QString& title, const QString& icon, const QString& value, double progress,
                   const QString& subtitle, const QString& destination) {
        return QVariantMap{{QStringLiteral("title"), title},       {QStringLiteral("icon"), icon},
                           {QStringLiteral("value"), value},       {QStringLiteral("progress"), progress},
                           {QStringLiteral("subtitle"), subtitle}, {QStringLiteral("destination"), destination}};
    };
    const DiskInfo& disk = figures.diskInfo;
    // Both values become double before the subtraction, so a free figure above the total gives a
    // negative share instead of wrapping round as unsigned. With 125 free of 500 the share used is
    // 0.75.
    const double diskUsed = disk.total == 0 ? 0.0 : (double(disk.total) - double(disk.free)) / double(disk.total);
    const MemoryInfo& memory = figures.memoryInfo;
    const double memoryUsed = memory.total == 0 ? 0.0 : double(memory.used) / double(memory.total);
    const ReadingsAvailable& available = figures.available;
    const QString unavailable = tr("Unavailable");
    // The estimate measures ~/Library/Caches alone, and says so; no figure before it did.
    const QVariantMap junk = [&] {
        const QString title = tr("Junk in Caches");
        switch (figures.junk) {
        case JunkMeasure::looking:
            return card(title, QStringLiteral("trash"), tr("Looking\u2026"), -1, tr("Not measured yet"),
                        QStringLiteral("clean"));
        case JunkMeasure::withoutAccess:
            return card(title, QStringLiteral("trash"), tr("Not measured"), -1, tr("Needs Full Disk Access"),
                        QStringLiteral("clean"));
        case JunkMeasure::measured:
            break;
        }
        // The advice needs more than 1073741824 bytes; exactly that many still reads as looking
        // good.
        return card(title, QStringLiteral("trash"), bytes(figures.junkSize), -1,
                    figures.junkSize > 1073741824ULL ? tr("Cleanup recommended") : tr("Looking good"),
                    QStringLiteral("clean"));
    }();
    // A total of 0 is no reading either.
    return {
        available.disk && disk.total > 0 ? card(tr("Disk Free"), QStringLiteral("internaldrive"), bytes(disk.free), diskUsed,
                              tr("%1 total").arg(bytes(disk.total)), QStringLiteral("analyze"))
                       : card(tr("Disk Free"), QStringLiteral("internaldrive"), unavailable, -1, QString(),
                              QStringLiteral("analyze")),
        junk,
        card(tr("CPU"), QStringLiteral("cpu"),
             available.cpu ? DisplayText::percent(figures.cpuUsage) : unavailable, -1, QString(),
             QString()),
        available.memory && memory.total > 0 ? card(tr("Memory"), QStringLiteral("memorychip"), bytes(memory.used), memoryUsed,
                                tr("%1 total").arg(bytes(memory.total)), QStringLiteral("status"))
                         : card(tr("Memory"), QStringLiteral("memorychip"), unavailable, -1, QString(),
                                QStringLiteral("status")),
        card(tr("Apps Installed"), QStringLiteral("square.grid.2x2"), QString::number(figures.appCount), -1,
             tr("in /Applications and ~/Applications"), QStringLiteral("uninstall")),
    };
}

quint64 DashboardViewModel::estimateJunk(const QString& cachesFolder)
{
    // If the given folder itself counts as a media library, that test is dropped for its entries;
    // otherwise it could rule them out one by one. The test for Apple media caches applies either
    // way.
    const bool cachesIsMedia = PrivacySkip::isMediaLibraryFolder(cachesFolder);
    // A missing or empty folder gives an empty list and so a sum of 0.
    const QStringList names = QDir(cachesFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    DirWalker::Options options;
    options.threads = 1;  // a background estimate; leave the cores to the user
    quint64 sum = 0;
    for (const QString& name : names) {
        const QString path = cachesFolder + u'/' + name;
        // Excluded entries are skipped before the walker is called, so their contents are never
        // walked.
        if (PrivacySkip::isAppleMediaCache(path) || (!cachesIsMedia && PrivacySkip::isMediaLibraryFolder(path)))
            continue;
        sum += DirWalker::totalAllocatedBytes(path, options).allocatedBytes;
    }
    return sum;
}
