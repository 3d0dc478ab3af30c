/*
 * Sits between the protection core and the room's view, with data going one way and actions the
 * other. The core reports changes through onChange; coreChanged copies the new state, emits the
 * signals and thereby queues a refresh, which gathers inputs() and lets the presenter build the
 * presentation. Actions arrive with a finding's id, are matched to the current finding and passed
 * to the core, whose next change brings the result back. Whether the room is shown steers the
 * minute tick, the marking as seen and the rebuilding of a stale presentation. The constructor
 * must fill the missing dependencies before it creates the core.
 */
#include "protection/room/ProtectionViewModel.h"

#include "platform/FileReveal.h"
#include "platform/PathRoots.h"
#include "platform/WorkPool.h"
#include "platform/Workspace.h"
#include "protection/core/ProtectionReportLookup.h"
#include "protection/core/ProtectionTexts.h"
#include "protection/room/ProtectionRoomText.h"
#include "protection/scan/TrustStore.h"
#include "shared/AppSettings.h"
#include "shared/CodeSignatureChecker.h"

#include <QGuiApplication>
#include <QPointer>
#include <QFutureWatcher>
#include <QtConcurrent>

using namespace Qt::Literals::StringLiterals;

namespace {

// The room neither waits for nor cancels its actions: a task runs on once started.
void runDetached(QCoro::Task<> task)
{
    // Dropping the task object does not stop the coroutine: QCoro starts it at once and it goes on
    // after its first suspension without an owner.
    Q_UNUSED(task)
}

} // namespace

QUrl ProtectionViewModel::fullDiskAccessURL()
{
    return QUrl(u"x-apple.systempreferences:com.apple.preference.security?Privacy_FilesAndFolders"_s);
}

QUrl ProtectionViewModel::passwordsURL()
{
    return QUrl::fromLocalFile(u"/System/Applications/Passwords.app"_s);
}

ProtectionViewModel::ProtectionViewModel(Deps deps, QObject* parent)
    : ProtectionViewModelBase(parent), m_deps(std::move(deps))
{
    // The lambdas below keep this bare pointer, so a settings object passed in must live at least
    // as long as the core.
    if (!m_deps.settings)
        m_deps.settings = &AppSettings::shared();
    AppSettings* settings = m_deps.settings;
    // The core reads the settings at the moment it needs them, through this one object.
    if (!m_deps.core.instantHistoryDismissed)
        m_deps.core.instantHistoryDismissed = [settings] { return settings->instantHistoryDismissed(); };
    if (!m_deps.core.setInstantHistoryDismissed)
        m_deps.core.setInstantHistoryDismissed = [settings](bool value) { settings->setInstantHistoryDismissed(value); };
    if (!m_deps.core.watching)
        m_deps.core.watching = [settings] { return settings->watchForThreats(); };

    m_core = std::make_unique<ProtectionCore>(m_deps.core);
    m_lookup = std::make_unique<ProtectionReportLookup>(m_core.get());
    m_lookup->update();
    // coreChanged compares against this copy, so it is taken before the callback is installed.
    m_state = m_core->state();
    QPointer<ProtectionViewModel> self(this);
    m_core->onChange = [self] {
        if (self)
            self->coreChanged();
    };

    // With a zero interval the timer fires when control returns to the event loop, so several list
    // changes in one go cost a single rebuild.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(0);
    connect(&m_refresh, &QTimer::timeout, this, &ProtectionViewModel::refresh);
    // Runs only while the room is shown and has a last check to date.
    m_minute.setInterval(60'000);
    connect(&m_minute, &QTimer::timeout, this, &ProtectionViewModel::scheduleRefresh);
    connect(this, &ProtectionViewModel::listsChanged, this, &ProtectionViewModel::scheduleRefresh);
    // Settings changes pass through listsChanged, which reaches scheduleRefresh by the connection
    // above.
    connect(settings, &AppSettings::watchForThreatsChanged, this, &ProtectionViewModel::listsChanged);
    connect(settings, &AppSettings::instantHistoryDismissedChanged, this, &ProtectionViewModel::listsChanged);
    // Coming back to the application with the room on screen counts as seeing it.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive && m_shown)
                seenStep();
        });
    }
    refresh();
}

ProtectionViewModel::~ProtectionViewModel()
{
    // The core is a member and is destroyed before the QObject base, and only that base clears the
    // QPointer in the callback. Until then the pointer still looks valid, so the callback is taken
    // away first.
    m_core->onChange = nullptr;
}

void ProtectionViewModel::coreChanged()
{
    const ProtectionState next = m_core->state();
    // A callback that leaves the state equal ends here, without signals or a rebuild.
    if (next == m_state)
        return;
    // Both comparisons need the old state and must come before the assignment to m_state.
    const bool finished = next.lastChecked != m_state.lastChecked;
    const bool confirmingChanged = next.confirming != m_state.confirming;
    m_state = next;
    updateMinute();
    emit stateChanged();
    emit listsChanged();
    m_lookup->update();
    // Reads m_state.confirming, so it runs after the assignment. The refresh queued by
    // listsChanged has not run yet and will already see the old offer gone.
    if (confirmingChanged)
        decideProgramOffer();
    // A scan that ends while the user looks at the room counts as seen.
    if (finished && m_shown && (!m_deps.isActive ? QGuiApplication::applicationState() == Qt::ApplicationActive
                                                 : m_deps.isActive()))
        seenStep();
}

void ProtectionViewModel::scheduleRefresh()
{
    // A refresh already waiting is enough: it reads the state when it fires, including whatever
    // changed in the meantime.
    if (!m_refresh.isActive())
        m_refresh.start();
}

void ProtectionViewModel::refresh()
{
    // A direct call also does the work of a queued one, which would otherwise build the same
    // presentation again.
    m_refresh.stop();
    // Built while the room is hidden, the presentation's times go stale with no minute tick.
    m_stale = !m_shown;
    setPresentation(ProtectionRoomPresenter::present(inputs()));
}

void ProtectionViewModel::updateMinute()
{
    if (m_shown && m_state.lastChecked) {
        // Starting a running QTimer begins its interval anew. Without this check, state changes
        // arriving more often than once a minute would keep putting off the tick.
        if (!m_minute.isActive())
            m_minute.start();
    } else {
        m_minute.stop();
    }
}

// Collects one snapshot for the presenter. Several of the functions stored in it hold a reference
// to the core, so the result must not be kept beyond this view model's life.
ProtectionRoomInputs ProtectionViewModel::inputs() const
{
    const ProtectionCore& core = *m_core;
    ProtectionRoomInputs in;
    in.report = m_state.report;
    in.isScanning = m_state.isScanning;
    in.lastChecked = m_state.lastChecked;
    in.busyIDs = m_state.busyIDs;
    in.errors = m_state.errors;
    in.stopErrors = m_state.stopError;
    in.stoppingIDs = m_state.stoppingIDs;
    in.confirming = m_state.confirming;
    in.focusedFindingID = m_state.focusedFindingID;

    // One pass over the watch's lists, each program looked up once.
    ProtectionCore::Lists lists = core.lists();
    // The lists are moved out of a local value, so the core's own data is not touched.
    in.mergedReportFindings = std::move(lists.report);
    in.fileFindings = std::move(lists.files);
    in.processFindings = std::move(lists.processes);
    in.historyFindings = std::move(lists.history);
    in.dangerousCount = lists.dangerousCount;
    // A list not read yet shows no rows, and its file is named among what cannot be read.
    const TrustStore& trust = core.trustStore();
    in.trustedItems = trust.items().value_or(QList<TrustedItem>());
    in.trustedHosts = trust.trustedHosts().value_or(QStringList());
    in.unreadTrust = trust.unreadFiles();

    in.statusLine = core.statusLine();
    // The link shows only while the watch runs and the signature status is the unreadable one.
    in.showsFullDiskAccessLink =
        core.watching() && core.signatureStatus().as<SignatureStatus::Unreadable>() != nullptr;

    in.instantHistoryShellSupported = core.instantHistoryShell() != LoginShell::other;
    in.watchForThreats = core.watchForThreats();
    // Either the stored answer or the one noted in the state hides the offer.
    in.instantHistoryDismissed = core.instantHistoryDismissed() || m_state.instantHistoryDismissedHere;
    in.instantHistoryIsOn = m_state.instantHistoryIsOn;
    if (m_state.instantHistoryNotice) {
        in.instantHistoryTurnedOn = m_state.instantHistoryNotice->isTurnedOn();
        in.instantHistoryError = m_state.instantHistoryNotice->failureMessage();
    }

    if (m_state.ejected) {
        in.ejected = true;
        const std::optional<QString> prompt = core.diskImagePrompt();
        // The offer depends on the prompt alone. If ejecting failed and a prompt exists, the title
        // shows the failure and the Trash offer still stands.
        in.offersDiskImageTrash = prompt.has_value();
        if (m_state.ejected->failure)
            in.ejectedAlertTitle = *m_state.ejected->failure;
        else if (prompt)
            in.ejectedAlertTitle = *prompt;
        else
            in.ejectedAlertTitle = tr("This file was on a disk image. Brimvel ejected it.");
    }

    if (m_state.confirming) {
        // The two flags apply to launch items only. When a dependency is not set its flag stays
        // false: the sheet then promises to stop and disable the item.
        if (const auto* launch = m_state.confirming->source().as<ProtectionSource::LaunchItem>()) {
            in.skipsDisable = m_deps.skipsDisable && m_deps.skipsDisable(launch->item);
            in.cannotDisable = m_deps.canDisable && !m_deps.canDisable(launch->item);
        }
        // An offer counts only for the finding it was decided for. Until the check for the current
        // one ends, the offer stays absent and the sheet has no checkbox.
        if (m_offerFor == m_state.confirming->id())
            in.programOffer = m_programOffer;
    }

    in.home = core.homeDirectory();
    in.locale = QLocale();
    in.now = m_deps.core.now ? m_deps.core.now() : QDateTime::currentDateTime();

    const QString home = core.homeDirectory();
    in.title = [home](const ProtectionFinding& finding) { return ProtectionRowText::title(finding, home); };
    in.signatureMatches = [&core](const ProtectionFinding& finding) { return core.signatureMatches(finding); };
    in.folderLine = [&core](const ProtectionFinding& finding) { return core.folderLine(finding); };
    in.foundLine = [&core](const ProtectionFinding& finding) { return core.foundLine(finding); };
    in.processLine = [&core](const ProtectionFinding& finding) { return core.processLine(finding); };
    in.stopHint = [&core](const ProtectionFinding& finding) { return core.stopHint(finding); };
    in.trustableHost = [&core](const ProtectionFinding& finding) { return core.trustableHost(finding); };
    in.showsStop = [&core](const ProtectionFinding& finding) { return core.showsStop(finding); };
    in.withoutAdministratorSteps = m_deps.withoutAdministratorSteps;
    // Refuses on two grounds: the removal needs the password while this copy runs no administrator
    // steps, or the launch item cannot be disabled. A file finding meets neither and passes. Both
    // facts are captured as copies, so this function does not depend on the view model.
    in.canRemove = [canDisable = m_deps.canDisable,
                    withoutAdministrator = m_deps.withoutAdministratorSteps.has_value()](const ProtectionFinding& finding) {
        if (withoutAdministrator && ProtectionRoomText::asksForPassword(finding))
            return false;
        const auto* launch = finding.source().as<ProtectionSource::LaunchItem>();
        return !launch || !canDisable || canDisable(launch->item);
    };
    in.relatedFindings = [&core](const ProtectionFinding& finding) { return core.relatedFindings(finding); };
    in.rowID = [&core](const QString& id) { return core.rowID(id); };
    in.trashName = m_deps.trashName;
    return in;
}

// Finds the finding behind an id at the moment of the action. One from the report is returned
// merged, as its row shows it; the others are returned as the core lists them. An id that is no
// longer listed gives nothing, and the callers then do nothing.
std::optional<ProtectionFinding> ProtectionViewModel::findingNamed(const QString& id) const
{
    if (m_state.report) {
        for (const ProtectionFinding& finding : m_state.report->findings) {
            if (finding.id() == id)
                return m_core->merged(finding);
        }
    }
    for (const QList<ProtectionFinding>& list :
         {m_core->fileFindings(), m_core->processFindings(), m_core->historyFindings()}) {
        for (const ProtectionFinding& finding : list) {
            if (finding.id() == id)
                return finding;
        }
    }
    return std::nullopt;
}

void ProtectionViewModel::decideProgramOffer()
{
    // Makes every check still running outdated. If the sheet of one finding asked as number 5 and
    // another is opened as number 6, the late answer carries 5 and is dropped.
    ++m_offerGeneration;
    m_offerFor.clear();
    m_programOffer.reset();
    if (!m_state.confirming)
        return;
    const auto* launch = m_state.confirming->source().as<ProtectionSource::LaunchItem>();
    // Only a launch item that names a program can offer to trash it.
    if (!launch || !launch->item.programPath)
        return;
    const QString program = *launch->item.programPath;
    const QString id = m_state.confirming->id();
    const bool isMalware = m_core->hostedFile(*m_state.confirming).has_value();
    auto offer = m_deps.programOffer;
    if (!offer) {
        const auto removable = m_deps.isRemovableProgramPath;
        // The answer has three values: absent means no checkbox, true a ticked one, false an
        // unticked one. A program signed by Apple is never offered here, one signed by a developer
        // starts ticked only when it is malware, and any other starts ticked. A path that is not
        // known to be removable ends the question before the signature is read.
        offer = [removable](const QString& path, bool malware) -> std::optional<bool> {
            if (!removable || !removable(path))
                return std::nullopt;
            const SignatureKind kind = CodeSignatureChecker::kind(path, PathRoots::current());
            switch (kind.kind) {
            case SignatureKind::Case::apple: return std::nullopt;
            case SignatureKind::Case::developer: return malware;
            default: return true;
            }
        };
    }
    // The signature check reads the whole program: off the main thread, and the sheet
    // shows the box once it is decided. The watcher goes with this view model, so an
    // answer that comes after it is gone reaches nobody.
    const int asked = m_offerGeneration;
    auto* watcher = new QFutureWatcher<std::optional<bool>>(this);
    // Connected before setFuture, so the finished signal cannot be missed even when the check ends
    // at once.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, asked, id] {
        watcher->deleteLater();
        if (m_offerGeneration != asked)
            return;
        m_offerFor = id;
        m_programOffer = watcher->result();
        // The offer lives in this class and not in the core's state, so no onChange will follow;
        // the sheet gets its checkbox through this call.
        refresh();
    });
    // The lambda takes copies of all it needs because it runs on a pool thread, and it must not
    // reach into the view model. A `programOffer` passed in as a dependency is called on that
    // thread too.
    watcher->setFuture(QtConcurrent::run(&WorkPool::shared(),
        [offer, program, isMalware] { return offer(program, isMalware); }));
}

// Shared by every way of seeing the room: opening it, coming back to the application, a scan that
// ends in view, and markSeen.
void ProtectionViewModel::seenStep()
{
    m_core->markSeen();
    m_core->rereadInstantHistory();
}

void ProtectionViewModel::scan()
{
    runDetached(m_core->scan());
}

void ProtectionViewModel::requestRemove(const QString& findingID)
{
    // Nothing is removed yet: removal waits for confirmRemove, and cancelRemove clears the finding
    // under confirmation.
    if (const auto finding = findingNamed(findingID))
        m_core->requestRemove(*finding);
}

void ProtectionViewModel::confirmRemove(bool alsoTrashProgram)
{
    runDetached(m_core->confirmRemove(alsoTrashProgram));
}

void ProtectionViewModel::cancelRemove()
{
    m_core->setConfirming(std::nullopt);
}

void ProtectionViewModel::trust(const QString& findingID)
{
    if (const auto finding = findingNamed(findingID))
        m_core->trust(*finding);
}

void ProtectionViewModel::stop(const QString& findingID)
{
    if (const auto finding = findingNamed(findingID))
        runDetached(m_core->stop(*finding));
}

// The store changes first, so that the scan at the end already judges with the new list. The
// revision goes up by one, from 4 to 5 for example, so that the core's state records a change made
// directly in the trust store. The host is taken by value because a coroutine can outlive its
// caller's string.
QCoro::Task<> ProtectionViewModel::trustDownloadHost(QString host)
{
    m_core->trustStore().trustHost(host);
    m_core->setTrustRevision(m_core->state().trustRevision + 1);
    co_await m_core->scan();
}

QCoro::Task<> ProtectionViewModel::stopTrustingDownloadHost(QString host)
{
    m_core->trustStore().stopTrustingHost(host);
    m_core->setTrustRevision(m_core->state().trustRevision + 1);
    co_await m_core->scan();
}

void ProtectionViewModel::trustHost(const QString& host)
{
    runDetached(trustDownloadHost(host));
}

// Does the same as showAgain: trusted and dismissed rows come from one list of trusted items,
// split only by their ids.
void ProtectionViewModel::stopTrusting(const QString& itemID)
{
    runDetached(m_core->showAgain(itemID));
}

void ProtectionViewModel::stopTrustingHost(const QString& host)
{
    runDetached(stopTrustingDownloadHost(host));
}

void ProtectionViewModel::showAgain(const QString& itemID)
{
    runDetached(m_core->showAgain(itemID));
}

void ProtectionViewModel::answerDiskImage(bool trash)
{
    m_core->answerDiskImage(trash);
}

void ProtectionViewModel::turnOnInstantHistory()
{
    m_core->turnOnInstantHistory();
}

void ProtectionViewModel::dismissInstantHistory()
{
    // The first call stores the answer, the second notes it in the core's state; inputs() accepts
    // either one.
    m_core->setInstantHistoryDismissed(true);
    m_core->setInstantHistoryDismissedHere(true);
}

void ProtectionViewModel::reveal(const QString& path)
{
    if (path.isEmpty())
        return;
    if (m_deps.reveal)
        m_deps.reveal(path);
    else
        FileReveal::reveal(path);
}

void ProtectionViewModel::openFullDiskAccessSettings()
{
    if (m_deps.openUrl)
        m_deps.openUrl(fullDiskAccessURL());
    else
        Workspace::open(fullDiskAccessURL());
}

void ProtectionViewModel::openPasswords()
{
    if (m_deps.openUrl)
        m_deps.openUrl(passwordsURL());
    else
        Workspace::open(passwordsURL());
}

void ProtectionViewModel::focus(const QString& findingID)
{
    // An empty id clears the focus. The refresh that follows is immediate, so the presentation has
    // the new focus when this returns.
    m_core->setFocusedFindingID(findingID.isEmpty() ? std::nullopt : std::optional<QString>(findingID));
    refresh();
}

void ProtectionViewModel::markSeen()
{
    seenStep();
}

void ProtectionViewModel::roomShown()
{
    // Set first, because updateMinute and refresh both read it: the tick would not start, and the
    // rebuilt presentation would stay marked stale.
    m_shown = true;
    seenStep();
    updateMinute();
    if (m_stale)
        refresh();
}

void ProtectionViewModel::roomHidden()
{
    m_shown = false;
    // With the tick stopped the relative times age, so the next roomShown rebuilds even if nothing
    // else changed.
    m_stale = true;
    updateMinute();
    // The note about the last attempt, whether it worked or failed, belongs to one visit and is
    // gone at the next.
    m_core->setInstantHistoryNotice(std::nullopt);
}

ProtectionFindingLookup* ProtectionViewModel::findingLookup() const
{
    // The view model keeps ownership; the pointer is valid only as long as it lives.
    return m_lookup.get();
}
