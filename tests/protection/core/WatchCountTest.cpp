// The watch's own count of dangerous items (what the menu bar shows while no Protection
// room has checked, as in the classic shell) and the Protection room's count are taken
// over the same findings here: the watch's scans, its running processes and the files its
// signature watch flagged with the real helper and our rules. They must agree, also where
// the room shows a malware file inside the row of the startup item or process whose
// program it is.

#include "MonitorTestSupport.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessToolRunner.h"
#include "platform/UserDefaults.h"
#include "protection/core/ProtectionCore.h"
#include "protection/core/ProtectionMonitor.h"
#include "protection/signatures/SignatureWatch.h"
#include "shared/Analytics.h"
#include "support/FixtureFiles.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace MonitorTest;
using namespace Qt::StringLiterals;

namespace {

// Files the rules flag: our harmless test marker in a shell script.
const QByteArray malware = "#!/bin/sh\necho BRIMVEL-SIGNATURE-TEST-FILE-7F3A9C21-NOT-MALWARE\n";

// The findings of one case, by the paths of its fixture.
struct Paths {
    QString evil;      // a program the rules flag
    QString worse;     // another one
    QString linked;    // a link to `evil`
    QString harmless;  // a program the rules pass
};

struct Findings {
    struct Scanned {
        ProtectionFinding finding;
        bool trusted = false;
    };
    QList<Scanned> scanned;         // what the watch's protection scan finds
    QList<ProcessMatch> processes;  // what its process loop matches, all running
    QHash<ProcessIdentity, QString> executables;
    QStringList programs;           // what the scan hands the signature watch
};

ProtectionFinding launch(const QString& label, const QString& program, QList<ProtectionRule> rules)
{
    StartupItem item;
    item.label = label;
    item.plistPath = u"/home/u/Library/LaunchAgents/"_s + label + u".plist"_s;
    item.programPath = program;
    return ProtectionFinding(ProtectionSource::LaunchItem{item}, rules, u"hash-"_s + label);
}

void running(Findings& found, qint32 pid, const QString& program, QList<ProtectionRule> rules)
{
    ProcessMatch match;
    match.identity = {pid, quint64(1'700'000'000'000'000) + quint64(pid)};
    match.executable = program.section(u'/', -1);
    match.commandLine = program + u" --pid "_s + QString::number(pid);
    match.rules = std::move(rules);
    match.members = {match.identity};
    found.processes.append(match);
    found.executables.insert(match.identity, program);
}

struct CountCase {
    const char* name;
    Findings (*make)(const Paths&);
    int dangerous;  // as the room counts them
};

void PrintTo(const CountCase& row, std::ostream* os)
{
    *os << row.name;
}

class WatchCount : public testing::TestWithParam<CountCase> {
protected:
    static void SetUpTestSuite()
    {
        rulesDir = new QTemporaryDir;
        rules.url = rulesDir->filePath(u"signatures.yarc"_s);
        rules.key = u"key-1"_s;
        rules.brimvelVersion = u"1"_s;
        const QString helpers = QStringLiteral(BRIMVEL_BUILD_LIBEXEC_DIR);
        compiled = ProcessToolRunner::runBlocking(helpers + u"/yr"_s,
                                                  {u"compile"_s, u"-w"_s, u"brimvel:"_s + helpers + u"/brimvel.yar"_s,
                                                   u"-o"_s, rules.url},
                                                  {}, 60)
                       .status == 0;
    }
    static void TearDownTestSuite()
    {
        delete rulesDir;
        rulesDir = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(compiled);
        ASSERT_TRUE(dir.isValid());
        // Canonical, so that a link's target reads as the path the signature watch names.
        const QString programs = QDir(dir.path()).canonicalPath() + u"/Programs"_s;
        paths.evil = programs + u"/evil.command"_s;
        paths.worse = programs + u"/worse.command"_s;
        paths.linked = programs + u"/current.command"_s;
        paths.harmless = programs + u"/fine.command"_s;
        ASSERT_TRUE(FixtureFiles::write(paths.evil, malware));
        ASSERT_TRUE(FixtureFiles::write(paths.worse, malware + "# another\n"));
        ASSERT_TRUE(FixtureFiles::write(paths.harmless, "#!/bin/sh\necho fine\n"));
        ASSERT_TRUE(QFile::link(paths.evil, paths.linked));
        defaults = std::make_unique<UserDefaults>(dir.filePath(u"defaults.json"_s));
        store = std::make_unique<KnownFindingsStore>(dir.filePath(u"protection-known.json"_s));
        trust = std::make_unique<TrustStore>(dir.filePath(u"trusted.json"_s));
    }

    void TearDown() override
    {
        if (monitor) {
            monitor->core().stop();
            runFor(30);
        }
    }

    // The watch, run until its scan, its processes and its signature check are in.
    void watch(const Findings& found)
    {
        for (const Findings::Scanned& scanned : found.scanned) {
            if (scanned.trusted)
                trust->trust(scanned.finding, scanned.finding.id());
        }
        script->steady = ProcessTickResult{found.processes, {}};
        for (const ProcessMatch& match : found.processes)
            script->steady->alive.insert(match.identity);
        script->executables = found.executables;

        MonitorCore::Deps deps;
        deps.watcher = FileFingerprintWatcher({}, {}, [](const QString&) { return Fingerprint::missing(); });
        deps.makeStore = [this]() -> KnownFindingsStore& { return *store; };
        deps.makeTrustStore = [this]() -> TrustStore& { return *trust; };
        deps.scan = [found](ScanScope, TrustedLists) -> QCoro::Task<WatchScan> {
            WatchScan scan;
            for (const Findings::Scanned& scanned : found.scanned)
                scan.findings.append({scanned.finding, scanned.trusted});
            scan.programs = found.programs;
            co_return scan;
        };
        deps.now = [this] { return clock.now; };
        deps.sleep = [this](double seconds) { return clock.sleep(seconds); };
        deps.home = dir.path();
        deps.processes = std::make_shared<FakeProcesses>(script);
        deps.makeSignatureWatch = [this](KnownFindingsStore& known, TrustStore& trusted, MonitorCore::AlertCallback) {
            SignatureWatch::Deps d;
            d.toolAvailable = true;
            d.prepare = [](std::optional<CompiledRules>) -> QCoro::Task<std::optional<CompiledRules>> {
                co_return rules;
            };
            d.xprotectFolder = dir.filePath(u"XProtect"_s);
            d.scanner = std::make_shared<SignatureScanner>(
                YaraEngine(QStringLiteral(BRIMVEL_BUILD_LIBEXEC_DIR) + u"/yr"_s, std::make_shared<ProcessToolRunner>()),
                std::make_shared<SignatureScanCache>(dir.filePath(u"signature-cache.json"_s)), QStringList{});
            d.ownFolder = dir.filePath(u"Support"_s);
            d.volumesFolder = dir.filePath(u"Volumes"_s);
            d.makeStream = [](const QStringList&, std::optional<quint64>, SignatureWatch::EventHandler) {
                return SignatureWatch::Stream{[] {}, [] { return false; }};
            };
            d.currentEventID = [] { return quint64(1); };
            d.now = [this] { return clock.now; };
            d.sleep = [](double) -> QCoro::Task<> { co_return; };
            d.isLowPower = [] { return false; };
            d.defaults = defaults.get();
            d.store = &known;
            d.trustedItems = [&trusted]() -> std::optional<QList<TrustedItem>> { return trusted.items(); };
            d.runLoop = false;
            return std::make_unique<SignatureWatch>(std::move(d));
        };
        deps.notifications = &notifications;
        deps.notificationCenter = &center;
        deps.notice = &notice;
        monitor = std::make_unique<ProtectionMonitor>(std::move(deps));
        monitor->core().start();
        ASSERT_TRUE(runUntil([&] {
            const MonitorState state = monitor->core().state();
            return state.knownDangerous.has_value() && state.processFindings.size() == found.processes.size();
        }));
        // The programs the scan and the process loop handed over are checked.
        QCoro::waitFor(monitor->core().signatures()->tick());
    }

    // The room's core over the same scan and the watch's state.
    int roomCount(const Findings& found)
    {
        ProtectionCore::Deps d;
        ProtectionReport report;
        for (const Findings::Scanned& scanned : found.scanned)
            report.findings.append(scanned.finding);
        d.scanWork = [report](const StartupScanner::DisabledMap&, const ProtectionScanner::TrustTest& isTrusted,
                              const QSet<QString>&) {
            ProtectionReport result = report;
            result.findings.removeIf(isTrusted);
            return result;
        };
        d.trustStore = trust.get();
        d.printDisabled = [](QString) -> QCoro::Task<QString> { co_return QString(); };
        d.now = [this] { return clock.now; };
        d.notificationCenter = &center;
        ProtectionMonitor* watch = monitor.get();
        d.processFindings = [watch] { return watch->state().processFindings; };
        d.stoppedAt = [watch] { return watch->state().stoppedAt; };
        d.watching = [watch] { return watch->state().watching; };
        d.fileFindings = [watch] { return watch->state().fileFindings; };
        d.processExecutablePaths = [watch] { return watch->state().processExecutablePaths; };
        d.instantHistoryShell = LoginShell::zsh;
        d.homeDirectory = dir.path();
        d.readFile = [](const QString&) { return std::optional<QString>(); };
        d.analytics = &analytics;
        d.notice = &notice;
        ProtectionCore core(d);
        QCoro::waitFor(core.scan());
        return core.dangerousCount();
    }

    static inline QTemporaryDir* rulesDir = nullptr;
    static inline CompiledRules rules;
    static inline bool compiled = false;

    QTemporaryDir dir;
    Paths paths;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<KnownFindingsStore> store;
    std::unique_ptr<TrustStore> trust;
    std::shared_ptr<FakeProcesses::Script> script = std::make_shared<FakeProcesses::Script>();
    VirtualClock clock;
    FakeNotifications notifications;
    NotificationCenter center;
    RemovalNotice notice;
    Analytics analytics{Analytics::Deps{}};
    std::unique_ptr<ProtectionMonitor> monitor;
};

// Before the mend the watch counted a malware file apart from the startup item or process
// that runs it, where the room shows one row: the watch's figure was higher than the room's.
TEST_P(WatchCount, TheWatchCountsTheDangerousItemsAsTheRoomDoes)
{
    const CountCase& row = GetParam();
    const Findings found = row.make(paths);
    watch(found);
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(monitor->state().fileFindings.isEmpty()) << "the rules flag the fixture's programs";

    EXPECT_EQ(roomCount(found), row.dangerous);
    EXPECT_EQ(monitor->dangerousItems(), std::optional(row.dangerous));
}

INSTANTIATE_TEST_SUITE_P(
    Findings, WatchCount,
    testing::Values(
        // One row: the agent, with "Matches known malware" added.
        CountCase{"AnAgentAndTheMalwareItRuns",
                  [](const Paths& p) {
                      Findings f;
                      f.scanned = {{launch(u"com.evil.agent"_s, p.evil, {ProtectionRule::d1})}};
                      f.programs = {p.evil};
                      return f;
                  },
                  1},
        // Each agent shows the file, and a merely suspicious one turns dangerous with it;
        // the second file runs under no item and stays a row of its own.
        CountCase{"TwoSuspiciousAgentsOneProgramAndAFileOfItsOwn",
                  [](const Paths& p) {
                      Findings f;
                      f.scanned = {{launch(u"com.evil.one"_s, p.evil, {ProtectionRule::s1})},
                                   {launch(u"com.evil.two"_s, p.evil, {ProtectionRule::s1})},
                                   {launch(u"com.fine.agent"_s, p.harmless, {ProtectionRule::d1})}};
                      f.programs = {p.evil, p.harmless, p.worse};
                      return f;
                  },
                  4},
        // The agent names a link; the file behind it is the one flagged.
        CountCase{"AnAgentWhoseProgramIsALinkToTheMalware",
                  [](const Paths& p) {
                      Findings f;
                      f.scanned = {{launch(u"com.evil.agent"_s, p.linked, {ProtectionRule::d1})}};
                      f.programs = {p.evil};
                      return f;
                  },
                  1},
        // A running process shows the malware it runs, as an agent does.
        CountCase{"ARunningProcessAndTheMalwareItRuns",
                  [](const Paths& p) {
                      Findings f;
                      running(f, 4242, p.evil, {ProtectionRule::d2});
                      running(f, 4343, p.harmless, {ProtectionRule::d2});
                      return f;
                  },
                  2},
        // A trusted agent is no row, so its program is listed on its own; the other agent
        // still takes its own program in.
        CountCase{"ATrustedAgentLeavesItsProgramAFileOfItsOwn",
                  [](const Paths& p) {
                      Findings f;
                      f.scanned = {{launch(u"com.trusted.agent"_s, p.worse, {ProtectionRule::d1}), true},
                                   {launch(u"com.evil.agent"_s, p.evil, {ProtectionRule::d1})}};
                      f.programs = {p.evil, p.worse};
                      return f;
                  },
                  2}));

} // namespace
