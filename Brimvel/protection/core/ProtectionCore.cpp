/*
 * Runs the full protection scan and keeps its result in m_state, whose fields are written through
 * set() after construction, so that onChange follows. The constructor gives defaults to the
 * closures that other methods call untested. scan() asks which startup items are disabled, waits
 * for the trust lists, runs the scanner on the work pool and stores the report, repeating while
 * another pass was asked for. Removals told through the notice edit the stored report at once and
 * are also collected during a scan, so that its result doesn't bring removed items back.
 */
#include "protection/core/ProtectionCore.h"

#include "platform/NotificationCenter.h"
#include "platform/PathRoots.h"
#include "platform/ProcessToolRunner.h"
#include "platform/SafeRemoval.h"
#include "platform/UserIdentity.h"
#include "platform/WorkPool.h"
#include "protection/core/ProtectionLists.h"
#include "protection/scan/TrustStore.h"
#include "shared/ActivityStore.h"
#include "shared/Analytics.h"
#include "shared/AppSettings.h"
#include "shared/StartupCommands.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// How long "launchctl print-disabled" may take.
constexpr double printDisabledTimeLimit = 10.0;
// How often a scan that waits for the trust files looks whether they were read (their
// store's retry reads them).
constexpr std::chrono::milliseconds trustPollInterval(250);

// Both arguments are taken by value, so that the coroutine's frame keeps the tool runner and the
// domain alive during the wait.
QCoro::Task<QString> printDisabledWith(std::shared_ptr<ToolRunning> tools, QString domain)
{
    QStringList arguments;
    arguments << u"print-disabled"_s << domain;
    const ToolResult result =
        co_await tools->run(StartupCommands::launchctl, arguments, QByteArray(), printDisabledTimeLimit);
    // A tool that could not run (as on this system) or failed disables nothing.
    if (!result.status || *result.status != 0)
        co_return QString();
    co_return QString::fromUtf8(result.stdout);
}

} // namespace

ProtectionCore::ProtectionCore(QObject* parent) : ProtectionCore(Deps{}, parent) {}

// The order of the steps matters: the rows copy closures out of m_deps, and the first read of
// instant history uses the shell, the home folder and the reader, so both come after the defaults
// are filled in.
ProtectionCore::ProtectionCore(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    // A given remove wins over a given remediator, which is used only to build the default here.
    if (!m_deps.remove) {
        // The remediator is a plain value: its remove keeps a copy of it for the whole task.
        m_deps.remove = [remediator = m_deps.remediator.value_or(ProtectionRemediator())](
                            ProtectionFinding finding, bool alsoTrashProgram, QDateTime now) {
            return remediator.remove(std::move(finding), alsoTrashProgram, std::move(now));
        };
    }
    if (!m_deps.printDisabled) {
        std::shared_ptr<ToolRunning> tools = m_deps.tools ? m_deps.tools : std::make_shared<ProcessToolRunner>();
        // This lambda isn't a coroutine itself. It passes tools on as an argument, so the running
        // task doesn't depend on the closure staying alive.
        m_deps.printDisabled = [tools](QString domain) { return printDisabledWith(tools, std::move(domain)); };
    }
    if (!m_deps.now)
        m_deps.now = [] { return QDateTime::currentDateTime(); };
    if (!m_deps.notificationCenter)
        m_deps.notificationCenter = &NotificationCenter::defaultCenter();
    if (!m_deps.markSeen)
        m_deps.markSeen = [] {};
    if (!m_deps.forgetKnown)
        m_deps.forgetKnown = [](const ProtectionFinding&) {};
    if (!m_deps.processFindings)
        m_deps.processFindings = [] { return QList<ProtectionFinding>(); };
    if (!m_deps.stopProcess) {
        // Answers with a reason because an empty answer would mean that the process was stopped.
        m_deps.stopProcess = [](ProtectionFinding) -> QCoro::Task<std::optional<QString>> {
            co_return u"Couldn't find the process"_s;
        };
    }
    if (!m_deps.stoppedAt)
        m_deps.stoppedAt = [] { return QHash<QString, QDateTime>(); };
    if (!m_deps.watching)
        m_deps.watching = [] { return false; };
    if (!m_deps.fileFindings)
        m_deps.fileFindings = [] { return QList<ProtectionFinding>(); };
    if (!m_deps.signatureStatus)
        m_deps.signatureStatus = [] { return SignatureStatus::off(QString()); };
    if (!m_deps.processExecutablePaths)
        m_deps.processExecutablePaths = [] { return QHash<QString, QString>(); };
    if (!m_deps.fileFoundAt)
        m_deps.fileFoundAt = [] { return QHash<QString, QDateTime>(); };
    if (!m_deps.recheckFile)
        m_deps.recheckFile = [](const QString&) {};
    // Must stay below the default of watching, which it copies.
    if (!m_deps.watchForThreats)
        m_deps.watchForThreats = m_deps.watching;
    if (!m_deps.instantHistoryDismissed)
        m_deps.instantHistoryDismissed = [] { return AppSettings::shared().instantHistoryDismissed(); };
    if (!m_deps.setInstantHistoryDismissed)
        m_deps.setInstantHistoryDismissed = [](bool value) { AppSettings::shared().setInstantHistoryDismissed(value); };
    if (!m_deps.instantHistoryShell)
        m_deps.instantHistoryShell = InstantHistory::shell(UserIdentity::loginShellPath());
    if (m_deps.homeDirectory.isEmpty())
        m_deps.homeDirectory = PathRoots::current().home;
    if (!m_deps.readFile)
        m_deps.readFile = InstantHistory::readFile;
    if (!m_deps.turnOnInstantHistory) {
        m_deps.turnOnInstantHistory = [](LoginShell shell, const QString& home) -> std::optional<QString> {
            const std::optional<InstantHistoryError> error = InstantHistory::turnOn(
                shell, home, QDateTime::currentDateTime(), QTimeZone::systemTimeZone(), InstantHistory::defaultBackup());
            if (error)
                return error->description();
            return std::nullopt;
        };
    }
    if (!m_deps.exists)
        m_deps.exists = [](const QString& path) { return FileIdentity::of(path).has_value(); };
    if (!m_deps.activity)
        m_deps.activity = &ActivityStore::shared().log();
    if (!m_deps.notice)
        m_deps.notice = &RemovalNotice::shared();
    connect(m_deps.notice, &RemovalNotice::itemsRemoved, this, &ProtectionCore::forgetRemoved);
    FindingRows::Sources rows;
    rows.processFindings = m_deps.processFindings;
    rows.fileFindings = m_deps.fileFindings;
    rows.stoppedAt = m_deps.stoppedAt;
    rows.processExecutablePaths = m_deps.processExecutablePaths;
    rows.watching = m_deps.watching;
    // Both trust closures capture this. They are kept in m_rows, a member, and ask trustStore()
    // anew on every call.
    rows.trustedItems = [this] { return trustStore().items(); };
    rows.trustedHosts = [this] { return trustStore().trustedHosts(); };
    m_rows = FindingRows(std::move(rows));
    m_uid = m_deps.uid.value_or(UserIdentity::realUserID());
    m_locale = m_deps.locale.value_or(QLocale());

    // Assigned without set(): nobody can have set onChange on this object yet.
    m_state.instantHistoryIsOn = readInstantHistoryIsOn();

    // The receiver is this core: once it is gone, no callback reaches it.
    connect(m_deps.notificationCenter, &NotificationCenter::posted, this, [this](const QString& name, const QVariant&) {
        // The zero timer puts the work off until control is back in the event loop, so a scan
        // doesn't start inside the poster's call. With this as its context, the timer never fires
        // on a destroyed core.
        if (name == findingsChanged()) {
            QTimer::singleShot(0, this, [this] { scan(); });
        } else if (name == QLatin1String(InstantHistory::didTurnOn)) {
            QTimer::singleShot(0, this, [this] { rereadInstantHistory(); });
        }
    });
}

ProtectionCore::~ProtectionCore() = default;

// Called for what is told through the notice, this core's own removals included. Items are
// collected before the test for a report, because during the first scan there is none yet, though
// the scanner may already have seen them.
void ProtectionCore::forgetRemoved(const RemovedItems& removed)
{
    if (m_state.isScanning)
        m_removedDuringScan = m_removedDuringScan.joined(removed);
    if (!m_state.report)
        return;
    ProtectionReport report = *m_state.report;
    // The report is stored, and the owner notified, only when dropCovered returns true. A finding
    // without an item path is passed on as an empty path.
    if (removed.dropCovered(report.findings, [](const ProtectionFinding& finding) {
            return ProtectionLists::itemPath(finding).value_or(QString());
        }))
        set(m_state.report, std::optional<ProtectionReport>(std::move(report)));
}

// Lists only what is gone from its path by now. With 500 bytes and both item and program gone, the
// item carries 500 and the program 0; if the item is still there, the program carries the 500.
void ProtectionCore::tellRemoved(const ProtectionFinding& finding, const std::optional<QString>& program, quint64 bytes)
{
    QList<RemovedItems::Item> left;
    for (const std::optional<QString>& path : {ProtectionLists::itemPath(finding), program}) {
        if (path && !path->isEmpty() && !m_deps.exists(*path)) {
            left.append({*path, bytes});
            bytes = 0;  // the removal's bytes are told once
        }
    }
    m_deps.notice->tell(RemovedItems(left));
}

void ProtectionCore::changed()
{
    if (onChange)
        onChange();
}

// ---- Owner-written fields

void ProtectionCore::setFocusedFindingID(const std::optional<QString>& id) { set(m_state.focusedFindingID, id); }
void ProtectionCore::setConfirming(const std::optional<ProtectionFinding>& finding) { set(m_state.confirming, finding); }
void ProtectionCore::setTrustRevision(int revision) { set(m_state.trustRevision, revision); }
void ProtectionCore::setInstantHistoryNotice(const std::optional<InstantHistoryNotice>& notice)
{
    set(m_state.instantHistoryNotice, notice);
}
void ProtectionCore::setInstantHistoryIsOn(bool on) { set(m_state.instantHistoryIsOn, on); }
void ProtectionCore::setInstantHistoryDismissedHere(bool dismissed)
{
    set(m_state.instantHistoryDismissedHere, dismissed);
}
void ProtectionCore::rereadInstantHistory() { set(m_state.instantHistoryIsOn, readInstantHistoryIsOn()); }

bool ProtectionCore::readInstantHistoryIsOn() const
{
    // The shell can be dereferenced without a test because the constructor fills it before the
    // first call.
    return InstantHistory::isOn(*m_deps.instantHistoryShell, m_deps.homeDirectory, m_deps.readFile);
}

// ---- The watch and the settings

bool ProtectionCore::watching() const { return m_deps.watching(); }
SignatureStatus ProtectionCore::signatureStatus() const { return m_deps.signatureStatus(); }
bool ProtectionCore::watchForThreats() const { return m_deps.watchForThreats(); }
bool ProtectionCore::instantHistoryDismissed() const { return m_deps.instantHistoryDismissed(); }
void ProtectionCore::setInstantHistoryDismissed(bool dismissed) { m_deps.setInstantHistoryDismissed(dismissed); }
void ProtectionCore::markSeen() { m_deps.markSeen(); }

// A store given through the deps must outlive the core, as scan() keeps its address across its
// waits.
TrustStore& ProtectionCore::trustStore() const
{
    return m_deps.trustStore ? *m_deps.trustStore : TrustStore::shared();
}

// ---- The full scan

QCoro::Task<> ProtectionCore::scan()
{
    // The running scan reads the flag at the end of its pass and starts over. Several calls during
    // one pass lead to a single further pass.
    if (m_state.isScanning) {
        m_rescanRequested = true;
        co_return;
    }
    const QPointer<ProtectionCore> self(this);
    set(m_state.isScanning, true);

    // Taken once for every pass of this call.
    auto scanWork = m_deps.scanWork;
    if (!scanWork) {
        // The scanner is copied into the closure, so the work on the other thread touches nothing
        // of this core and can finish even after the core is gone.
        scanWork = [scanner = m_deps.scanner](const StartupScanner::DisabledMap& disabled,
                                              const ProtectionScanner::TrustTest& isTrusted,
                                              const QSet<QString>& hosts) {
            return scanner.scan(disabled, isTrusted, hosts);
        };
    }
    const auto printDisabled = m_deps.printDisabled;
    const quint32 uid = m_uid;
    const auto clock = m_deps.now;
    TrustStore* store = &trustStore();

    do {
        // Both are cleared as a pass begins, before its first wait: a request made from here on
        // calls for another pass, and a removal told from here on is taken out of this pass's
        // result.
        m_rescanRequested = false;
        m_removedDuringScan = {};

        const QString userDomain = StartupCommands::domain(StartupGroup::yourAccount, uid);
        const QString userOutput = co_await printDisabled(userDomain);
        if (!self)
            co_return;
        const QString systemOutput = co_await printDisabled(StartupCommands::domain(StartupGroup::system, uid));
        if (!self)
            co_return;
        // The outputs are fetched beforehand because this closure has to answer at once, without
        // waiting. Any domain other than the user's gets the system's output.
        const StartupScanner::DisabledMap disabled = ProtectionScanner::readDisabled(
            [&](const QString& domain) { return domain == userDomain ? userOutput : systemOutput; }, uid);

        // What the user trusted could not be read yet: the scan waits for it, and the room
        // says which file it waits for, rather than listing what the user trusted.
        std::optional<TrustedLists> trusted = store->lists();
        // Looks again every 250 ms. Only an absent result keeps the loop going; lists that were
        // read and are empty end it.
        while (!trusted) {
            // Written only when the file names differ from those shown, so that the polling
            // doesn't notify four times a second.
            if (const QStringList unread = store->unreadFiles(); unread != m_state.unreadTrust)
                set(m_state.unreadTrust, unread);
            co_await QCoro::sleepFor(trustPollInterval);
            if (!self)
                co_return;
            trusted = store->lists();
        }
        if (!m_state.unreadTrust.isEmpty())
            set(m_state.unreadTrust, QStringList());
        const QList<TrustedItem> items = trusted->items;
        const QSet<QString> hosts(trusted->hosts.cbegin(), trusted->hosts.cend());
        // The work captures copies only. The inner test refers to the copied items, so scanWork
        // must not keep it beyond its own call.
        auto work = QtConcurrent::run(&WorkPool::shared(), [scanWork, disabled, items, hosts] {
            return scanWork(
                disabled, [&items](const ProtectionFinding& finding) { return TrustStore::isTrusted(finding, items); },
                hosts);
        });
        // Waiting here leaves the event loop running, so findings can be trusted or removed
        // meanwhile; the two filters below take account of that.
        ProtectionReport report = co_await work;
        if (!self)
            co_return;

        // What the user trusted while the scanner ran is left out as well (a list read
        // stays read).
        const QList<TrustedItem> itemsNow = store->items().value_or(items);
        // Findings dropped here add to the scanner's own count: 2 left out by the scanner and 1
        // trusted since make a trustedCount of 3.
        QList<ProtectionFinding> kept;
        kept.reserve(report.findings.size());
        for (const ProtectionFinding& finding : std::as_const(report.findings)) {
            if (TrustStore::isTrusted(finding, itemsNow))
                ++report.trustedCount;
            else
                kept.append(finding);
        }
        report.findings = std::move(kept);
        // What a room removed while the scanner ran is not reported again.
        m_removedDuringScan.dropCovered(report.findings, [](const ProtectionFinding& finding) {
            return ProtectionLists::itemPath(finding).value_or(QString());
        });
        // There is no wait between the filter above and the storing of the report, so no removal
        // is lost between them; later ones are taken out of the stored report by forgetRemoved().
        m_removedDuringScan = {};

        set(m_state.report, std::optional<ProtectionReport>(std::move(report)));
        set(m_state.lastChecked, std::optional<QDateTime>(clock()));
        set(m_state.errors, QHash<QString, QString>());
    } while (m_rescanRequested);

    set(m_state.isScanning, false);
}

// ---- Instant history

void ProtectionCore::turnOnInstantHistory()
{
    // On failure instantHistoryIsOn keeps its value and only the notice changes. On success it is
    // set to on without reading the start-up file again.
    const std::optional<QString> failure =
        m_deps.turnOnInstantHistory(*m_deps.instantHistoryShell, m_deps.homeDirectory);
    if (failure) {
        set(m_state.instantHistoryNotice,
            std::optional(InstantHistoryNotice::failed(u"Couldn't turn on instant history: "_s + *failure)));
        return;
    }
    set(m_state.instantHistoryIsOn, true);
    set(m_state.instantHistoryNotice, std::optional(InstantHistoryNotice::turnedOn()));
}
