/*
 * Lists startup items, switches them on or off through launchctl, and moves the property list of a
 * broken one to the Trash. What callers see lives in m_state, and its changes are followed by
 * changed(), which calls onChange. scan() asks launchctl which labels are switched off, reads the
 * folders on the shared pool, then replaces the items together with m_plists. trashBrokenPlist()
 * needs the status that scan kept there, so it works only for an item a scan has read. scan(),
 * setEnabled() and trashBrokenPlist() can outlive the core while they wait, so each holds a
 * QPointer and checks it before touching members again.
 */
#include "maintenance/StartupCore.h"

#include "platform/AdministratorHelper.h"
#include "platform/ItemStatus.h"
#include "platform/PathStatus.h"
#include "platform/SafeRemoval.h"
#include "platform/UserIdentity.h"
#include "platform/WorkPool.h"
#include "shared/Analytics.h"
#include "shared/FunnelEvent.h"
#include "shared/PrivilegedBatch.h"
#include "shared/PrivilegedHelperManager.h"
#include "shared/StartupCommands.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Carries both results of one pool job back together, so that the items and the statuses kept for
// them come from the same reading.
struct Scanned {
    QList<StartupItem> items;
    QHash<QString, ItemStatus> plists;  // by plistPath, as read
};

// Runs on a pool thread and touches nothing of the core: QtConcurrent::run keeps its own copies of
// the scanner and the map for as long as the job lasts.
Scanned scanFolders(const StartupScanner& scanner, const StartupScanner::DisabledMap& disabled)
{
    Scanned scanned;
    scanned.items = scanner.scan(disabled, &scanned.plists);
    return scanned;
}

// A free function for the pool, so the job holds only the remover pointer and a copy of the target
// and does not depend on the core being alive.
Fallible<QString> moveToTrash(SafeRemoving* remover, const RemovalTarget& target)
{
    return remover->moveToTrash(target);
}

} // namespace

QVariantList StartupState::itemValues() const
{
    QVariantList values;
    values.reserve(items.size());
    for (const StartupItem& item : items)
        values.append(QVariant::fromValue(item));
    return values;
}

// The ids come out of a hash set in no fixed order; sorting gives the same list for the same ids
// each time.
QStringList StartupState::busyItemList() const
{
    QStringList list(busyItemIDs.begin(), busyItemIDs.end());
    list.sort();
    return list;
}

QVariantMap StartupState::errorMap() const
{
    QVariantMap map;
    for (auto it = errors.cbegin(); it != errors.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

StartupCore::StartupCore(QObject* parent) : StartupCore(Deps{}, parent) {}

// Fills each dependency that was left empty with the real one. The runner comes first because the
// default printDisabled captures it.
StartupCore::StartupCore(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    if (!m_deps.runner)
        m_deps.runner = &PrivilegedHelperManager::shared();
    m_uid = m_deps.uid.value_or(UserIdentity::realUserID());
    if (!m_deps.printDisabled) {
        PrivilegedRunning* runner = m_deps.runner;
        // Captures the runner, not the core, so a reading under way does not need the core. A
        // command that could not be run passes its error on, which readDisabled() turns into an
        // incomplete reading.
        m_deps.printDisabled = [runner](QString domain) -> QCoro::Task<Fallible<QString>> {
            const QStringList arguments{QStringLiteral("print-disabled"), domain};
            const Fallible<CommandResult> result = co_await runner->runCommand(StartupCommands::launchctl, arguments);
            if (!result)
                co_return result.error();
            co_return result.value().output;
        };
    }
    if (!m_deps.analytics)
        m_deps.analytics = &Analytics::shared();
    if (!m_deps.remover)
        m_deps.remover = &SystemSafeRemover::shared();
    if (!m_deps.toolExists)
        m_deps.toolExists = PathStatus::isExecutableFile;
    if (!m_deps.notice)
        m_deps.notice = &RemovalNotice::shared();
    if (m_deps.administratorHelper.isEmpty())
        m_deps.administratorHelper = AdministratorHelper::path();
    connect(m_deps.notice, &RemovalNotice::itemsRemoved, this, &StartupCore::forgetRemoved);
    // The first folder of the user's own group is the only one trashBrokenPlist() may move from.
    // With no such folder the path stays unset and canTrashPlist() refuses every item.
    for (const StartupScanner::Folder& folder : std::as_const(m_deps.scanner.folders)) {
        if (folder.group == StartupGroup::yourAccount) {
            m_yourAccountFolderPath = QDir::cleanPath(folder.path);
            break;
        }
    }
}

QString StartupCore::couldNotEnableText()
{
    return tr("Could not enable (launchctl refused)");
}

QString StartupCore::couldNotDisableText()
{
    return tr("Could not disable (launchctl refused)");
}

QString StartupCore::couldNotTrashText()
{
    return tr("Could not move to Trash");
}

QString StartupCore::stateUnknownText()
{
    return tr("Couldn't check the result: launchctl didn't say whether this item is switched off.");
}

QString StartupCore::unreadableAsAdministratorText()
{
    return tr("Brimvel could not read this item's property list as administrator to check what it runs, so it "
              "changed nothing.");
}

QString StartupCore::notCheckedWholeText(const QString& what)
{
    return tr("Brimvel could not check everything this item runs (%1), so it did not turn it on.").arg(what);
}

QString StartupCore::unusableLabelText()
{
    return tr("This item's label can't be passed to launchctl, so nothing was changed.");
}

QString StartupCore::launchControlNoteText()
{
    return tr("launchctl isn't available on this computer, so Brimvel can't tell which items are switched off "
              "or switch them on and off.");
}

void StartupCore::changed()
{
    if (onChange)
        onChange();
}

// Passing nullopt clears the item's error. Listeners are told either way, even when there was none
// to clear.
void StartupCore::setError(const QString& id, const std::optional<QString>& text)
{
    if (text)
        m_state.errors.insert(id, *text);
    else
        m_state.errors.remove(id);
    changed();
}

void StartupCore::setBusy(const QString& id, bool busy)
{
    if (busy)
        m_state.busyItemIDs.insert(id);
    else
        m_state.busyItemIDs.remove(id);
    changed();
}

// An item appears in one section only: a broken one goes under "Broken" whatever its group, and
// the group sections skip it. Empty sections are left out. With one broken and one working item,
// both of the user's account, the result is "Broken" and "Your account" with one item each.
QList<StartupCore::Section> StartupCore::sections() const
{
    QList<Section> result;
    Section broken{tr("Broken"), {}};
    for (const StartupItem& item : m_state.items) {
        if (item.isBroken)
            broken.items.append(item);
    }
    if (!broken.items.isEmpty())
        result.append(broken);
    const QList<std::pair<StartupGroup, QString>> groups{
        {StartupGroup::yourAccount, tr("Your account")},
        {StartupGroup::allUsers, tr("All users")},
        {StartupGroup::system, tr("System")},
    };
    for (const auto& [group, title] : groups) {
        Section section{title, {}};
        for (const StartupItem& item : m_state.items) {
            if (!item.isBroken && item.group == group)
                section.items.append(item);
        }
        if (!section.items.isEmpty())
            result.append(section);
    }
    return result;
}

// Counts broken items that are still switched on; one already disabled is left out.
int StartupCore::brokenActionableCount() const
{
    return int(std::count_if(m_state.items.begin(), m_state.items.end(),
                             [](const StartupItem& item) { return item.isBroken && !item.isDisabled; }));
}

int StartupCore::brokenOfInstalledAppsCount() const
{
    return int(std::count_if(m_state.items.begin(), m_state.items.end(), [](const StartupItem& item) {
        return item.isBroken && !item.isDisabled && item.appRemains;
    }));
}

// Takes two readings for three groups: the user's domain answers for both the user's own items and
// those for all users, the system domain for the rest.
QCoro::Task<StartupCore::DisabledReading> StartupCore::readDisabled()
{
    // Everything of the core that is needed is taken before the first wait.
    const auto printDisabled = m_deps.printDisabled;
    const QString systemDomain = StartupCommands::domain(StartupGroup::system, m_uid);
    const Fallible<QString> user = co_await printDisabled(StartupCommands::domain(StartupGroup::yourAccount, m_uid));
    const Fallible<QString> system = co_await printDisabled(systemDomain);
    DisabledReading reading;
    // A failed reading leaves an empty map, in which no label counts as switched off. The complete
    // flag is what tells that apart from a true "nothing is disabled", so callers must look at it
    // before relying on the states.
    const StartupScanner::LabelStates userStates =
        user ? StartupScanner::parseDisabled(user.value()) : StartupScanner::LabelStates();
    reading.map[StartupGroup::yourAccount] = userStates;
    reading.map[StartupGroup::allUsers] = userStates;
    reading.map[StartupGroup::system] =
        system ? StartupScanner::parseDisabled(system.value()) : StartupScanner::LabelStates();
    reading.complete = user.ok() && system.ok();
    co_return reading;
}

// Hears removals from any room, this core's own included. During a scan they are also collected,
// since the folders may have been read before the removal and the scan's result would bring the
// item back.
void StartupCore::forgetRemoved(const RemovedItems& removed)
{
    if (m_state.isScanning)
        m_removedDuringScan = m_removedDuringScan.joined(removed);
    if (removed.dropCovered(m_state.items, [](const StartupItem& item) -> const QString& { return item.plistPath; }))
        changed();
}

// A call while a scan runs returns at once, so two scans never compete to replace the list.
QCoro::Task<> StartupCore::scan()
{
    if (m_state.isScanning)
        co_return;
    const QPointer<StartupCore> self(this);
    m_state.isScanning = true;
    // Cleared before the first wait, so that it gathers only what is removed from here on.
    m_removedDuringScan = {};
    changed();

    const DisabledReading disabled = co_await readDisabled();
    if (!self)
        co_return;
    // The folders and property lists are read on the shared pool.
    auto future = QtConcurrent::run(&WorkPool::shared(), &scanFolders, m_deps.scanner, disabled.map);
    Scanned scanned = co_await future;
    if (!self)
        co_return;

    // What a room removed while the folders were read is not listed again.
    m_removedDuringScan.dropCovered(scanned.items, [](const StartupItem& item) -> const QString& { return item.plistPath; });
    // From here to the end nothing waits, so no removal can slip in between this filtering and the
    // new list.
    m_removedDuringScan = {};
    m_state.items = std::move(scanned.items);
    // Replaced along with the items: trashBrokenPlist() compares the file on disk with the status
    // read for the item now listed.
    m_plists = std::move(scanned.plists);
    // Either of the two readings failing is enough to show the note; the items are listed all the
    // same.
    m_state.launchControlNote = disabled.complete ? std::nullopt : std::optional(launchControlNoteText());
    changed();
    m_state.errors.clear();
    changed();
    // Lowered last, so a scan() called from onChange during the updates above returns at once
    // instead of starting anew.
    m_state.isScanning = false;
    changed();
}

// Switches one item on or off, then asks launchctl again and judges by that answer, not by what
// the commands returned. The item is taken by value because the list it came from may be replaced
// during the waits.
QCoro::Task<> StartupCore::setEnabled(bool enabled, StartupItem item)
{
    if (item.isUnreadable)
        co_return;
    const QString id = item.id();
    // One operation at a time for each item: trashBrokenPlist() uses the same set, so a switch and
    // a move cannot overlap on one id.
    if (m_state.busyItemIDs.contains(id))
        co_return;
    const QPointer<StartupCore> self(this);

    m_deps.analytics->send(
        FunnelEvent::actionTapped(BrimvelModule::startup, enabled ? QStringLiteral("enable") : QStringLiteral("disable")));
    setError(id, std::nullopt);
    setBusy(id, true);

    // Nothing that cannot work is tried: no password is asked for a launchctl that
    // is not there, and a label with a NUL would be cut short on its way to launchctl.
    std::optional<QString> refused;
    if (!m_deps.toolExists(StartupCommands::launchctl))
        refused = StartupCommands::launchctlMissingText();
    else if (item.label.contains(QChar(u'\0')))
        refused = unusableLabelText();
    // The busy mark is taken off on this early way out too; left on, it would block every later
    // attempt on the item.
    if (refused) {
        setError(id, refused);
        setBusy(id, false);
        co_return;
    }

    const QList<QStringList> commands =
        enabled ? StartupCommands::enable(item, m_uid) : StartupCommands::disable(item, m_uid);
    bool cancelled = false;
    // What root's line said instead of running launchctl, where it did.
    std::optional<QString> refusedAsRoot;
    PrivilegedRunning* runner = m_deps.runner;
    if (item.group == StartupGroup::system) {
        // launchctl runs as root only on a property list that root alone can change, as
        // root's own check before it finds it; and turns an item on only where all the list
        // runs and reads, as root reads the list then, is root's alone too, and was read
        // whole: launchd runs it as root.
        const QString& helper = m_deps.administratorHelper;
        // helper refers into m_deps, so after the wait below it may be read only once self has
        // been checked.
        const QString line = enabled ? StartupCommands::turningOnLine(helper, commands, 1, item.plistPath)
                                     : StartupCommands::rootLine(commands, 0, item.plistPath);
        const QStringList lines{line};
        const Fallible<QList<CommandResult>> batch = co_await runner->runPrivilegedCommands(lines);
        if (!self)
            co_return;
        // A batch that failed as a whole counts as cancelled, and this outranks the other outcomes
        // below.
        cancelled = !batch.ok();
        const QString output = batch.ok() && !batch.value().isEmpty() ? batch.value().front().output : QString();
        // The first match decides the text. An empty name from root's check stands for the item's
        // own property list; otherwise the name it gave is shown.
        if (const std::optional<QString> notRoots = StartupCommands::notRootsAlone(output))
            refusedAsRoot = PrivilegedBatch::notRootsAloneText(notRoots->isEmpty() ? tr("This item's property list")
                                                                                    : *notRoots);
        else if (const std::optional<QString> what = enabled ? StartupCommands::notCheckedWhole(output) : std::nullopt)
            refusedAsRoot = notCheckedWholeText(*what);
        else if (output.contains(PrivilegedBatch::untrustedHelperMarker()))
            refusedAsRoot = PrivilegedBatch::untrustedHelper(helper).localizedDescription;
        else if (enabled && output.contains(StartupCommands::unreadableMarker()))
            refusedAsRoot = unreadableAsAdministratorText();
    } else {
        // The results are not looked at, and a failing command does not stop the next one; the
        // reading below settles whether the switch worked.
        for (const QStringList& command : commands) {
            co_await runner->runCommand(StartupCommands::launchctl, command);
            if (!self)
                co_return;
        }
    }

    const DisabledReading reread = co_await readDisabled();
    if (!self)
        co_return;
    const auto groupStates = reread.map.find(item.group);
    // A label launchctl does not mention counts as switched on.
    const bool nowDisabled = groupStates != reread.map.end() && groupStates->second.value(item.label, false);
    // An incomplete reading leaves the listed state as it was. The row is looked up by id because
    // a scan may have replaced the list meanwhile, or a removal dropped the item.
    if (reread.complete) {
        for (qsizetype index = 0; index < m_state.items.size(); ++index) {
            if (m_state.items.at(index).id() == id) {
                m_state.items[index].isDisabled = nowDisabled;
                changed();
                break;
            }
        }
    }

    // The most specific reason wins, and the state is compared only when nothing else explains the
    // result. Enabling with nowDisabled true gives true == true, so the item stayed off and the
    // enable text shows; disabling with nowDisabled false gives false == false, the disable text.
    std::optional<QString> outcome;
    if (cancelled)
        outcome = StartupCommands::cancelledText();
    else if (refusedAsRoot)
        outcome = refusedAsRoot;
    else if (!reread.complete)
        outcome = stateUnknownText();
    else if (nowDisabled == enabled)
        outcome = enabled ? couldNotEnableText() : couldNotDisableText();
    if (outcome)
        setError(id, outcome);
    setBusy(id, false);
}

std::optional<QString> StartupCore::withoutAdministratorSteps() const
{
    return m_deps.runner->withoutAdministratorSteps();
}

// Only a broken item lying directly in the user's own folder qualifies. With the folder "/a/b",
// "/a/b/x.plist" has the parent "/a/b" and passes, while "/a/b/c/x.plist" has "/a/b/c" and does
// not.
bool StartupCore::canTrashPlist(const StartupItem& item) const
{
    if (!item.isBroken || item.group != StartupGroup::yourAccount || !m_yourAccountFolderPath)
        return false;
    return QDir::cleanPath(QFileInfo(item.plistPath).path()) == *m_yourAccountFolderPath;
}

// Gives true when the property list is out of its folder at the end, whether moved now or found
// gone already, and false when refused, failed, or when the core went away meanwhile.
QCoro::Task<bool> StartupCore::trashBrokenPlist(StartupItem item)
{
    if (!canTrashPlist(item))
        co_return false;
    const QString id = item.id();
    if (m_state.busyItemIDs.contains(id))
        co_return false;
    const QPointer<StartupCore> self(this);
    setBusy(id, true);

    // The item as the scan read it; the move goes from the user's launch folder down to
    // exactly this entry, never through a link, and only while it is still that file.
    const auto status = m_plists.constFind(item.plistPath);
    // Without a status from the scan there is nothing to hold the file against, so the move is not
    // tried.
    if (status == m_plists.cend()) {
        setError(id, couldNotTrashText());
        setBusy(id, false);
        co_return false;
    }
    // Built before the waits, so a scan finishing meanwhile cannot swap the identity and mode for
    // newer ones.
    const RemovalTarget target =
        RemovalTarget::forPath(*m_yourAccountFolderPath, QDir::cleanPath(item.plistPath), status->identity)
            .withMode(status->mode);

    // Unload it first; whether launchctl is there or agrees does not matter here.
    co_await m_deps.runner->runCommand(StartupCommands::launchctl, StartupCommands::bootout(item, m_uid));
    if (!self)
        co_return false;

    // The move touches the disk: it runs on the shared pool, like the scan.
    RemovalNotice* const notice = m_deps.notice;
    // The notice pointer was copied above because m_deps may no longer exist once this job ends.
    auto move = QtConcurrent::run(&WorkPool::shared(), &moveToTrash, m_deps.remover, target);
    const Fallible<QString> moved = co_await move;
    // A file that had already vanished is treated like a successful move: the item leaves the list
    // and no error is shown.
    const bool gone = !moved && SafeRemoval::isGone(moved.error());
    // Told before self is checked, so the other listeners learn of the removal even if this core
    // is gone. While it lives, forgetRemoved() hears it too and keeps a running scan from listing
    // the item again.
    if (moved || gone)
        notice->tell(RemovedItems({{QDir::cleanPath(item.plistPath), 0}}));
    if (!self)
        co_return false;
    if (!moved && !gone) {
        setError(id, couldNotTrashText());
        setBusy(id, false);
        co_return false;
    }
    // Matches by id and does nothing if the notice has already taken the item off the list.
    m_state.items.removeIf([&id](const StartupItem& listed) { return listed.id() == id; });
    changed();
    setError(id, std::nullopt);
    setBusy(id, false);
    co_return true;
}
