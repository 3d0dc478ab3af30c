/*
 * Surrounds a ProtectionCore with closures over plain fields, so a test sets a field, runs the
 * core and reads back what was recorded. The free functions build findings for launch items,
 * processes, files, history commands, crontab lines and shell lines without touching the disk.
 * Harness owns the stores, the log and the core; deps() binds them, make() builds the core from
 * that, and a scan then calls back into the fields. The closures read fields when called, so later
 * changes take effect, but stores handed over as raw pointers must be in place before deps() runs.
 */
#pragma once

#include "FixtureFiles.h"
#include "FolderTrasher.h"
#include "cleaning/CleanCore.h"
#include "platform/FileIdentity.h"
#include "platform/NotificationCenter.h"
#include "platform/SafeRemoval.h"
#include "protection/core/ProtectionCore.h"
#include "protection/scan/TrustStore.h"
#include "shared/ActivityLog.h"
#include "shared/Analytics.h"
#include "shared/AnalyticsSink.h"
#include "shared/OperationLogger.h"
#include "shared/ProtectionFinding.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>

// A fake background watch, a fake scanner and fake stores around one ProtectionCore.
namespace ProtectionTesting {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

struct RecordingSink : AnalyticsSink {
    QList<QPair<QString, EventParameters>> received;
    void send(const QString& name, const EventParameters& parameters) override { received.append({name, parameters}); }
};

inline StartupItem launchItem(const QString& label, const QString& plist, std::optional<QString> program)
{
    StartupItem item;
    item.label = label;
    item.plistPath = plist;
    item.programPath = std::move(program);
    return item;
}

// The default hash is a fixed string and does not depend on the item, so a test that needs two
// items to differ in content passes its own.
inline ProtectionFinding launchFinding(const QString& label, const QString& plist, std::optional<QString> program,
                                       QList<ProtectionRule> rules = {ProtectionRule::s1}, const QString& hash = u"h1"_s)
{
    return ProtectionFinding(ProtectionSource::LaunchItem{launchItem(label, plist, std::move(program))}, rules, hash);
}

// The start time is in microseconds since the epoch. The hash comes from the command line alone,
// so two runs of one command share it whatever their pid or start.
inline ProtectionFinding processFinding(const QString& commandLine, const QString& executable, quint64 startTime,
                                        bool running = true, QList<ProtectionRule> rules = {ProtectionRule::d2},
                                        qint32 pid = 4242)
{
    return ProtectionFinding(ProtectionSource::Process{pid, startTime, executable, commandLine, running}, rules,
                             ProtectionFinding::processHash(commandLine));
}

inline ProtectionFinding fileFinding(const QString& path, QList<ProtectionRule> rules = {ProtectionRule::d7},
                                     FileOrigin origin = FileOrigin::downloads(), QList<SignatureMatch> matches = {})
{
    // Made from the file name, not the contents: /tmp/x gives "sha-x", as would an x in another
    // folder. The path need not exist.
    const QString hash = u"sha-"_s + QFileInfo(path).fileName();
    return ProtectionFinding(ProtectionSource::File{path, hash, matches, origin}, rules, hash);
}

// A smaller positionFromEnd means closer to the end of the history file. The date and the position
// stay out of the hash, which is taken from the path and the text.
inline ProtectionFinding historyFinding(const QString& text, std::optional<QDateTime> date, int positionFromEnd,
                                        QList<ProtectionRule> rules = {ProtectionRule::d2},
                                        HistoryShell shell = HistoryShell::zsh,
                                        const QString& path = u"/home/u/.zsh_history"_s)
{
    return ProtectionFinding(ProtectionSource::HistoryCommand{path, shell, date, positionFromEnd, text, 1}, rules,
                             ProtectionFinding::historyHash(path, text));
}

inline ProtectionFinding cronFinding(int line, const QString& text, QList<ProtectionRule> rules = {ProtectionRule::d2})
{
    return ProtectionFinding(ProtectionSource::CronLine{line, text}, rules, u"cron-"_s + QString::number(line));
}

inline ProtectionFinding shellFinding(const QString& path, int line, const QString& text,
                                      QList<ProtectionRule> rules = {ProtectionRule::d2})
{
    return ProtectionFinding(ProtectionSource::ShellLine{path, line, text}, rules, u"shell-"_s + QString::number(line));
}

class Harness {
public:
    // The order matters: home comes before the paths built on it, and the logger before the
    // activity log that takes its raw pointer. The cleaning core is not built here and stays null
    // until makeClean().
    Harness()
    {
        home = dir.path();
        trust = std::make_unique<TrustStore>(home + u"/trusted.json"_s);
        OperationLogger::Deps logDeps;
        logDeps.logDirectory = home + u"/Logs"_s;
        logger = std::make_unique<OperationLogger>(logDeps);
        activity = std::make_unique<ActivityLog>(home + u"/activity.json"_s, logger.get());
        Analytics::Deps analyticsDeps;
        analyticsDeps.sink = sink;
        analytics = std::make_unique<Analytics>(analyticsDeps);
        trasher = std::make_unique<FolderTrasher>(home + u"/Trash"_s);
        clock = QDateTime(QDate(2026, 3, 5), QTime(9, 41));
    }

    // Takes the raw store pointers as they are at this moment. A test that swaps the trust store
    // or wants a cleaning core has to do so before calling this or make().
    ProtectionCore::Deps deps()
    {
        ProtectionCore::Deps d;
        d.scanWork = [this](const StartupScanner::DisabledMap&, const ProtectionScanner::TrustTest& isTrusted,
                            const QSet<QString>& hosts) {
            passes.fetch_add(1);
            // Parks the scanner so a test can act in the middle of a pass: it announces itself on
            // scanReached, then blocks until scanGate is released. This needs the work to run off
            // the test's thread, which would otherwise block itself. While the flag stays set,
            // another pass needs another release.
            if (holdScan.load()) {
                scanReached.release();
                scanGate.acquire();
            }
            ProtectionReport result = scanned;
            // Only the findings are rebuilt; the other fields of the prepared report survive. A
            // prepared trustedCount of 1 with one trusted finding therefore ends as 2.
            result.findings.clear();
            for (const ProtectionFinding& finding : std::as_const(scanned.findings)) {
                if (isTrusted(finding))
                    ++result.trustedCount;
                else
                    result.findings.append(finding);
            }
            hostsSeen = hosts;
            return result;
        };
        d.remove = [this](ProtectionFinding finding, bool alsoTrashProgram,
                          QDateTime) -> QCoro::Task<Removal<quint64>> {
            // Recorded before the delay and the error, so a refused removal shows up in the list
            // too.
            removals.append({finding, alsoTrashProgram});
            if (removalDelay)
                co_await QCoro::sleepFor(20ms);
            if (removalError)
                co_return *removalError;
            // Runs on success only, and before the core gets its answer, so a test can delete the
            // real files here and the core finds them gone.
            if (afterRemoval)
                afterRemoval();
            co_return removedBytes;
        };
        d.trustStore = trust.get();
        d.activity = activity.get();
        d.clean = clean.get();
        d.uid = 501;
        d.printDisabled = [this](QString domain) -> QCoro::Task<QString> {
            domains.append(domain);
            // Suspends the scan before the scanner starts without blocking the test's thread,
            // which leaves a window where isScanning is already on.
            if (slowPrintDisabled)
                co_await QCoro::sleepFor(30ms);
            co_return QString();
        };
        d.now = [this] { return clock; };
        d.notificationCenter = &center;
        d.markSeen = [this] { ++seen; };
        d.forgetKnown = [this](const ProtectionFinding& finding) { forgotten.append(finding.id()); };
        d.processFindings = [this] { return processes; };
        d.stopProcess = [this](ProtectionFinding finding) -> QCoro::Task<std::optional<QString>> {
            stopped.append(finding.id());
            co_await QCoro::sleepFor(10ms);
            co_return stopReason;
        };
        d.stoppedAt = [this] { return stoppedAt; };
        d.watching = [this] { return watchOn; };
        d.fileFindings = [this] { return files; };
        d.signatureStatus = [this] { return status; };
        d.processExecutablePaths = [this] { return executables; };
        d.fileFoundAt = [this] { return foundAt; };
        d.recheckFile = [this](const QString& path) { rechecked.append(path); };
        d.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        d.watchForThreats = [this] { return watchOn; };
        d.instantHistoryDismissed = [this] { return dismissedStored; };
        d.setInstantHistoryDismissed = [this](bool value) { dismissedStored = value; };
        d.instantHistoryShell = LoginShell::zsh;
        d.homeDirectory = home;
        // Only the .zshrc in the fixture home can be read, and only once a test has given it text;
        // any other path reads as absent.
        d.readFile = [this](const QString& path) -> std::optional<QString> {
            if (path == home + u"/.zshrc"_s && !zshrc.isEmpty())
                return zshrc;
            return std::nullopt;
        };
        // Reports the prepared outcome and writes nothing, so zshrc stays as the test left it even
        // after a success.
        d.turnOnInstantHistory = [this](LoginShell, const QString&) { return turnOnFailure; };
        d.analytics = analytics.get();
        d.remover = trasher.get();
        d.notice = &notice;
        return d;
    }

    // Call this before make(), because deps() copies the pointer. The readings are fetched through
    // the caller's pointer at each disk read, so they can change between reads and must outlive
    // the cleaning core.
    void makeClean(std::optional<DiskCapacity>* readings)
    {
        CleanCore::Deps cleanDeps;
        cleanDeps.runningAppNames = [] { return QSet<QString>(); };
        cleanDeps.scanWork = []() -> QCoro::Task<CleanCore::ScanResults> { co_return CleanCore::ScanResults(); };
        cleanDeps.analytics = analytics.get();
        cleanDeps.readDisk = [readings] { return *readings; };
        cleanDeps.now = [this] { return clock; };
        cleanDeps.remover = trasher.get();
        cleanDeps.logger = logger.get();
        clean = std::make_unique<CleanCore>(cleanDeps);
    }

    ProtectionCore& make()
    {
        core = std::make_unique<ProtectionCore>(deps());
        // Attached after construction, so the counter starts with the first change after the core
        // exists.
        core->onChange = [this] { ++changes; };
        return *core;
    }

    // One full scan returning `scanned`, to completion.
    void scanNow() { QCoro::waitFor(core->scan()); }

    // Declared first and so destroyed last: the folder outlasts the stores that keep their files
    // in it.
    QTemporaryDir dir;
    QString home;
    std::unique_ptr<TrustStore> trust;
    std::unique_ptr<OperationLogger> logger;
    std::unique_ptr<ActivityLog> activity;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::unique_ptr<Analytics> analytics;
    std::unique_ptr<FolderTrasher> trasher;
    std::unique_ptr<CleanCore> clean;
    NotificationCenter center;
    RemovalNotice notice;
    QDateTime clock;

    // The scanner.
    ProtectionReport scanned;
    // Atomic because the scan work touches it from another thread while the test reads it.
    std::atomic<int> passes{0};
    std::atomic<bool> holdScan{false};
    QSemaphore scanReached;
    QSemaphore scanGate;
    QSet<QString> hostsSeen;
    QStringList domains;
    bool slowPrintDisabled = false;

    // The remediator.
    QList<QPair<ProtectionFinding, bool>> removals;
    std::optional<RemovalError> removalError;
    quint64 removedBytes = 0;
    bool removalDelay = false;
    std::function<void()> afterRemoval;

    // The background watch.
    bool watchOn = true;
    QList<ProtectionFinding> processes;
    QList<ProtectionFinding> files;
    // Keyed by finding id, as are the executables below; an executable path may be a link.
    QHash<QString, QDateTime> stoppedAt;
    QHash<QString, QDateTime> foundAt;
    QHash<QString, QString> executables;
    SignatureStatus status = SignatureStatus::off(u"Rules are loading"_s);
    QStringList forgotten;
    QStringList rechecked;
    QStringList stopped;
    std::optional<QString> stopReason;
    int seen = 0;

    // Instant history.
    QString zshrc;
    std::optional<QString> turnOnFailure;
    bool dismissedStored = false;

    // Declared after the stores and fields its closures and pointers use, so it is destroyed
    // before them.
    std::unique_ptr<ProtectionCore> core;
    int changes = 0;
};

} // namespace ProtectionTesting
