/*
 * Keeps the user's settings as fields in memory, backed by a UserDefaults store, and signals when
 * a field changes. The constructor fills the fields with readStored(), but writeMissing() runs
 * only once the store is loaded; until then noticeChanged() waits to read again and write. Most
 * setters go through assign(), while an edit of the protected paths is merged with what the store
 * holds at that moment. holdOf() turns the state of the store into a reason to hold back removals,
 * or into nothing.
 */
#include "shared/AppSettings.h"

#include "platform/LoginItemControlling.h"
#include "platform/PathRoots.h"
#include "platform/SystemLoginItems.h"
#include "platform/UserDefaults.h"
#include "shared/InstallIdentity.h"
#include "shared/ProtectedPaths.h"
#include "shared/ProtectedPathsNotice.h"
#include "shared/RemovalHold.h"

#include <QCoreApplication>

#include <limits>

namespace {

// The retention bounds apply twice: to a stored number in readStored() and to a new one in
// setLogRetentionDays().
constexpr int minimumRetentionDays = 7;
constexpr int maximumRetentionDays = 90;
constexpr int defaultRetentionDays = 30;
constexpr int defaultReminderDays = 14;

// A Boolean whose default is true reads true unless the key holds a value.
bool boolOr(const UserDefaults& defaults, const QString& key, bool fallback)
{
    return defaults.object(key).isValid() ? defaults.boolValue(key) : fallback;
}

QVariant storedDate(const std::optional<QDateTime>& date)
{
    // An absent date becomes an invalid QVariant, the form in which assign() passes "no value" to
    // the store.
    return date ? QVariant(*date) : QVariant();
}

QVariant storedText(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant();
}

} // namespace

AppSettings::AppSettings(UserDefaults& defaults, LoginItemControlling* loginItems, std::function<QDateTime()> now,
                         QObject* parent)
    : QObject(parent), m_defaults(defaults), m_loginItems(loginItems), m_now(std::move(now))
{
    Q_ASSERT(m_loginItems);
    // Read without signals, since no one can be connected while the object is still being built.
    readStored(false);
    // Settings that could not be read are no one's: nothing is written as missing (it may
    // be there) until they are.
    m_settingsRead = defaults.loaded();
    if (m_settingsRead)
        writeMissing();

    m_loginItemNeedsApproval = m_loginItems->status() == LoginItemStatus::requiresApproval;

    // Told on whichever thread read or wrote the file; heard on this object's own.
    m_noticeObserver = defaults.observeNotice([this] { QMetaObject::invokeMethod(this, [this] { noticeChanged(); }); });
}

void AppSettings::noticeChanged()
{
    // The flag is set before anything is announced, so this branch runs once and slots called from
    // it already find the settings marked as read.
    if (!m_settingsRead && m_defaults.loaded()) {
        // Read at last: what the user set replaces the defaults shown meanwhile.
        m_settingsRead = true;
        // Must come before writeMissing(), which stores the values that this call puts in the
        // fields.
        readStored(true);
        writeMissing();
        emit settingsReadChanged();
    } else if (m_settingsRead) {
        // A save made an edit of the protected paths on the list as the file held it then
        // (another instance's paths kept), or refused it: the list follows.
        adoptWhitelist(ProtectedPaths::read(m_defaults));
    }
    // Sent whichever branch ran, or neither: what the store reports about itself can change while
    // the file is still unread.
    emit settingsNoticeChanged();
}

void AppSettings::readStored(bool announce)
{
    const UserDefaults& defaults = m_defaults;
    // Assigns and signals only when the value differs, so a second reading announces just the
    // settings that changed. Each signal goes out while the fields further down still hold their
    // old values, so a slot can't count on the whole set being up to date.
    const auto take = [this, announce](auto& field, auto value, void (AppSettings::*changed)()) {
        if (field == value)
            return;
        field = std::move(value);
        if (announce)
            emit(this->*changed)();
    };

    // An installation made before the first-launch flag existed: it has a first launch
    // date but no flag at all. Decided before the date is created (writeMissing()).
    const bool upgradedInstall = defaults.contains(SettingsKey::firstLaunchDate)
                                 && !defaults.object(SettingsKey::didFirstLaunch).isValid();

    adoptWhitelist(ProtectedPaths::read(defaults), announce);
    take(m_scanPaths, defaults.stringArray(SettingsKey::scanPaths).value_or(QStringList{PathRoots::current().home}),
         &AppSettings::scanPathsChanged);

    // Clamped as a qint64 before it is narrowed to int, so a huge stored number can't wrap round.
    // A stored 0 or -5 gives 30, 3 gives 7 and 365 gives 90.
    const qint64 retention = defaults.integer(SettingsKey::logRetentionDays);
    take(m_logRetentionDays,
         retention <= 0 ? defaultRetentionDays
                        : int(std::clamp<qint64>(retention, minimumRetentionDays, maximumRetentionDays)),
         &AppSettings::logRetentionDaysChanged);

    // A name that fromRawValue() doesn't recognise falls back to the system appearance.
    take(m_appearance,
         AppearanceModes::fromRawValue(defaults.string(SettingsKey::appearance).value_or(QString()))
             .value_or(AppearanceMode::system),
         &AppSettings::appearanceChanged);
    take(m_emptyTrashAfterClean, defaults.boolValue(SettingsKey::emptyTrashAfterClean),
         &AppSettings::emptyTrashAfterCleanChanged);
    take(m_careRemindersEnabled, boolOr(defaults, SettingsKey::careRemindersEnabled, true),
         &AppSettings::careRemindersEnabledChanged);

    // Only 7 and 30 are taken as stored. Any other number, such as 10, reads as 14.
    const qint64 reminderDays = defaults.integer(SettingsKey::careReminderDays);
    take(m_careReminderDays, reminderDays == 7 || reminderDays == 30 ? int(reminderDays) : defaultReminderDays,
         &AppSettings::careReminderDaysChanged);

    // The stored date wins. If a second reading finds none, the date made at construction is kept,
    // so it doesn't move to the time of the later reading. Without an injected clock the current
    // UTC time is used.
    if (const std::optional<QDateTime> stored = defaults.date(SettingsKey::firstLaunchDate))
        m_firstLaunchDate = *stored;
    else if (!m_firstLaunchDate.isValid())
        m_firstLaunchDate = m_now ? m_now() : QDateTime::currentDateTimeUtc();

    take(m_watchForThreats, boolOr(defaults, SettingsKey::watchForThreats, true), &AppSettings::watchForThreatsChanged);
    take(m_instantHistoryDismissed, defaults.boolValue(SettingsKey::instantHistoryDismissed),
         &AppSettings::instantHistoryDismissedChanged);
    take(m_shareAnalytics, boolOr(defaults, SettingsKey::shareAnalytics, true), &AppSettings::shareAnalyticsChanged);

    // An upgraded installation counts as past both its first launch and its first scan, whatever
    // the two keys say.
    take(m_didFirstLaunch, defaults.boolValue(SettingsKey::didFirstLaunch) || upgradedInstall,
         &AppSettings::didFirstLaunchChanged);
    take(m_didFirstScan, defaults.boolValue(SettingsKey::didFirstScan) || upgradedInstall,
         &AppSettings::didFirstScanChanged);

    // An upgraded installation without a recorded version is given 1.0, while a new one stays
    // without any, which tells the two apart. The value lives in the field only, as writeMissing()
    // doesn't store it.
    std::optional<QString> lastRunVersion = defaults.string(SettingsKey::lastRunVersion);
    if (!lastRunVersion && upgradedInstall)
        lastRunVersion = QStringLiteral("1.0");
    take(m_lastRunVersion, lastRunVersion, &AppSettings::lastRunVersionChanged);

    take(m_fdaLimitedMode, defaults.boolValue(SettingsKey::fdaLimitedMode), &AppSettings::fdaLimitedModeChanged);
    // Only read here, never created: before the file is loaded, it may hold an ID that this store
    // doesn't show yet. writeMissing() asks InstallIdentity for one afterwards.
    m_installID = defaults.string(InstallIdentity::installIDKey).value_or(QString());
    m_powerUser = defaults.boolValue(SettingsKey::powerUser);
    // A negative number would become a huge one as quint64 (-1 would read as
    // 18446744073709551615), so it is raised to 0 first.
    take(m_lastScanJunkBytes, quint64(std::max<qint64>(0, defaults.integer(SettingsKey::lastScanJunkBytes))),
         &AppSettings::lastScanJunkBytesChanged);
    take(m_lastScanDate, defaults.date(SettingsKey::lastScanDate), &AppSettings::lastScanDateChanged);
}

// Stores the first launch date and both flags where they are absent. The flag has to be written
// along with the date: a new installation stores a date and didFirstLaunch = false, and with the
// date alone the next start would take it for an upgraded one and skip its first launch.
void AppSettings::writeMissing()
{
    if (!m_defaults.date(SettingsKey::firstLaunchDate))
        m_defaults.set(SettingsKey::firstLaunchDate, m_firstLaunchDate);
    if (!m_defaults.contains(SettingsKey::didFirstLaunch))
        m_defaults.set(SettingsKey::didFirstLaunch, m_didFirstLaunch);
    if (!m_defaults.contains(SettingsKey::didFirstScan))
        m_defaults.set(SettingsKey::didFirstScan, m_didFirstScan);
    m_installID = InstallIdentity::installID(m_defaults);
}

AppSettings::~AppSettings()
{
    // The observer's callback captures this object, so it has to be withdrawn before the object is
    // gone.
    m_defaults.stopObserving(m_noticeObserver);
}

AppSettings& AppSettings::shared()
{
    // Neither object is ever deleted, so the settings and the login items they point to last until
    // the process ends.
    static SystemLoginItems* loginItems = new SystemLoginItems;
    static AppSettings* settings = [] {
        auto* made = new AppSettings(UserDefaults::standard(), loginItems);
        // Every room hears of a change of the protected paths: the file read at last, an
        // edit in Settings, another copy's edit read again before a removal.
        QObject::connect(made, &AppSettings::whitelistChanged, &ProtectedPathsNotice::shared(),
                         [made] { ProtectedPathsNotice::shared().tell(made->whitelist()); });
        return made;
    }();
    return *settings;
}

bool AppSettings::readPowerUserDefault()
{
    // The shell already chosen for this run wins, so a later change of the stored value doesn't
    // alter the answer midway. Only before that choice is the store asked, where a value kept from
    // before a rescue goes ahead of the powerUser key.
    if (const std::optional<RunShell> chosen = shared().runShell())
        return chosen->classic;
    const UserDefaults& defaults = UserDefaults::standard();
    return defaults.shellBeforeRescue().value_or(defaults.boolValue(SettingsKey::powerUser));
}

AppSettings::RunShell AppSettings::chooseShell()
{
    // A choice kept from a broken file counts from the next start.
    const std::optional<bool> beforeRescue = m_defaults.shellBeforeRescue();
    // Decided once; later calls return the first answer. Settings not read yet give false for both
    // values. Once they are read, a kept choice of true gives {true, false}, and powerUser = true
    // with no kept choice gives {true, true}.
    if (!m_runShell)
        m_runShell = RunShell{m_settingsRead && beforeRescue.value_or(m_powerUser), m_settingsRead && !beforeRescue};
    return *m_runShell;
}

// Writes the key even when the field already has the value, so a setting that was only showing its
// default becomes a stored one. The field is set before the signal, so slots read the new value.
// The stored form is passed separately because it can differ from the field's type, as with an int
// kept as qint64.
template <typename T>
void AppSettings::assign(T& field, const T& value, const QString& key, const QVariant& stored,
                         void (AppSettings::*changed)())
{
    m_defaults.set(key, stored);
    if (field == value)
        return;
    field = value;
    emit(this->*changed)();
}

void AppSettings::setWhitelist(const QStringList& paths)
{
    // The list this edit started from. A path in the new list but not here was added by the user,
    // and one here but not in the new list was removed; the merge below relies on that difference.
    const QStringList before = m_whitelist;
    const QString home = PathRoots::current().home;
    // Kept by value: a change that cannot be saved yet is made again at a later write.
    const QVariant stored = m_defaults.update(SettingsKey::whitelist, [paths, before, home](const QVariant& now) {
        // Read from the value handed in, not from m_whitelist, because the function may run again
        // at a later write, when the store holds another list.
        const QStringList current = ProtectedPaths::read(now, home).paths;
        if (paths == before || current == before)
            return ProtectedPaths::storedFor(paths, now, home);
        // Another instance changed the list since it was read: this edit is made to its list.
        QStringList merged;
        // Say the edit turned A, B into A, C while the store came to hold A, B, D. This loop keeps
        // A and D and drops B, the next one appends C, and A, D, C is stored.
        for (const QString& path : current) {
            const bool removedHere = before.contains(path) && !paths.contains(path);
            if (!removedHere)
                merged.append(path);
        }
        // Only paths added by this edit are appended. One that was in the old list but has left
        // the store was removed by another instance and stays removed. The check against the
        // merged list avoids a duplicate when both added the same path.
        for (const QString& path : paths) {
            if (!before.contains(path) && !merged.contains(path))
                merged.append(path);
        }
        return ProtectedPaths::storedFor(merged, now, home);
    });
    // The field follows what update() returned, which can be the merged list and not the one
    // passed in.
    adoptWhitelist(ProtectedPaths::read(stored, home));
}

void AppSettings::adoptWhitelist(const ProtectedPaths::Stored& stored, bool announce)
{
    // The unusable part is compared too, so whitelistChanged() also goes out when the paths are
    // the same and only that part differs.
    if (stored.paths == m_whitelist && stored.unusable == m_whitelistUnusable)
        return;
    m_whitelist = stored.paths;
    m_whitelistUnusable = stored.unusable;
    if (announce)
        emit whitelistChanged();
}

std::optional<QStringList> AppSettings::protectedPathsNow()
{
    // The fresh reading comes first, then the list in memory follows the store. This can signal
    // whitelistChanged() even when the result is absent.
    std::optional<QStringList> now = protectedPathsReadNow(m_defaults);
    adoptWhitelist(ProtectedPaths::read(m_defaults));
    return now;
}

// An absent result means the protected paths are unknown, which a caller must not treat as an
// empty list.
std::optional<QStringList> AppSettings::protectedPathsReadNow(UserDefaults& defaults)
{
    const std::optional<UserDefaults::Reading> reading = defaults.refreshed();
    // Pending is passed as false because it only chooses between two hold texts, and here it
    // matters only whether there is a text at all.
    if (!reading || holdOf(reading->loaded, reading->setAside.has_value(), false))
        return std::nullopt;
    // Taken from the reading just checked, not from the store again, so the list and the check
    // belong to the same state.
    return ProtectedPaths::read(reading->values.value(UserDefaults::protectedListKey), PathRoots::current().home).paths;
}

void AppSettings::setScanPaths(const QStringList& paths)
{
    assign(m_scanPaths, paths, SettingsKey::scanPaths, QVariant(paths), &AppSettings::scanPathsChanged);
}

void AppSettings::setLogRetentionDays(int days)
{
    // The clamped number is both shown and stored: 3 becomes 7 and 120 becomes 90.
    const int clamped = std::clamp(days, minimumRetentionDays, maximumRetentionDays);
    assign(m_logRetentionDays, clamped, SettingsKey::logRetentionDays, QVariant(qint64(clamped)),
           &AppSettings::logRetentionDaysChanged);
}

void AppSettings::setAppearance(AppearanceMode mode)
{
    assign(m_appearance, mode, SettingsKey::appearance, QVariant(AppearanceModes::rawValue(mode)),
           &AppSettings::appearanceChanged);
}

void AppSettings::setEmptyTrashAfterClean(bool on)
{
    assign(m_emptyTrashAfterClean, on, SettingsKey::emptyTrashAfterClean, QVariant(on),
           &AppSettings::emptyTrashAfterCleanChanged);
}

void AppSettings::setCareRemindersEnabled(bool on)
{
    assign(m_careRemindersEnabled, on, SettingsKey::careRemindersEnabled, QVariant(on),
           &AppSettings::careRemindersEnabledChanged);
}

void AppSettings::setCareReminderDays(int days)
{
    assign(m_careReminderDays, days, SettingsKey::careReminderDays, QVariant(qint64(days)),
           &AppSettings::careReminderDaysChanged);
}

void AppSettings::setWatchForThreats(bool on)
{
    assign(m_watchForThreats, on, SettingsKey::watchForThreats, QVariant(on), &AppSettings::watchForThreatsChanged);
}

void AppSettings::setInstantHistoryDismissed(bool dismissed)
{
    assign(m_instantHistoryDismissed, dismissed, SettingsKey::instantHistoryDismissed, QVariant(dismissed),
           &AppSettings::instantHistoryDismissedChanged);
}

void AppSettings::setShareAnalytics(bool on)
{
    assign(m_shareAnalytics, on, SettingsKey::shareAnalytics, QVariant(on), &AppSettings::shareAnalyticsChanged);
}

void AppSettings::setDidFirstLaunch(bool done)
{
    assign(m_didFirstLaunch, done, SettingsKey::didFirstLaunch, QVariant(done), &AppSettings::didFirstLaunchChanged);
}

void AppSettings::setDidFirstScan(bool done)
{
    assign(m_didFirstScan, done, SettingsKey::didFirstScan, QVariant(done), &AppSettings::didFirstScanChanged);
}

void AppSettings::setLastRunVersion(const std::optional<QString>& version)
{
    assign(m_lastRunVersion, version, SettingsKey::lastRunVersion, storedText(version),
           &AppSettings::lastRunVersionChanged);
}

void AppSettings::setFdaLimitedMode(bool on)
{
    assign(m_fdaLimitedMode, on, SettingsKey::fdaLimitedMode, QVariant(on), &AppSettings::fdaLimitedModeChanged);
}

void AppSettings::setLastScanJunkBytes(quint64 bytes)
{
    // The store keeps a signed number, so anything above 9223372036854775807 is stored as that
    // maximum, while the field keeps the full value for this run.
    const qint64 stored = qint64(std::min<quint64>(bytes, quint64(std::numeric_limits<qint64>::max())));
    assign(m_lastScanJunkBytes, bytes, SettingsKey::lastScanJunkBytes, QVariant(stored),
           &AppSettings::lastScanJunkBytesChanged);
}

void AppSettings::setLastScanDate(const std::optional<QDateTime>& date)
{
    assign(m_lastScanDate, date, SettingsKey::lastScanDate, storedDate(date), &AppSettings::lastScanDateChanged);
}

bool AppSettings::openAtLogin() const
{
    const LoginItemStatus status = m_loginItems->status();
    // An item waiting for approval counts as on, since it has been registered;
    // loginItemNeedsApproval tells the two states apart.
    return status == LoginItemStatus::enabled || status == LoginItemStatus::requiresApproval;
}

void AppSettings::setOpenAtLogin(bool on)
{
    if (on) {
        // registerItem() returns the reason for a failure, or nothing on success. Success can
        // still leave the item waiting for approval, so the status is asked again.
        if (const std::optional<QString> failure = m_loginItems->registerItem()) {
            setLoginItemError(QCoreApplication::translate("AppSettings", "Couldn't turn on Open at login: %1")
                                  .arg(*failure));
            setLoginItemNeedsApproval(false);
        } else {
            setLoginItemError(std::nullopt);
            setLoginItemNeedsApproval(m_loginItems->status() == LoginItemStatus::requiresApproval);
        }
    } else {
        m_loginItems->unregisterItem();  // a failure to switch it off is not reported
        setLoginItemError(std::nullopt);
        setLoginItemNeedsApproval(false);
    }
    // Sent after a failure too, so that listeners ask for the real status again and don't keep
    // showing the one that was requested.
    emit openAtLoginChanged();
}

void AppSettings::refreshLoginItemStatus()
{
    // The status belongs to the login item and isn't kept here, so there is no old value to
    // compare and openAtLoginChanged() goes out every time.
    setLoginItemNeedsApproval(m_loginItems->status() == LoginItemStatus::requiresApproval);
    emit openAtLoginChanged();
}

// This and the queries after it ask the store at each call and keep no copy;
// settingsNoticeChanged() is the cue to ask again.
std::optional<UserDefaults::SetAside> AppSettings::settingsSetAside() const
{
    return m_defaults.setAside();
}

std::optional<QString> AppSettings::settingsUnsaved() const
{
    return m_defaults.unsaved();
}

bool AppSettings::settingsPending() const
{
    return m_defaults.pending();
}

bool AppSettings::settingsValuesPending() const
{
    return m_defaults.valuesPending();
}

bool AppSettings::settingsDismissalPending() const
{
    return m_defaults.dismissalUnsaved();
}

std::optional<QString> AppSettings::settingsRefused() const
{
    return m_defaults.refused();
}

void AppSettings::dismissSettingsNotice()
{
    m_defaults.dismissNotice();
}

std::optional<QString> AppSettings::protectedRemovalHold() const
{
    return removalHoldOf(m_defaults);
}

std::optional<QString> AppSettings::removalHoldOf(const UserDefaults& defaults)
{
    // Judges by the state the store already has, without calling refreshed(). The real pending
    // state is passed, because here the text itself is returned.
    return holdOf(defaults.loaded(), defaults.setAside().has_value(), defaults.pending());
}

// The order of the checks sets the priority. Not loaded always holds, whatever the other two say.
// Loaded without a notice holds nothing, even with a change pending. With a notice standing,
// pending chooses between the two remaining texts.
std::optional<QString> AppSettings::holdOf(bool loaded, bool noticeStands, bool pending)
{
    // Settings not read yet hold no protected path of the user's: nothing is removed until
    // they are.
    if (!loaded)
        return notReadHoldText();
    if (!noticeStands)
        return std::nullopt;
    // The notice offers no Dismiss while a change is not on disk.
    return pending ? unsavedHoldText() : protectedRemovalHoldText();
}

QString AppSettings::notReadHoldText()
{
    return RemovalHold::heldSentence(QCoreApplication::translate(
        "AppSettings", "Brimvel couldn't read its settings file yet, so it doesn't know your protected items. It tries "
                       "again in a moment, and once it reads the file, removing works again by itself."));
}

// holdOf() doesn't return this text. Its wording fits a reading that fails at the moment of a
// removal, such as an absent result of protectedPathsReadNow().
QString AppSettings::unreadNowHoldText()
{
    return RemovalHold::heldSentence(QCoreApplication::translate(
        "AppSettings", "Brimvel couldn't read its settings file just now, so it doesn't know whether you protected any "
                       "of these items. Try again in a moment."));
}

QString AppSettings::protectedRemovalHoldText()
{
    return RemovalHold::heldSentence(QCoreApplication::translate(
        "AppSettings", "Brimvel couldn't read its settings file, so your protected items may be missing. Check them in "
                       "Settings, then dismiss the notice at the top of the window."));
}

// Asks for the save before the dismissal, unlike protectedRemovalHoldText(), because the notice
// can't be dismissed while a change is pending.
QString AppSettings::unsavedHoldText()
{
    return RemovalHold::heldSentence(QCoreApplication::translate(
        "AppSettings", "Brimvel couldn't read its settings file, so your protected items may be missing. Check them in "
                       "Settings. Brimvel hasn't saved a change to your settings yet; once it has, dismiss the notice "
                       "at the top of the window."));
}

void AppSettings::setLoginItemError(const std::optional<QString>& error)
{
    // Two absent errors compare equal, so clearing an error that isn't there signals nothing.
    if (m_loginItemError == error)
        return;
    m_loginItemError = error;
    emit loginItemErrorChanged();
}

void AppSettings::setLoginItemNeedsApproval(bool needsApproval)
{
    if (m_loginItemNeedsApproval == needsApproval)
        return;
    m_loginItemNeedsApproval = needsApproval;
    emit loginItemNeedsApprovalChanged();
}
