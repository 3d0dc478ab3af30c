// The stores' start-up and write costs, on the disk that holds the folder given:
//
//   build/bench/brimvel-stores start <folder> [runs]    reading an ordinary settings file
//   build/bench/brimvel-stores large <folder> <MiB>     reading a settings file of that size
//   build/bench/brimvel-stores writes <folder> [count]  writes per second of each store
//   build/bench/brimvel-stores stops <folder> [ms]      the window's longest stop for a change
//   build/bench/brimvel-stores quit <folder> [runs]     the quit after one change
//
// "start" writes a settings file as a user's looks after a few weeks (some twenty keys, a
// dozen protected paths) once, then makes the user defaults over it `runs` times (default
// 200) and prints the median and the 90th percentile in microseconds. "large" makes a file
// of the given size that is one JSON object and prints the time and peak memory of one
// start over it. "writes" changes each store `count` times (default 200) and prints the
// median time of one write and the writes per second: a settings key, an activity entry
// (the history written in the foreground), a trusted host, a known finding and a saved
// signature cache of 500 entries. "stops" makes one change of each store on the window's
// thread (this program's main thread standing for it) with every sync in the folder taking
// `ms` milliseconds longer (default 600: a slow disk, a network home; the tests' preloaded
// fault library slows them, BRIMVEL_STORE_FAULTS_LIBRARY or the one built beside the tests)
// and prints the longest the window's thread was away from its event loop from the change
// until it was on disk (the bar: under 50 ms), and how long until the store held no change
// waiting (its file renamed into place; the folder's sync and the settings' last good copy
// follow). "quit" opens every store over its file `runs` times (default 50), makes one change
// of each on the window's thread (its save begins in the background) and times the whole
// quit right after (StoreEngine::saveAllAtQuit: the saves under way waited for, nothing left
// to mark), printing the median and the 90th percentile in microseconds.

#include "platform/StoreEngine.h"
#include "platform/UserDefaults.h"
#include "protection/scan/TrustStore.h"
#include "protection/signatures/KnownFindingsStore.h"
#include "protection/signatures/SignatureScanCache.h"
#include "shared/ActivityLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <sys/resource.h>

namespace {

struct Figures {
    double median = 0;
    double p90 = 0;
};

Figures timed(int runs, const std::function<void(int)>& step)
{
    std::vector<double> micros;
    micros.reserve(size_t(runs));
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        step(run);
        micros.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    std::sort(micros.begin(), micros.end());
    return {micros[micros.size() / 2], micros[std::min(micros.size() - 1, micros.size() * 9 / 10)]};
}

void ordinarySettings(const QString& path)
{
    UserDefaults defaults(path);
    QStringList protectedPaths;
    for (int index = 0; index < 12; ++index)
        protectedPaths.append(QStringLiteral("/home/me/Projects/client-%1/archive").arg(index));
    defaults.set(QStringLiteral("settings.whitelist"), protectedPaths);
    defaults.set(QStringLiteral("settings.scanPaths"), QStringList{QStringLiteral("/home/me")});
    defaults.set(QStringLiteral("settings.logRetentionDays"), qint64(30));
    defaults.set(QStringLiteral("settings.appearance"), QStringLiteral("system"));
    defaults.set(QStringLiteral("settings.emptyTrashAfterClean"), false);
    defaults.set(QStringLiteral("settings.careRemindersEnabled"), true);
    defaults.set(QStringLiteral("settings.careReminderDays"), qint64(14));
    defaults.set(QStringLiteral("settings.firstLaunchDate"), QDateTime::currentDateTimeUtc());
    defaults.set(QStringLiteral("watchForThreats"), true);
    defaults.set(QStringLiteral("settings.shareAnalytics"), true);
    defaults.set(QStringLiteral("settings.didFirstLaunch"), true);
    defaults.set(QStringLiteral("settings.didFirstScan"), true);
    defaults.set(QStringLiteral("settings.lastRunVersion"), QStringLiteral("1.4.2"));
    defaults.set(QStringLiteral("settings.installID"), QStringLiteral("6F1C0D2A-0B7E-4A52-9C1D-2B3E4F5A6B7C"));
    defaults.set(QStringLiteral("settings.lastScanJunkBytes"), qint64(3'456'789'012));
    defaults.set(QStringLiteral("settings.lastScanDate"), QDateTime::currentDateTimeUtc());
    defaults.set(QStringLiteral("brimvel.careCheck.lastRun"), QDateTime::currentDateTimeUtc());
    defaults.set(QStringLiteral("care.junkBytes"), qint64(1'234'567));
}

int start(const QString& folder, int runs)
{
    const QString path = folder + QStringLiteral("/defaults.json");
    ordinarySettings(path);
    qsizetype keys = 0;
    const Figures figures = timed(runs, [&](int) { keys = UserDefaults(path).keys().size(); });
    std::printf("start over an ordinary settings file (%lld bytes, %lld keys): median %.0f us, p90 %.0f us\n",
                static_cast<long long>(QFile(path).size()), static_cast<long long>(keys), figures.median, figures.p90);
    return 0;
}

int large(const QString& folder, qint64 mebibytes)
{
    const QString path = folder + QStringLiteral("/defaults.json");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 2;
        // One object with one long text: it parses, so a reader that reads it all also
        // builds it all.
        file.write("{\"settings.note\": \"");
        const QByteArray block(1 << 20, 'x');
        for (qint64 written = 0; written < mebibytes; ++written)
            file.write(block);
        file.write("\"}\n");
    }
    QElapsedTimer timer;
    timer.start();
    const qsizetype keys = UserDefaults(path, [](const QString& sentence) {
                               std::printf("notice: %s\n", qPrintable(sentence));
                           }).keys().size();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("start over a %lld MiB settings file: %.3f s, %lld keys, peak memory %.0f MiB\n",
                static_cast<long long>(mebibytes), seconds, static_cast<long long>(keys),
                double(usage.ru_maxrss) / 1024.0);
    return 0;
}

void print(const char* what, const Figures& figures)
{
    std::printf("%-34s median %8.0f us  p90 %8.0f us  %8.0f writes/s\n", what, figures.median, figures.p90,
                figures.median > 0 ? 1e6 / figures.median : 0.0);
}

int writes(const QString& folder, int count)
{
    {
        UserDefaults defaults(folder + QStringLiteral("/defaults.json"));
        ordinarySettings(defaults.filePath());
        print("settings key", timed(count, [&](int run) {
                  defaults.set(QStringLiteral("settings.lastScanJunkBytes"), qint64(run));
              }));
    }
    {
        ActivityLog log(folder + QStringLiteral("/activity.json"));
        print("activity entry (foreground)", timed(count, [&](int run) {
                  ActivityEntry entry;
                  entry.date = QDateTime::currentDateTimeUtc();
                  entry.source = ActivitySource::clean;
                  entry.freedBytes = quint64(run) * 4096;
                  log.append(entry);
              }));
    }
    {
        TrustStore trust(folder + QStringLiteral("/trusted.json"));
        print("trusted host", timed(count, [&](int run) {
                  trust.trustHost(QStringLiteral("host-%1.example").arg(run));
              }));
    }
    {
        KnownFindingsStore known(folder + QStringLiteral("/protection-known.json"));
        print("known finding", timed(count, [&](int run) {
                  known.remember({QStringLiteral("finding-%1").arg(run)});
              }));
    }
    {
        SignatureScanCache cache(folder + QStringLiteral("/signature-cache.json"));
        for (int entry = 0; entry < 500; ++entry)
            cache.store(QStringLiteral("%1").arg(entry, 64, 16, QLatin1Char('0')), QStringLiteral("rules"), {});
        print("signature cache (500 entries)", timed(count, [&](int run) {
                  cache.store(QStringLiteral("%1").arg(run + 1000, 64, 16, QLatin1Char('0')), QStringLiteral("rules"),
                              {});
                  cache.save();
              }));
    }
    return 0;
}

// Runs the event loop until `done` holds (polled every 10 ms) or a minute has passed.
void runUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    loop.exec();
}

// One change made on the window's thread: the longest that thread was away from its event
// loop (the gaps between the ticks of a 5 ms timer) from the change until `saved` holds,
// and how long that took, in milliseconds.
void stopOf(const char* what, const std::function<void()>& change, const std::function<bool()>& saved)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start(5);
    runUntil([&] { return clock.elapsed() >= 50; });
    const qint64 changed = clock.elapsed();
    change();
    runUntil(saved);
    const qint64 took = clock.elapsed() - changed;
    runUntil([&] { return clock.elapsed() >= changed + took + 50; });
    std::printf("%-34s window stop %6lld ms  saved after %6lld ms\n", what, static_cast<long long>(longest),
                static_cast<long long>(took));
}

int stops(const QString& folder, int milliseconds)
{
    if (qEnvironmentVariableIsEmpty("BRIMVEL_STORE_FAULTS_SLOW_FSYNC")) {
        // Again, with the fault library preloaded: every sync in the folder is slow.
        QString library = qEnvironmentVariable("BRIMVEL_STORE_FAULTS_LIBRARY");
#ifdef BRIMVEL_STORE_FAULTS
        if (library.isEmpty())
            library = QStringLiteral(BRIMVEL_STORE_FAULTS);
#endif
        if (library.isEmpty() || !QFile::exists(library)) {
            std::fprintf(stderr, "stops: no fault library (build the tests, or set BRIMVEL_STORE_FAULTS_LIBRARY)\n");
            return 2;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), library);
        environment.insert(QStringLiteral("BRIMVEL_STORE_FAULTS_SLOW_FSYNC"), QDir(folder).absolutePath());
        environment.insert(QStringLiteral("BRIMVEL_STORE_FAULTS_SLOW_MS"), QString::number(milliseconds));
        QProcess again;
        again.setProcessEnvironment(environment);
        again.setProcessChannelMode(QProcess::ForwardedChannels);
        again.start(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
        if (!again.waitForFinished(-1))
            return 2;
        return again.exitCode();
    }
    // This thread stands for the window's.
    StoreEngine::setMainThreadWaits(false);
    std::printf("one change on the window's thread, every sync in the folder %d ms longer:\n", milliseconds);
    {
        UserDefaults defaults(folder + QStringLiteral("/defaults.json"), [](const QString&) {});
        ordinarySettings(defaults.filePath());
        runUntil([&] { return !defaults.pending(); });
        stopOf("settings (a protected path)", [&] {
                   defaults.update(QStringLiteral("settings.whitelist"), [](const QVariant& stored) {
                       return QVariant(stored.toStringList() << QStringLiteral("/home/me/Keep"));
                   });
               },
               [&] { return !defaults.pending(); });
    }
    {
        ActivityLog log(folder + QStringLiteral("/activity.json"));
        log.setSavesInBackground(true);
        stopOf("activity entry (background)", [&] {
                   ActivityEntry entry;
                   entry.date = QDateTime::currentDateTimeUtc();
                   entry.source = ActivitySource::clean;
                   entry.freedBytes = 4096;
                   log.append(entry);
               },
               [&] { return !log.pending(); });
    }
    {
        TrustStore trust(folder + QStringLiteral("/trusted.json"));
        stopOf("trusted host", [&] { trust.trustHost(QStringLiteral("host.example")); },
               [&] { return !trust.pending(); });
    }
    {
        KnownFindingsStore known(folder + QStringLiteral("/protection-known.json"));
        stopOf("known finding", [&] { known.remember({QStringLiteral("finding")}); },
               [&] { return !known.pending(); });
    }
    {
        SignatureScanCache cache(folder + QStringLiteral("/signature-cache.json"));
        stopOf("signature cache", [&] {
                   cache.store(QStringLiteral("%1").arg(1, 64, 16, QLatin1Char('0')), QStringLiteral("rules"), {});
                   cache.save();
               },
               [] { return StoreEngine::pendingStores() == 0; });
    }
    return 0;
}

int quit(const QString& folder, int runs)
{
    // This thread stands for the window's: the changes' saves run in the background.
    StoreEngine::setMainThreadWaits(false);
    ordinarySettings(folder + QStringLiteral("/defaults.json"));
    std::vector<double> micros;
    for (int run = 0; run < runs; ++run) {
        UserDefaults defaults(folder + QStringLiteral("/defaults.json"), [](const QString&) {});
        ActivityLog log(folder + QStringLiteral("/activity.json"));
        log.setSavesInBackground(true);
        TrustStore trust(folder + QStringLiteral("/trusted.json"));
        KnownFindingsStore known(folder + QStringLiteral("/protection-known.json"));
        defaults.set(QStringLiteral("settings.lastScanJunkBytes"), qint64(run));
        ActivityEntry entry;
        entry.date = QDateTime::currentDateTimeUtc();
        entry.source = ActivitySource::clean;
        entry.freedBytes = quint64(run) * 4096;
        log.append(entry);
        trust.trustHost(QStringLiteral("host-%1.example").arg(run));
        known.remember({QStringLiteral("finding-%1").arg(run)});
        QElapsedTimer timer;
        timer.start();
        const int lost = StoreEngine::saveAllAtQuit();
        micros.push_back(double(timer.nsecsElapsed()) / 1000.0);
        if (lost != 0) {
            std::fprintf(stderr, "quit: %d stores lost their change\n", lost);
            return 1;
        }
    }
    std::sort(micros.begin(), micros.end());
    std::printf("quit after one change of each store: median %.0f us, p90 %.0f us (%d runs)\n",
                micros[micros.size() / 2], micros[std::min(micros.size() - 1, micros.size() * 9 / 10)], runs);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: brimvel-stores start|large|writes|stops|quit <folder> [runs|MiB|count|ms|runs]\n");
        return 2;
    }
    const QString mode = arguments.at(1);
    const QString folder = arguments.at(2);
    QDir().mkpath(folder);
    const int number = arguments.size() > 3 ? std::max(1, arguments.at(3).toInt()) : 0;
    if (mode == u"start")
        return start(folder, number ? number : 200);
    if (mode == u"large")
        return large(folder, number ? number : 64);
    if (mode == u"writes")
        return writes(folder, number ? number : 200);
    if (mode == u"stops")
        return stops(folder, number ? number : 600);
    if (mode == u"quit")
        return quit(folder, number ? number : 50);
    std::fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
    return 2;
}
