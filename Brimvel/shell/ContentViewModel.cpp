/*
 * Holds the state of one main window: its shell, its selected room, its folder access and the
 * notice about settings. The constructor builds the rooms and connects the signals, but most
 * reactions stay off until appear() has probed access and made the first calls itself. A change of
 * access passes through recomputeFolderAccess() to handleFolderAccess(), which may queue the first
 * scans; a command passes from the bus through handlePendingCommand() to act(), which selects a
 * room. The notice is put together anew on each read from the settings, the changes lost at the
 * last quit and the shell of the run.
 */
#include "shell/ContentViewModel.h"

#include "platform/LostChanges.h"
#include "platform/NotificationCenter.h"
#include "platform/TerminationSignals.h"
#include "shared/ActivityStore.h"
#include "shared/Analytics.h"
#include "shared/AppCommands.h"
#include "shared/AppSettings.h"
#include "shared/FDAChecker.h"
#include "shared/FunnelEvent.h"
#include "shared/ModuleStateManager.h"
#include "shell/FDAOnboardingFlow.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <utility>

namespace {

// Does nothing when the owner is already gone. The scan function is a parameter, so the
// coroutine's frame keeps it and what it captured until the scan ends.
QCoro::Task<> runScan(QPointer<QObject> owner, std::function<QCoro::Task<>()> scan)
{
    if (!owner)
        co_return;
    co_await scan();
}

} // namespace

ContentViewModel::ContentViewModel(QObject* parent) : ContentViewModel(Deps{}, parent) {}

ContentViewModel::ContentViewModel(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    // Filled first, because the default shell reader below captures this pointer.
    if (!m_deps.settings)
        m_deps.settings = &AppSettings::shared();
    if (!m_deps.readPowerUser) {
        // The first window chooses the run's shell; every later one opens in it.
        AppSettings* settings = m_deps.settings;
        m_deps.readPowerUser = [settings] { return settings->chooseShell().classic; };
    }
    if (!m_deps.fdaChecker)
        m_deps.fdaChecker = &FDAChecker::shared();
    if (!m_deps.analytics)
        m_deps.analytics = &Analytics::shared();
    if (!m_deps.commands)
        m_deps.commands = &AppCommands::shared();
    if (!m_deps.activityStore)
        m_deps.activityStore = &ActivityStore::shared();
    if (!m_deps.center)
        m_deps.center = &NotificationCenter::defaultCenter();
    if (!m_deps.busy)
        m_deps.busy = &ModuleStateManager::shared();
    if (!m_deps.lost)
        m_deps.lost = &LostChanges::shared();
    if (!m_deps.rooms)
        m_deps.rooms = RoomFactories::production();
    if (!m_deps.quitAsked)
        m_deps.quitAsked = TerminationSignals::quitAsked;

    // The shell and the first room are fixed when the window is built.
    m_classic = readPowerUser();
    // Depends on the shell, so m_classic has to be set before it.
    m_selected = RoomRouting::initialRoom(m_classic);
    m_flow = std::make_unique<FDAOnboardingFlow>(*m_deps.settings, *m_deps.analytics, m_deps.now);

    // The order matters: clutter is given home, protection is given home and startup, and Smart
    // Care is given all of these, so each room must exist before it is passed on.
    const RoomFactories& rooms = *m_deps.rooms;
    m_optimize = rooms.optimize();
    m_home = rooms.home();
    m_startup = rooms.startup();
    m_clutter = rooms.clutter(*m_home);
    m_protection = rooms.protection(*m_home, *m_startup);
    m_smartCare = rooms.smartCare(
        SmartCareInputs{*m_home, *m_optimize, *m_startup, *m_clutter, *m_protection, *m_deps.activityStore});
    // Stays null in the standard shell, or without a factory; users of m_clean test for that.
    if (m_classic && rooms.clean)
        m_clean = rooms.clean();

    // The starting value that recomputeFolderAccess() compares with to tell a real change.
    m_canTouch = canTouchUserFolders();

    FDAChecker* checker = m_deps.fdaChecker;
    // Folder access is recomputed first, so m_canTouch is current before the change of access is
    // handled. Before the window appears only the recomputing happens.
    connect(checker, &FDAChecker::isGrantedChanged, this, [this] {
        recomputeFolderAccess();
        if (m_appeared)
            handleAccessChange(m_deps.fdaChecker->isGranted());
    });
    // showsFDAOverlay() also depends on the probe count: a first probe that finds no access
    // changes nothing in isGranted, yet it can bring up the overlay.
    connect(checker, &FDAChecker::probeCountChanged, this, &ContentViewModel::folderAccessChanged);
    connect(m_deps.settings, &AppSettings::fdaLimitedModeChanged, this, &ContentViewModel::recomputeFolderAccess);
    connect(m_deps.settings, &AppSettings::settingsNoticeChanged, this, &ContentViewModel::settingsNoticeChanged);
    // Told on whichever thread read a store's mark; heard here.
    connect(m_deps.lost, &LostChanges::changed, this, &ContentViewModel::settingsNoticeChanged);
    // A command that arrives before the window appears stays on the bus, and appear() takes it.
    connect(m_deps.commands, &AppCommands::pendingChanged, this, [this] {
        if (m_appeared)
            handlePendingCommand();
    });
    connect(m_home.get(), &HomeRoomModel::isScanningChanged, this, [this] {
        if (m_appeared)
            handleHomeScanning(m_home->isScanning());
    });
    connect(m_deps.busy, &ModuleStateManager::activeModulesChanged, this, &ContentViewModel::busyRoomsChanged);
    connect(m_deps.center, &NotificationCenter::posted, this, [this](const QString& name, const QVariant& object) {
        if (name == quickCleanNotification)
            return quickClean();
        // The type is compared exactly: value() on a QVariant it cannot convert returns a
        // default-made module, and the window would move to a room nobody asked for.
        if (name != selectModuleNotification || object.metaType() != QMetaType::fromType<BrimvelModule>())
            return;
        select(object.value<BrimvelModule>());
    });
}

ContentViewModel::~ContentViewModel()
{
    m_clean.reset();
    // Smart Care reads the other rooms: it goes first.
    m_smartCare.reset();
    // Protection was given home and startup, and clutter was given home, so both go before the
    // rooms they refer to. Leaving this to the members' own order would tie it to the class
    // declaration.
    m_protection.reset();
    m_clutter.reset();
    m_startup.reset();
    m_home.reset();
    m_optimize.reset();
}

namespace {

// The keys are the same for both shells; only the title and the symbol differ.
QVariantMap row(BrimvelModule module, bool classic)
{
    return {
        {QStringLiteral("room"), BrimvelModules::rawValue(module)},
        {QStringLiteral("title"), classic ? BrimvelModules::label(module) : BrimvelModules::consumerLabel(module)},
        {QStringLiteral("symbol"), classic ? BrimvelModules::icon(module) : BrimvelModules::symbolName(module)},
    };
}

} // namespace

QVariantList ContentViewModel::railRooms()
{
    QVariantList rows;
    for (const BrimvelModule module : BrimvelModules::consumerCases())
        rows.append(row(module, false));
    return rows;
}

QVariantMap ContentViewModel::railActivity()
{
    return row(BrimvelModule::activity, false);
}

QVariantList ContentViewModel::sidebarRooms() const
{
    QVariantList rows;
    for (const BrimvelModule module : BrimvelModules::classicCases())
        rows.append(row(module, true));
    // A selected room that the sidebar has no row for is added as a last row, so the selection has
    // something to mark.
    if (!RoomRouting::sidebarRoom(m_selected))
        rows.append(row(m_selected, true));
    return rows;
}

QString ContentViewModel::sidebarSelection() const
{
    // Without a sidebar row the selected room's own name is used, which matches the extra row
    // sidebarRooms() adds.
    return BrimvelModules::rawValue(RoomRouting::sidebarRoom(m_selected).value_or(m_selected));
}

QStringList ContentViewModel::busyRooms() const
{
    QStringList rooms;
    // Walks the full list of modules instead of the active ones, so the order of the result does
    // not depend on how the active ones are kept.
    for (const BrimvelModule module : BrimvelModules::allCases()) {
        if (m_deps.busy->activeModules().contains(module))
            rooms.append(BrimvelModules::rawValue(module));
    }
    return rooms;
}

QString ContentViewModel::settingsNotice() const
{
    const QString file = settingsFileNotice();
    const QString lost = lostSentence();
    // The sentence about the file comes first, then the lost changes, with a space only when both
    // are there. Two empty parts give an empty notice.
    return file.isEmpty() ? lost : lost.isEmpty() ? file : file + u' ' + lost;
}

// Words one recorded change for the notice. A text stored with the change wins; otherwise the key
// decides. A key with no wording gives an empty string, which lostSentence() leaves out.
QString ContentViewModel::changeText(const QJsonObject& change)
{
    if (const QString text = change.value(QLatin1String("text")).toString(); !text.isEmpty())
        return text;
    const QString key = change.value(QLatin1String("key")).toString();
    const QJsonValue value = change.value(QLatin1String("value"));
    // Adding /a and removing /b gives "protecting /a; no longer protecting /b". Additions come
    // first, whatever order they were made in.
    if (key == SettingsKey::whitelist) {
        QStringList parts;
        for (const QJsonValue& path : change.value(QLatin1String("added")).toArray())
            parts.append(tr("protecting %1").arg(path.toString()));
        for (const QJsonValue& path : change.value(QLatin1String("removed")).toArray())
            parts.append(tr("no longer protecting %1").arg(path.toString()));
        return parts.join(QStringLiteral("; "));
    }
    // The title is passed untranslated and translated inside. A powerUser change to true reads
    // “Classic shell” turned on; a value that is not a Boolean reads as off, the default of
    // toBool().
    const auto turned = [&value](const char* title) {
        return tr("“%1” turned %2").arg(tr(title), value.toBool() ? tr("on") : tr("off"));
    };
    if (key == SettingsKey::emptyTrashAfterClean)
        return turned("Empty Trash after cleaning");
    if (key == SettingsKey::careRemindersEnabled)
        return turned("Remind me to clean up");
    if (key == SettingsKey::watchForThreats)
        return turned("Watch for threats in the background");
    if (key == SettingsKey::shareAnalytics)
        return turned("Share usage statistics");
    if (key == SettingsKey::powerUser)
        return turned("Classic shell");
    // A stored 7 gives "reminders every 7 days". toInteger() answers 0 for a value that is not a
    // whole number.
    if (key == SettingsKey::careReminderDays)
        return tr("reminders every %1 days").arg(value.toInteger());
    if (key == SettingsKey::logRetentionDays)
        return tr("logs kept for %1 days").arg(value.toInteger());
    if (key == SettingsKey::appearance)
        return tr("the appearance set to “%1”").arg(value.toString());
    // Says only that the folders changed; the paths themselves are not listed.
    if (key == SettingsKey::scanPaths)
        return tr("the folders to scan");
    return {};
}

QString ContentViewModel::lostSentence() const
{
    QStringList changes;
    // The stores whose marks said less than their quit lost: named after what they name.
    QStringList untold;
    for (const LostAtQuit& lost : m_deps.lost->all()) {
        for (const QJsonValue& change : lost.changes) {
            // The same change may be recorded by more than one store, or twice by one; it is said
            // once.
            if (const QString text = changeText(change.toObject()); !text.isEmpty() && !changes.contains(text))
                changes.append(text);
        }
        // The sentence is made for each store but added only when that store lost something it
        // could not name.
        if (const QString store = tr("changes to %1 that it couldn't name").arg(lost.what);
            lost.untold && !untold.contains(store))
            untold.append(store);
    }
    if (changes.isEmpty() && untold.isEmpty())
        return {};
    // This wording tells the user to make the listed changes again, so it is used only when the
    // list names everything that was lost.
    if (untold.isEmpty())
        return tr("When Brimvel last quit, it couldn't save these changes, and they were lost: %1. Make them again if "
                  "you still want them.")
            .arg(changes.join(QStringLiteral("; ")));
    // Named changes come first, then the stores with unnamed ones. One named change and one such
    // store give a list of two, joined by a semicolon.
    return tr("When Brimvel last quit, some changes could not be saved, and they were lost: %1. Check them, and make "
              "again what you still want.")
        .arg((changes + untold).join(QStringLiteral("; ")));
}

// Works through the cases in order: settings not read, no record of a file set aside, then a
// record. With a record, one opening sentence tells what became of the file, and further sentences
// follow for what was kept or not read. A refused change is added at the end and the shell's
// sentence put in front.
QString ContentViewModel::settingsFileNotice() const
{
    const std::optional<UserDefaults::SetAside> record = m_deps.settings->settingsSetAside();
    const std::optional<QString> unsaved = m_deps.settings->settingsUnsaved();
    const std::optional<QString> refused = m_deps.settings->settingsRefused();
    // A change refused for good is said apart from changes that wait to be saved.
    const QString refusal =
        refused ? tr("Brimvel didn't keep one change to your settings: %1. Your other settings are kept as usual.")
                      .arg(*refused)
                : QString();
    // Adds the refusal after the text, or gives it alone when there is no text, so no stray space
    // appears.
    const auto withRefusal = [&refusal](const QString& text) {
        return refusal.isEmpty() ? text : text.isEmpty() ? refusal : text + u' ' + refusal;
    };
    // Used only in the two sentences for settings that are not read; it falls back to a general
    // reason when none was recorded.
    const QString reason = unsaved.value_or(tr("the file could not be read"));
    if (!m_deps.settings->settingsRead() && !m_classic)
        return withRefusal(tr("Brimvel couldn't read its settings file (%1), so it opened in its standard shell and "
                              "shows the settings' defaults for now; it writes nothing in their place and cleans "
                              "nothing, and reads the file again in a moment.")
                               .arg(reason));
    // Reached in a classic run only, since the case above took the standard shell: the words about
    // opening in the standard shell would be untrue here.
    if (!m_deps.settings->settingsRead())
        return withRefusal(tr("Brimvel couldn't read its settings file (%1), so it shows their defaults for now, "
                              "writes nothing in their place and cleans nothing; it reads the file again in a "
                              "moment.")
                               .arg(reason));
    // What the settings say now, after the shell the run opened in (said with the record
    // while it names a shell choice kept from the file).
    const auto withShell = [this, &record](const QString& text) {
        // keptShell is tested for presence, not for its value: a kept choice of the standard shell
        // (false) silences the shell's sentence just as a classic one does, because
        // keptShellSentence() speaks of it.
        const QString shell = record && record->keptShell ? QString() : shellSentence();
        return shell.isEmpty() ? text : text.isEmpty() ? shell : shell + u' ' + text;
    };
    if (!record) {
        // With nothing refused and no shell sentence this is empty, so the settings file adds
        // nothing to the notice.
        if (!unsaved)
            return withShell(refusal);
        // A dismissal is a change like any other: said while it is not on disk.
        if (m_deps.settings->settingsDismissalPending() && !m_deps.settings->settingsValuesPending())
            return withShell(withRefusal(tr("Brimvel couldn't save that you dismissed the notice about its settings "
                                            "file (%1). The notice stays dismissed, and Brimvel saves that as soon as "
                                            "it can.")
                                             .arg(*unsaved)));
        // Also used when a dismissal and changed values wait together: the changed values matter
        // more to the user.
        return withShell(withRefusal(tr("Brimvel couldn't save your settings (%1). Your changes stay in effect, and "
                                        "Brimvel saves them as soon as it can.")
                                         .arg(*unsaved)));
    }
    // The first branch that fits gives the opening sentence. An empty keptAs means the file has
    // not been set aside, so the two branches that test for it must come before those that print
    // it.
    QString text;
    // Said apart only where the sentence about the file does not say it already.
    bool unsavedSaid = false;
    if (record->wasMissing) {
        text = record->fromLastGoodCopy
                   ? tr("Brimvel's settings file %1 was missing, so the settings were read from their last good copy.")
                         .arg(record->file)
                   : tr("Brimvel's settings file %1 was missing, so the settings start from their defaults.")
                         .arg(record->file);
    } else if (record->keptAs.isEmpty() && !unsaved && m_deps.settings->settingsPending()) {
        // Read on the window's thread, where nothing is written: a save sets it aside.
        text = record->fromLastGoodCopy
                   ? tr("Brimvel couldn't read its settings file %1; it is setting the file aside, and the settings "
                        "were read from their last good copy.")
                         .arg(record->file)
                   : tr("Brimvel couldn't read its settings file %1; it is setting the file aside, and the settings "
                        "start from their defaults.")
                         .arg(record->file);
    } else if (record->keptAs.isEmpty()) {
        // This sentence already carries the reason for the failure, so the general one about
        // unsaved settings further down is left out.
        unsavedSaid = true;
        text = unsaved ? tr("Brimvel couldn't read its settings file %1 or replace it (%2), so changes to your settings "
                            "aren't saved.")
                             .arg(record->file, *unsaved)
                       : tr("Brimvel couldn't read its settings file %1 or set it aside, so changes to your settings "
                            "aren't saved.")
                             .arg(record->file);
    } else if (record->fromLastGoodCopy) {
        text = tr("Brimvel couldn't read its settings, so the file was set aside at %1 and the settings were read from "
                  "their last good copy.")
                   .arg(record->keptAs);
    } else {
        text = tr("Brimvel couldn't read its settings, so the file was set aside at %1 and the settings start from "
                  "their defaults.")
                   .arg(record->keptAs);
    }
    if (!record->brokenCopy.isEmpty())
        text += u' ' + tr("Its last good copy %1 could not be read either; it is kept as it is until you dismiss this "
                          "notice.")
                           .arg(record->brokenCopy);
    // Kept paths are listed in one sentence: /a and /b read "/a, /b".
    if (!record->kept.isEmpty())
        text += u' ' + tr("Its protected items %1 were kept; the rest of it could not be read.")
                           .arg(record->kept.join(QStringLiteral(", ")));
    // Protected paths the file names where they could not be read: never gone without a word.
    if (record->protectedUnread)
        text += u' '
                + (record->kept.isEmpty() ? tr("Its protected items could not be read.")
                                          : tr("Other protected items it names could not be read."));
    // What a user commented out is taken out: said, since it protects nothing now, and so
    // are the last good copy's protected items where they still hold.
    if (record->protectedCommented)
        text += u' '
                + (record->copyProtects
                       ? tr("Its protected items are commented out, so none were kept from it; the last good copy's "
                            "protected items still hold.")
                       : tr("Its protected items are commented out, so none were kept from it."));
    // The shift turns bytes into whole megabytes of 1048576 bytes: a limit of 8388608 bytes would
    // read as 8. Any fraction is dropped.
    if (record->readInPart)
        text += u' ' + tr("Only its first %1 MB were read: protected items or a choice of shell it names past them "
                          "could not be read.")
                           .arg(UserDefaults::maxRescueBytes >> 20);
    // Added without a space, because the sentence brings its own leading space or is empty.
    text += keptShellSentence(*record);
    if (unsaved && !unsavedSaid)
        text += u' ' + tr("Brimvel couldn't save your settings (%1); your changes stay in effect, and Brimvel saves them "
                          "as soon as it can.")
                           .arg(*unsaved);
    // Chooses the closing words. While something waits to be saved, settingsNoticeDismissible()
    // answers false, so the text must name saving as a step before dismissing.
    const bool pending = m_deps.settings->settingsPending();
    return withShell(withRefusal(text + u' '
                                 + (pending ? tr("Check your protected items in Settings; Brimvel cleans nothing until "
                                                 "your settings are saved and you dismiss this notice.")
                                            : tr("Check your protected items in Settings; Brimvel cleans nothing until "
                                                 "you dismiss this notice."))));
}

// Gives at most one sentence, led by a space for the caller to append. A commented-out choice is
// tested first, then a kept one, then an unread one; with none of them it is empty.
QString ContentViewModel::keptShellSentence(const UserDefaults::SetAside& record) const
{
    // Taken out by a comment: the standard shell, from the next start where the run is in
    // the classic one.
    if (record.shellCommented)
        return u' '
               + (m_classic ? tr("Its choice of shell (\"brimvel.powerUser\") is commented out, so it was taken out; "
                                 "Brimvel opens in the standard shell from its next start.")
                            : tr("Its choice of shell (\"brimvel.powerUser\") is commented out, so it was taken out; "
                                 "your settings keep the standard shell."));
    if (record.keptShell) {
        // A kept true in a standard run names the classic shell and adds that it opens from the
        // next start. A kept true in a classic run says only that it was kept.
        const QString kept = *record.keptShell ? tr("Its choice of the classic shell (\"brimvel.powerUser\") could still "
                                                    "be read and was kept")
                                               : tr("Its choice of the standard shell (\"brimvel.powerUser\") could still "
                                                    "be read and was kept");
        // It counts from the next start, where it differs from the shell of the run.
        return u' ' + (*record.keptShell != m_classic ? tr("%1; Brimvel opens in it from its next start.").arg(kept)
                                                      : kept + u'.');
    }
    // Here the settings' present choice decides the wording, not the shell of this run.
    if (record.shellUnread)
        return u' '
               + (m_deps.settings->powerUser()
                      ? tr("Its choice of shell (\"brimvel.powerUser\") could not be read, so your settings keep the "
                           "classic shell.")
                      : tr("Its choice of shell (\"brimvel.powerUser\") could not be read, so your settings keep the "
                           "standard shell; to choose the classic one, quit Brimvel and set it in the file again."));
    return {};
}

// Explains why the run's shell differs from the settings' choice.
QString ContentViewModel::shellSentence() const
{
    // Said only where the settings, read late, choose another shell than the one the run
    // opened in: until the next start, which opens in theirs.
    const std::optional<AppSettings::RunShell> run = m_deps.settings->runShell();
    // Each condition is needed. A run that started unread in the standard shell and later reads
    // powerUser as true gets the sentence; one that reads false gets none, since run and settings
    // then agree.
    if (!run || run->settingsRead || !m_deps.settings->settingsRead() || m_classic
        || !m_deps.settings->powerUser())
        return {};
    return tr("Brimvel opened in its standard shell because it couldn't read its settings file when it started. Your "
              "settings choose the classic shell, which Brimvel opens in from its next start.");
}

bool ContentViewModel::settingsNoticeAboutSettingsFile() const
{
    // The shell's sentence alone has nothing to do with the protected items; a protected
    // item the last quit lost has, and so may changes to the settings it could not name.
    const QString settingsFile = m_deps.settings->settingsFile();
    // Two losses count: an unnamed one from the settings file itself, which may have held
    // protected items, and a named change of protected items in whichever store recorded it.
    const bool lostProtection = std::ranges::any_of(m_deps.lost->all(), [&settingsFile](const LostAtQuit& lost) {
        return (lost.untold && lost.file == settingsFile)
               || std::ranges::any_of(lost.changes, [](const QJsonValue& change) {
                      return change.toObject().value(QLatin1String("key")).toString() == SettingsKey::whitelist;
                  });
    });
    return !m_deps.settings->settingsRead() || m_deps.settings->settingsSetAside() || m_deps.settings->settingsRefused()
           || m_deps.settings->settingsUnsaved() || lostProtection;
}

bool ContentViewModel::settingsNoticeDismissible() const
{
    // Never while a change (a dismissal too) is not on disk: a dismissal then could not be
    // saved either, and the notice must go on saying so.
    if (m_deps.settings->settingsPending() || !m_deps.settings->settingsRead())
        return false;
    // Asks for something a dismissal can clear. The shell's sentence alone does not count, so a
    // notice with nothing else cannot be dismissed.
    return m_deps.settings->settingsSetAside() || m_deps.settings->settingsRefused()
           || m_deps.settings->settingsUnsaved() || !lostSentence().isEmpty();
}

bool ContentViewModel::settingsDismissalPending() const
{
    return m_deps.settings->settingsDismissalPending();
}

// The test comes before the settings are told, because their own dismissal can stay pending, and
// settingsNoticeDismissible() would then answer false and keep the lost changes.
void ContentViewModel::dismissSettingsNotice()
{
    // What the last quit lost goes with the rest of the notice, never while a change waits.
    if (settingsNoticeDismissible())
        m_deps.lost->dismiss();
    // Called even when the test above fails; the settings handle their own dismissal.
    m_deps.settings->dismissSettingsNotice();
}

int ContentViewModel::roomFamily(const QString& rawValue)
{
    const std::optional<BrimvelModule> module = BrimvelModules::fromRawValue(rawValue);
    // An unknown name falls back to Smart Care's family, so a caller always gets a usable number.
    return int(module ? RoomRouting::roomFamily(*module) : LuminousFamily::smartCare);
}

// Follows the shell of the run; an unknown name gives an empty title.
QString ContentViewModel::roomTitle(const QString& rawValue) const
{
    const std::optional<BrimvelModule> module = BrimvelModules::fromRawValue(rawValue);
    if (!module)
        return {};
    return m_classic ? BrimvelModules::label(*module) : BrimvelModules::consumerLabel(*module);
}

QObject* ContentViewModel::fdaCheckerObject() const
{
    return m_deps.fdaChecker;
}

QObject* ContentViewModel::fdaFlowObject() const
{
    // The view model keeps ownership, so the pointer holds only as long as this object lives.
    return m_flow.get();
}

QObject* ContentViewModel::activityStoreObject() const
{
    return m_deps.activityStore;
}

// Limited mode counts as access here: the user chose to go on without the full grant.
bool ContentViewModel::canTouchUserFolders() const
{
    return m_deps.fdaChecker->isGranted() || m_deps.settings->fdaLimitedMode();
}

// Before the first probe, "not granted" is no answer yet, so the overlay waits for it. One probe
// without access and without limited mode shows it.
bool ContentViewModel::showsFDAOverlay() const
{
    return m_deps.fdaChecker->probeCount() > 0 && !m_deps.fdaChecker->isGranted()
           && !m_deps.settings->fdaLimitedMode();
}

// The signal goes out on each call, the handler only runs on a real change. Leaving limited mode
// with access granted keeps the answer true, so the first scans are not queued again.
void ContentViewModel::recomputeFolderAccess()
{
    const bool canTouch = canTouchUserFolders();
    emit folderAccessChanged();
    if (canTouch == m_canTouch)
        return;
    // Kept up to date before the window appears too, though nothing is started then.
    m_canTouch = canTouch;
    if (m_appeared)
        handleFolderAccess(canTouch);
}

void ContentViewModel::select(BrimvelModule module)
{
    if (module == m_selected)
        return;
    // Taken before the selection changes, so a move between rooms with the same row sends no
    // detailRowChanged.
    const QString oldRow = detailRow();
    m_selected = module;
    emit selectedModuleChanged();
    if (detailRow() != oldRow)
        emit detailRowChanged();
    // Comes after the signals, so listeners have seen the new room before its side effects begin.
    // Selecting the current room again returns above and reports nothing.
    selectionChanged();
}

void ContentViewModel::selectRoom(const QString& rawValue)
{
    if (const std::optional<BrimvelModule> module = BrimvelModules::fromRawValue(rawValue))
        select(*module);
}

void ContentViewModel::selectionChanged()
{
    // Leaving Smart Care drops a run that waits for the home scan; otherwise the scan's end would
    // start it while the user is in another room.
    if (m_selected != BrimvelModule::smartCare)
        setRunWhenScanned(false);
    m_deps.analytics->send(FunnelEvent::roomOpened(m_selected));
}

// Takes effect once. When a quit was asked for already it does nothing, and m_appeared stays
// false, so the connected reactions stay off as well.
void ContentViewModel::appear()
{
    if (m_appeared || m_deps.quitAsked())
        return;
    // The probe's change is no change to react to: the handlers below make their first
    // call with what it found.
    const bool granted = m_deps.fdaChecker->check();
    m_appeared = true;
    // Home learns the result before any scan is queued.
    m_home->applyFDAStatus(granted);
    m_canTouch = canTouchUserFolders();
    handleFolderAccess(m_canTouch);
    // The first home scan is only queued at this point. A waiting runSmartCare command on a
    // standard window not yet scanned therefore sets m_runWhenScanned, and the end of a home scan
    // starts the run.
    handlePendingCommand();
    m_deps.analytics->send(FunnelEvent::roomOpened(m_selected));
}

// Called by appear() with the first answer, and later on each change of it. Losing access stops
// nothing here; it just starts nothing.
void ContentViewModel::handleFolderAccess(bool canTouch)
{
    if (!canTouch || m_deps.isUnderTest)
        return;
    // Comes before the shell is asked, so work waiting in the checker, such as AppDelegate's
    // folder work, is let go in the classic shell as well.
    m_deps.fdaChecker->allowFolders();
    // The classic shell queues no first scans.
    if (readPowerUser())
        return;
    queueFirstScans();
}

void ContentViewModel::queueFirstScans()
{
    // The three first scans begin after the caller has returned, in this order, unless the
    // application was asked to quit meanwhile (a log-out while the window drew its first
    // picture, which holds the event loop until it is drawn).
    QPointer<QObject> self(this);
    // The quit is asked about when a scan's turn comes, not when it is queued: a quit asked after
    // the first scan has begun still keeps back the other two.
    const auto firstScan = [self, quitAsked = m_deps.quitAsked](std::function<QCoro::Task<>()> scan) {
        if (!quitAsked())
            runScan(self, std::move(scan));
    };
    // Plain pointers are enough: the calls are queued with this object as context and dropped when
    // it is destroyed, and it owns the rooms.
    HomeRoomModel* home = m_home.get();
    StartupRoomModel* startup = m_startup.get();
    ProtectionRoomModel* protection = m_protection.get();
    // The order is that of starting. No call waits for the scan before it to finish, so the scans
    // may overlap.
    QMetaObject::invokeMethod(this, [firstScan, home] { firstScan([home] { return home->scan(); }); },
                              Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, [firstScan, startup] { firstScan([startup] { return startup->scan(); }); },
                              Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        this, [firstScan, protection] { firstScan([protection] { return protection->scan(); }); },
        Qt::QueuedConnection);
}

// A grant outside limited mode turns m_canTouch from false to true, and handleFolderAccess() has
// already queued the first scans. A grant in limited mode leaves it true and queues nothing there,
// so the home scan is started from here instead.
void ContentViewModel::handleAccessChange(bool granted)
{
    if (granted)
        m_deps.fdaChecker->stopPolling();
    // Read before the flow is told of the grant, so a change of the mode by the flow cannot alter
    // the answer.
    const bool wasLimited = m_deps.settings->fdaLimitedMode();
    if (granted)
        m_flow->granted();
    if (readPowerUser())
        return;
    HomeRoomModel* home = m_home.get();
    // Access was withdrawn: home's results are marked incomplete, in a queued call like the scans.
    if (!granted) {
        QMetaObject::invokeMethod(this, [home] { home->markFDAIncomplete(); }, Qt::QueuedConnection);
    } else if (wasLimited) {
        QPointer<QObject> self(this);
        QMetaObject::invokeMethod(this, [self, home] { runScan(self, [home] { return home->scan(); }); },
                                  Qt::QueuedConnection);
    }
}

void ContentViewModel::skipToLimitedMode()
{
    m_deps.analytics->send(FunnelEvent::fdaSkipped());
    // The change of this setting reaches recomputeFolderAccess(), which now finds the folders
    // usable and may start the first scans.
    m_deps.settings->setFdaLimitedMode(true);
    // Polling goes on in limited mode so that a later grant is noticed; handleAccessChange() stops
    // it then.
    m_deps.fdaChecker->startPolling();
}

void ContentViewModel::onboardingShown()
{
    m_flow->overlayShown();
}

// Once access was probed and is still missing, clearing the mode makes showsFDAOverlay() true,
// which brings the overlay back.
void ContentViewModel::showFullDiskAccess()
{
    m_deps.settings->setFdaLimitedMode(false);
}

void ContentViewModel::protectionRoomShown()
{
    if (m_deps.isUnderTest)
        return;
    // A finished or running check is enough, so opening the room again starts no other.
    if (m_protection->hasCompletedCheck() || m_protection->isScanning())
        return;
    ProtectionRoomModel* protection = m_protection.get();
    QPointer<QObject> self(this);
    // Started directly, not queued as the first scans are.
    runScan(self, [protection] { return protection->scan(); });
}

// The standard shell has no clean room model, so there the room is selected and nothing is
// scanned.
void ContentViewModel::quickClean()
{
    select(BrimvelModule::clean);
    if (m_clean)
        m_clean->scanUnlessScanned();
}

void ContentViewModel::handlePendingCommand()
{
    // appear() calls this without knowing whether a command waits; an empty bus ends here before
    // the window is raised.
    if (!m_deps.commands->pending())
        return;
    const std::optional<AppCommand> command = m_deps.commands->take();
    if (!command)
        return;
    // Raised before the command is carried out, which is why showWindow has nothing left to do in
    // act().
    emit raiseRequested();
    act(*command);
}

void ContentViewModel::act(const AppCommand& command)
{
    switch (command.kind) {
    case AppCommand::Kind::showWindow:
        return;
    case AppCommand::Kind::open:
        // A request for home opens the clean room in the classic shell. A freeUp notification,
        // which AppDelegate turns into such a request, ends there.
        select(command.module == BrimvelModule::home && readPowerUser() ? BrimvelModule::clean : command.module);
        return;
    case AppCommand::Kind::openProtection:
        select(BrimvelModule::protection);
        // The room is selected first, then told which finding to show.
        m_protection->focus(command.findingID);
        return;
    case AppCommand::Kind::openSmartCare:
        select(BrimvelModule::smartCare);
        return;
    case AppCommand::Kind::runSmartCare:
        select(BrimvelModule::smartCare);
        // The classic shell opens the room but starts no run.
        if (readPowerUser())
            return;
        // A run needs a finished home scan. With none yet, or one under way, the wish is
        // remembered and handleHomeScanning() acts on it.
        if (m_home->hasScanned() && !m_home->isScanning())
            m_smartCare->requestRun();
        else
            setRunWhenScanned(true);
        return;
    }
}

// The start of a scan is ignored; its end starts the run only if one was wished for.
void ContentViewModel::handleHomeScanning(bool isScanning)
{
    if (isScanning || !m_runWhenScanned)
        return;
    // Cleared before the run is requested, so one wish gives one run even if another scan ends
    // later.
    setRunWhenScanned(false);
    m_smartCare->requestRun();
}

void ContentViewModel::setRunWhenScanned(bool on)
{
    // Signals only a real change, so callers may clear the flag without checking it first.
    if (on == m_runWhenScanned)
        return;
    m_runWhenScanned = on;
    emit runWhenScannedChanged();
}
