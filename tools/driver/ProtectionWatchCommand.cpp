/*
 * Drives the background watch over a fixture home and reports its alerts as JSON lines.
 * runArguments turns the command line into Options, and run checks them, points the path roots and
 * the defaults file into the fixture, and hands MonitorCore a set of replacement dependencies. The
 * core then works inside a local event loop until a timer ends it, while alerts reach the output
 * through PrintingNotifications. The core keeps references to the stores, the notifications and
 * the counters, all locals of run, so they are declared before it and outlive it. A closing
 * summary line reports counts and CPU use.
 */
#include "ProtectionWatchCommand.h"

#include "platform/NotificationCenter.h"
#include "platform/PathRoots.h"
#include "protection/core/MonitorCore.h"
#include "protection/core/ProcessWatching.h"
#include "protection/core/RecordedProcessSource.h"
#include "protection/core/SystemProcessSource.h"
#include "protection/scan/ProtectionScanner.h"
#include "protection/scan/TrustStore.h"
#include "protection/signatures/SignatureWatch.h"
#include "shared/NotificationScheduling.h"
#include "shared/RootedPaths.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTimer>

#include <chrono>
#include <ctime>

namespace {

using namespace Qt::StringLiterals;

// 1 << 20 is 1,048,576 bytes, so the size limit passed when reading the crontab is 1 MiB.
constexpr qint64 maxCrontabBytes = 1 << 20;

// Compact JSON holds no line breaks, so one object is one line; Qt::endl also flushes, which lets
// a reader follow the alerts while the watch is still running.
void print(QTextStream& out, const QJsonObject& object)
{
    out << QJsonDocument(object).toJson(QJsonDocument::Compact) << Qt::endl;
}

// Prints each alert instead of showing it; permission is always granted.
class PrintingNotifications final : public NotificationScheduling {
public:
    // Keeps references to both arguments, so the stream and the running clock must outlive this
    // object.
    PrintingNotifications(QTextStream& out, const QElapsedTimer& clock) : m_out(out), m_clock(clock) {}

    // Raised only by the overload that prints, so it equals the number of alert lines and becomes
    // "alerts" in the summary.
    int printed = 0;

    QCoro::Task<Fallible<bool>> requestAuthorization() override { co_return Fallible<bool>(true); }
    QCoro::Task<bool> isAuthorized() override { co_return true; }
    QCoro::Task<> cancel(QString) override { co_return; }
    QCoro::Task<bool> isDenied() override { co_return false; }
    QCoro::Task<> registerCategories() override { co_return; }
    QCoro::Task<Fallible<>> schedule(QString identifier, QString title, QString body, NotificationUserInfo info,
                                     QString) override
    {
        QJsonObject userInfo;
        for (auto it = info.cbegin(); it != info.cend(); ++it)
            userInfo.insert(it.key(), it.value());
        // The time is the clock's milliseconds divided by 1000, so an alert 2350 ms after the
        // clock started carries atSeconds 2.35.
        print(m_out, QJsonObject{{u"alert"_s, QJsonObject{{u"identifier"_s, identifier},
                                                          {u"title"_s, title},
                                                          {u"body"_s, body},
                                                          {u"userInfo"_s, userInfo},
                                                          {u"atSeconds"_s, double(m_clock.elapsed()) / 1000.0}}}});
        ++printed;
        co_return Fallible<>();
    }
    // An alert with a delivery date is accepted as a success but neither printed nor counted.
    QCoro::Task<Fallible<>> schedule(QString, QString, QString, QString, QDateTime) override { co_return Fallible<>(); }

private:
    QTextStream& m_out;
    const QElapsedTimer& m_clock;
};

// Relative paths are resolved against the working directory and "." and ".." are folded by text
// alone, leaving symbolic links as they are. A root given as "/tmp/.." thus becomes "/", which run
// compares against to recognise the real root.
QString absolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// On POSIX systems std::clock adds up the processor time of all threads of the process, so it can
// advance faster than the wall clock.
double cpuSeconds()
{
    return double(std::clock()) / double(CLOCKS_PER_SEC);
}

// Tries the alternatives in turn, as() giving null for those not held. Ready with 12 files gives
// "ready: 12 files checked"; a state outside these three gives an empty string in the summary.
QString statusText(const SignatureStatus& status)
{
    if (const auto* off = status.as<SignatureStatus::Off>())
        return u"off: "_s + off->reason;
    if (const auto* ready = status.as<SignatureStatus::Ready>())
        return u"ready: %1 files checked"_s.arg(ready->checked);
    if (const auto* unreadable = status.as<SignatureStatus::Unreadable>())
        return u"unreadable: "_s + unreadable->folder;
    return {};
}

} // namespace

// All inputs are checked before the core starts, so a return of 2 means that no watching took
// place. The order of the set-up matters: path roots and defaults file first, then the stores and
// the scanner, then the core.
int ProtectionWatchCommand::run(const Options& options, QTextStream& out, QTextStream& errors)
{
    // Must come before the mkpath below, which creates missing parents and would turn a mistyped
    // home into a new, empty one.
    if (!QFileInfo(options.home).isDir() || (options.root && !QFileInfo(*options.root).isDir())) {
        errors << "The home folder (and the root folder, when given) must be existing folders." << Qt::endl;
        return 2;
    }
    // The first test is negated so that a NaN duration is refused too. measureAfter has to lie
    // below seconds, or the loop would end before the measurement began.
    if (!(options.seconds > 0) || options.measureAfter < 0 || options.measureAfter >= options.seconds) {
        errors << "--seconds must be positive and --measure-after below it." << Qt::endl;
        return 2;
    }
    const QString home = absolute(options.home);
    const QString root = options.root ? absolute(*options.root) : u"/"_s;
    // The real root is handed on as an empty string, any other root as its absolute path. The
    // temporary folder lies inside the fixture home.
    const PathRoots roots{home, root == u"/"_s ? QString() : root, home + u"/.brimvel-driver-tmp"_s};
    QDir().mkpath(roots.temp);
    PathRoots::setCurrent(roots);
    // The signature watch keeps its place in the event stream in the user defaults:
    // those of the fixture home, never the user's own.
    qputenv("BRIMVEL_DEFAULTS_FILE", QFile::encodeName(home + u"/.brimvel-driver/defaults.json"_s));

    // Without a file the crontab is empty but readable; an empty optional stands for a failed read
    // and ends the run below. Past this block the optional therefore always holds bytes.
    std::optional<QByteArray> crontabBytes = QByteArray("");
    if (options.crontabFile) {
        crontabBytes = RootedPaths::readRegularFile(*options.crontabFile, maxCrontabBytes);
        if (!crontabBytes) {
            errors << "The crontab file " << *options.crontabFile << " cannot be read." << Qt::endl;
            return 2;
        }
    }
    // Live processes take precedence over a file if a caller sets both. With neither, the pointer
    // stays null and the core gets no process watching.
    std::shared_ptr<ProcessSource> source;
    if (options.liveProcesses) {
        source = std::make_shared<SystemProcessSource>();
    } else if (options.processesFile) {
        const auto recorded = std::make_shared<RecordedProcessSource>(absolute(*options.processesFile));
        // A first read up front reports an unusable file at once with its reason, before the watch
        // has begun.
        if (!recorded->processes()) {
            errors << "The processes file " << *options.processesFile << " cannot be used: " << recorded->problem()
                   << " (it must hold {\"processes\": [...]})." << Qt::endl;
            return 2;
        }
        source = recorded;
    }

    // Declared before the store so that it is destroyed after it; the folder and the throw-away
    // store file vanish when run returns.
    QTemporaryDir storeFolder;
    std::unique_ptr<KnownFindingsStore> store;
    if (options.storeFile) {
        store = std::make_unique<KnownFindingsStore>(absolute(*options.storeFile));
    } else {
        store = std::make_unique<KnownFindingsStore>(storeFolder.filePath(u"protection-known.json"_s));
        // The fresh store gets one update with an empty list before the core sees it, so findings
        // already present in the fixture count as new.
        store->update({}, true);
    }
    TrustStore trust(TrustStore::defaultFileURL(roots));

    // Both atSeconds and the summary's seconds count from here, so they include the remaining
    // set-up.
    QElapsedTimer wall;
    wall.start();
    PrintingNotifications notifications(out, wall);
    NotificationCenter center;

    ProtectionScanner scanner(roots);
    const CrontabRead crontab{crontabBytes, false};
    // Must be set before the scan callback below is created, since that callback copies the
    // scanner together with this hook.
    scanner.readCrontab = [crontab] { return crontab; };

    FileFingerprintWatcher::Paths paths = FileFingerprintWatcher::defaultPaths(home, roots.root);
    const QStringList startupFolders = paths[WatchGroup::startup];

    int rescans = 0;
    MonitorCore::Deps deps;
    // The watcher gets the same bytes as the scanner. They were read once, so editing the crontab
    // file during the run changes nothing.
    deps.watcher = FileFingerprintWatcher(paths, startupFolders, &FileFingerprintWatcher::stat,
                                          [crontabBytes] { return crontabBytes; });
    deps.makeStore = [&store]() -> KnownFindingsStore& { return *store; };
    deps.makeTrustStore = [&trust]() -> TrustStore& { return trust; };
    // Counts each scan the core starts. The scanner is captured by copy, the counter by reference
    // so that the summary can read it.
    deps.scan = [&rescans, scanner](ScanScope scope, TrustedLists trusted) -> QCoro::Task<WatchScan> {
        ++rescans;
        const QSet<QString> hosts(trusted.hosts.cbegin(), trusted.hosts.cend());
        return MonitorCore::defaultScan(scope, scanner, std::move(trusted.items), hosts);
    };
    deps.now = [] { return QDateTime::currentDateTimeUtc(); };
    deps.sleep = [](double seconds) -> QCoro::Task<> {
        // Negative waits become 0 and fractions of a millisecond are cut off: 0.25 s gives 250 ms,
        // 0.0004 s gives 0.
        co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(std::max(seconds, 0.0) * 1000.0)));
    };
    deps.home = home;
    if (source)
        deps.processes = ProcessWatching::make(source, ProcessWatching::refuseSignals);
    deps.whitelist = [] { return QStringList(); };
    deps.notifications = &notifications;
    deps.notificationCenter = &center;

    MonitorCore core(std::move(deps));
    // The sleeps handed to the core resume through Qt timers, so the watch advances only while the
    // loop below runs.
    core.start();

    QEventLoop loop;
    double cpuAtStart = cpuSeconds();
    qint64 wallAtStart = 0;
    if (options.measureAfter > 0) {
        // Moves both baselines to the start of the measured stretch. With seconds 10 and
        // measureAfter 4 they are reset at 4000 ms and the loop quits at 10000 ms, leaving about 6
        // s measured.
        QTimer::singleShot(qint64(options.measureAfter * 1000.0), &loop, [&] {
            cpuAtStart = cpuSeconds();
            wallAtStart = wall.elapsed();
        });
    }
    QTimer::singleShot(qint64(options.seconds * 1000.0), &loop, &QEventLoop::quit);
    loop.exec();
    // Usage and state are taken before stop(), so shutting the core down neither adds to the CPU
    // figure nor alters the reported findings.
    const double cpuUsed = cpuSeconds() - cpuAtStart;
    const double wallUsed = double(wall.elapsed() - wallAtStart) / 1000.0;
    const MonitorState state = core.state();
    core.stop();

    // The share is CPU time over wall time: 0.3 s used in 6 s gives 0.05. Several busy threads can
    // push it above 1, and an interval of zero gives 0 instead of a division by zero.
    print(out, QJsonObject{{u"summary"_s,
                            QJsonObject{{u"seconds"_s, double(wall.elapsed()) / 1000.0},
                                        {u"rescans"_s, rescans},
                                        {u"alerts"_s, notifications.printed},
                                        {u"processFindings"_s, int(state.processFindings.size())},
                                        {u"fileFindings"_s, int(state.fileFindings.size())},
                                        {u"signatureStatus"_s, statusText(state.signatureStatus)},
                                        {u"cpuSeconds"_s, cpuUsed},
                                        {u"measuredSeconds"_s, wallUsed},
                                        {u"cpuShareOfOneCore"_s, wallUsed > 0 ? cpuUsed / wallUsed : 0.0}}}});
    out.flush();
    return 0;
}

int ProtectionWatchCommand::runArguments(const QStringList& arguments, QTextStream& out, QTextStream& errors)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Runs the background watch for threats over a fixture home for some seconds and prints each alert it "
        "would show."_s);
    parser.addHelpOption();
    const QCommandLineOption home(u"home"_s, u"The fixture home folder."_s, u"folder"_s);
    const QCommandLineOption root(u"root"_s, u"The folder that stands for the file-system root."_s, u"folder"_s);
    const QCommandLineOption crontab(u"crontab"_s, u"A text file holding the crontab."_s, u"file"_s);
    const QCommandLineOption processes(u"processes"_s,
                                       u"A JSON file of running processes ({\"processes\": [{\"pid\", \"ppid\", "
                                       "\"startTime\", \"executablePath\", \"arguments\"}]}); read again when it "
                                       "changes."_s,
                                       u"file"_s);
    const QCommandLineOption store(u"store"_s,
                                   u"The file of findings already reported (kept between runs). Without it every "
                                   "finding present counts as new."_s,
                                   u"file"_s);
    const QCommandLineOption seconds(u"seconds"_s, u"How long the watch runs (default 10)."_s, u"N"_s, u"10"_s);
    const QCommandLineOption measureAfter(u"measure-after"_s,
                                          u"Measure the CPU share from this many seconds on (default 0)."_s, u"N"_s,
                                          u"0"_s);
    const QCommandLineOption live(u"live-processes"_s,
                                  u"Watch this machine's own processes instead (nothing is ever signalled)."_s);
    for (const QCommandLineOption& option : {home, root, crontab, processes, live, store, seconds, measureAfter})
        parser.addOption(option);
    // parse() takes the first entry as the program name and skips it, hence the added one. Unlike
    // process(), it returns on errors, so the caller gets the exit status.
    if (!parser.parse(QStringList{u"brimvel-driver protection watch"_s} + arguments)) {
        errors << parser.errorText() << Qt::endl;
        return 2;
    }
    // parse() does not act on --help itself. It is tested before --home so that asking for help
    // needs no other option.
    if (parser.isSet(u"help"_s)) {
        out << parser.helpText();
        return 0;
    }
    if (!parser.isSet(home)) {
        errors << "protection watch needs --home." << Qt::endl;
        return 2;
    }
    Options options;
    options.home = parser.value(home);
    if (parser.isSet(root))
        options.root = parser.value(root);
    if (parser.isSet(crontab))
        options.crontabFile = parser.value(crontab);
    if (parser.isSet(processes))
        options.processesFile = parser.value(processes);
    options.liveProcesses = parser.isSet(live);
    // Refused here because run would otherwise ignore the file without a word.
    if (options.liveProcesses && parser.isSet(processes)) {
        errors << "--live-processes and --processes exclude each other." << Qt::endl;
        return 2;
    }
    if (parser.isSet(store))
        options.storeFile = parser.value(store);
    bool secondsOK = false;
    bool measureOK = false;
    // Text such as "abc" yields 0 with the flag false, so the flags tell it from a real 0. Absent
    // options parse from their defaults, "10" and "0"; run checks the ranges.
    options.seconds = parser.value(seconds).toDouble(&secondsOK);
    options.measureAfter = parser.value(measureAfter).toDouble(&measureOK);
    if (!secondsOK || !measureOK) {
        errors << "--seconds and --measure-after take numbers." << Qt::endl;
        return 2;
    }
    return run(options, out, errors);
}
