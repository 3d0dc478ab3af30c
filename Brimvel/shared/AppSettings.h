#pragma once

#include "platform/UserDefaults.h"
#include "shared/AppearanceMode.h"
#include "shared/CleanSettings.h"
#include "shared/ProtectedPaths.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class LoginItemControlling;

// The keys of the user's settings in the user defaults.
namespace SettingsKey {
inline const QString whitelist = UserDefaults::protectedListKey;  // "settings.whitelist"
inline const QString scanPaths = QStringLiteral("settings.scanPaths");
inline const QString logRetentionDays = QStringLiteral("settings.logRetentionDays");
inline const QString appearance = QStringLiteral("settings.appearance");
inline const QString emptyTrashAfterClean = QStringLiteral("settings.emptyTrashAfterClean");
inline const QString careRemindersEnabled = QStringLiteral("settings.careRemindersEnabled");
inline const QString careReminderDays = QStringLiteral("settings.careReminderDays");
inline const QString firstLaunchDate = QStringLiteral("settings.firstLaunchDate");
inline const QString watchForThreats = QStringLiteral("watchForThreats");
inline const QString instantHistoryDismissed = QStringLiteral("settings.instantHistoryDismissed");
inline const QString shareAnalytics = QStringLiteral("settings.shareAnalytics");
inline const QString didFirstLaunch = QStringLiteral("settings.didFirstLaunch");
inline const QString didFirstScan = QStringLiteral("settings.didFirstScan");
inline const QString lastRunVersion = QStringLiteral("settings.lastRunVersion");
inline const QString fdaLimitedMode = QStringLiteral("settings.fdaLimitedMode");
inline const QString lastScanJunkBytes = QStringLiteral("settings.lastScanJunkBytes");
inline const QString lastScanDate = QStringLiteral("settings.lastScanDate");
// Selects the classic shell; read, never written.
inline const QString powerUser = UserDefaults::shellKey;  // "brimvel.powerUser"
} // namespace SettingsKey

// The user's settings and a few remembered facts (first launch, last run version, last
// scan), over the user defaults. Every key is read once, at construction; every
// assignment takes effect at once and is saved right after (off the window's thread), and
// observers hear of it only when the value differs. Settings that could not be read at construction (an input-output error) are
// not the user's: the defaults stand in, nothing is written as missing, and what may have
// been turned off waits for settingsRead(); once the file reads, every key is read again
// (observers hear of each that differs) and the missing ones are written. An edit of the protected paths is made to the list as the file holds it
// then, so a path another instance added or removed meanwhile stays as it left it.
// Also switches opening at login, and tells of a settings file that could not be read
// until the user dismisses it. Used on the main thread.
class AppSettings : public QObject, public CleanSettings {
    Q_OBJECT
    Q_PROPERTY(QStringList whitelist READ whitelist WRITE setWhitelist NOTIFY whitelistChanged)
    // What the stored protected paths hold that is no path, as written; empty when nothing.
    Q_PROPERTY(QStringList whitelistUnusable READ whitelistUnusable NOTIFY whitelistChanged)
    Q_PROPERTY(QStringList scanPaths READ scanPaths WRITE setScanPaths NOTIFY scanPathsChanged)
    Q_PROPERTY(int logRetentionDays READ logRetentionDays WRITE setLogRetentionDays NOTIFY logRetentionDaysChanged)
    Q_PROPERTY(AppearanceModeType::AppearanceMode appearance READ appearance WRITE setAppearance NOTIFY
                   appearanceChanged)
    Q_PROPERTY(bool emptyTrashAfterClean READ emptyTrashAfterClean WRITE setEmptyTrashAfterClean NOTIFY
                   emptyTrashAfterCleanChanged)
    Q_PROPERTY(bool careRemindersEnabled READ careRemindersEnabled WRITE setCareRemindersEnabled NOTIFY
                   careRemindersEnabledChanged)
    Q_PROPERTY(int careReminderDays READ careReminderDays WRITE setCareReminderDays NOTIFY careReminderDaysChanged)
    Q_PROPERTY(QDateTime firstLaunchDate READ firstLaunchDate NOTIFY settingsReadChanged)
    Q_PROPERTY(bool watchForThreats READ watchForThreats WRITE setWatchForThreats NOTIFY watchForThreatsChanged)
    Q_PROPERTY(bool instantHistoryDismissed READ instantHistoryDismissed WRITE setInstantHistoryDismissed NOTIFY
                   instantHistoryDismissedChanged)
    Q_PROPERTY(bool shareAnalytics READ shareAnalytics WRITE setShareAnalytics NOTIFY shareAnalyticsChanged)
    Q_PROPERTY(bool didFirstLaunch READ didFirstLaunch WRITE setDidFirstLaunch NOTIFY didFirstLaunchChanged)
    Q_PROPERTY(bool didFirstScan READ didFirstScan WRITE setDidFirstScan NOTIFY didFirstScanChanged)
    // Empty while no version is recorded.
    Q_PROPERTY(QString lastRunVersion READ lastRunVersionText NOTIFY lastRunVersionChanged)
    Q_PROPERTY(bool fdaLimitedMode READ fdaLimitedMode WRITE setFdaLimitedMode NOTIFY fdaLimitedModeChanged)
    Q_PROPERTY(QString installID READ installID NOTIFY settingsReadChanged)
    Q_PROPERTY(quint64 lastScanJunkBytes READ lastScanJunkBytes NOTIFY lastScanJunkBytesChanged)
    // Invalid while no scan is recorded.
    Q_PROPERTY(QDateTime lastScanDate READ lastScanDateValue NOTIFY lastScanDateChanged)
    // Empty while there is no error.
    Q_PROPERTY(QString loginItemError READ loginItemErrorText NOTIFY loginItemErrorChanged)
    Q_PROPERTY(bool loginItemNeedsApproval READ loginItemNeedsApproval NOTIFY loginItemNeedsApprovalChanged)
    Q_PROPERTY(bool openAtLogin READ openAtLogin WRITE setOpenAtLogin NOTIFY openAtLoginChanged)

public:
    // Reads every setting, creating "settings.firstLaunchDate", "settings.didFirstLaunch",
    // "settings.didFirstScan" and "settings.installID" when missing (once the settings
    // were read). `now` gives the first launch date of a new installation (the current
    // time when empty).
    AppSettings(UserDefaults& defaults, LoginItemControlling* loginItems, std::function<QDateTime()> now = {},
                QObject* parent = nullptr);
    ~AppSettings() override;

    // The shell a run opened in: the classic one or the standard one, and whether the
    // settings' choice had been read when it was chosen (settings not read yet choose the
    // standard shell, whatever the file holds; a choice kept from a file that could not be
    // read counts from the next start, the run opening in the shell the settings chose apart
    // from it).
    struct RunShell {
        bool classic = false;
        bool settingsRead = true;
        bool operator==(const RunShell&) const = default;
    };

    // Over the standard user defaults and the system's login items.
    static AppSettings& shared();

    // What "brimvel.powerUser" selects for this run: the shell of the run once its first
    // main window chose it (shared().chooseShell()), so that every later window, menu and
    // key follows the shell the run opened in until the next start; before that, what the
    // standard defaults hold now.
    static bool readPowerUserDefault();

    // The shell of this run, chosen now (by the first main window) when it is not yet: the
    // classic one when "brimvel.powerUser" is true in the settings as read then.
    RunShell chooseShell();
    // The shell of this run; nothing until a window chose it.
    std::optional<RunShell> runShell() const { return m_runShell; }
    // Whether the settings choose the classic shell ("brimvel.powerUser"), as last read:
    // false while they could not be read.
    bool powerUser() const { return m_powerUser; }

    // The protected paths as ProtectedPaths::read() reads the stored value ("~/" as the
    // home, a text alone as one path, the texts of a list with other elements).
    QStringList whitelist() const override { return m_whitelist; }
    // What of the stored value could not be used as a path, as written ("7", "null", "Keep").
    QStringList whitelistUnusable() const { return m_whitelistUnusable; }
    // The settings file read again (without waiting for its lock), so that what another
    // instance protected meanwhile is honoured; whitelist() follows it, and its observers
    // hear of a change. Every removal the protected paths govern reads them through this.
    // Nothing when the file could not be read just then (UserDefaults::refresh):
    // whitelist() keeps the list read before, and a removal holds (unreadNowHoldText); nothing
    // too where that reading holds removals (protectedPathsReadNow), and the removal holds
    // with the hold's sentence.
    std::optional<QStringList> protectedPathsNow() override;
    // Stores `paths` when the stored list is still the one this object read; otherwise
    // the entries this edit removed go from the stored list, and those it added are
    // appended. What the stored value holds that is no path stays as written, and so do
    // the forms of the paths kept ("~/Keep"). The property holds the edited list at once,
    // and the stored list once the edit is saved (on the stores' thread).
    void setWhitelist(const QStringList& paths);

    QStringList scanPaths() const { return m_scanPaths; }
    void setScanPaths(const QStringList& paths);

    // Always within 7...90; an assignment outside is clamped and the clamp stored.
    int logRetentionDays() const { return m_logRetentionDays; }
    void setLogRetentionDays(int days);

    AppearanceMode appearance() const { return m_appearance; }
    void setAppearance(AppearanceMode mode);

    bool emptyTrashAfterClean() const override { return m_emptyTrashAfterClean; }
    void setEmptyTrashAfterClean(bool on);

    bool careRemindersEnabled() const { return m_careRemindersEnabled; }
    void setCareRemindersEnabled(bool on);

    // Reads as 7, 30 or 14; an assignment is stored as given.
    int careReminderDays() const { return m_careReminderDays; }
    void setCareReminderDays(int days);

    QDateTime firstLaunchDate() const { return m_firstLaunchDate; }

    bool watchForThreats() const { return m_watchForThreats; }
    void setWatchForThreats(bool on);

    bool instantHistoryDismissed() const { return m_instantHistoryDismissed; }
    void setInstantHistoryDismissed(bool dismissed);

    bool shareAnalytics() const { return m_shareAnalytics; }
    void setShareAnalytics(bool on);

    bool didFirstLaunch() const { return m_didFirstLaunch; }
    void setDidFirstLaunch(bool done);

    bool didFirstScan() const override { return m_didFirstScan; }
    void setDidFirstScan(bool done) override;

    std::optional<QString> lastRunVersion() const { return m_lastRunVersion; }
    // No version removes the key.
    void setLastRunVersion(const std::optional<QString>& version);

    bool fdaLimitedMode() const { return m_fdaLimitedMode; }
    void setFdaLimitedMode(bool on);

    // Empty until the settings were read.
    QString installID() const { return m_installID; }

    // Whether the settings file was read (UserDefaults::loaded()); until then every value
    // is its default, and what the user may have turned off does not start.
    bool settingsRead() const { return m_settingsRead; }

    quint64 lastScanJunkBytes() const override { return m_lastScanJunkBytes; }
    void setLastScanJunkBytes(quint64 bytes) override;

    std::optional<QDateTime> lastScanDate() const override { return m_lastScanDate; }
    void setLastScanDate(const std::optional<QDateTime>& date) override;

    std::optional<QString> loginItemError() const { return m_loginItemError; }
    bool loginItemNeedsApproval() const { return m_loginItemNeedsApproval; }

    // Asked of the login-item service on every read: registered, approved or not.
    bool openAtLogin() const;
    // Registers or unregisters the login item. A refused registration is kept in
    // loginItemError ("Couldn't turn on Open at login: …"); nothing is thrown.
    void setOpenAtLogin(bool on);

    // Re-reads whether the login item waits for the user's approval, and tells the
    // observers of openAtLogin.
    Q_INVOKABLE void refreshLoginItemStatus();

    // The settings file that could not be read and was set aside (or could not be), until
    // the user dismisses it; also one another instance set aside.
    std::optional<UserDefaults::SetAside> settingsSetAside() const;
    // Why changes to the settings are not saved now (UserDefaults::unsaved()); stays
    // while a change is not on disk.
    std::optional<QString> settingsUnsaved() const;
    // Whether a change to the settings is not on disk, a dismissal of the notice included
    // (UserDefaults::pending(), the store engine's one answer): the notice offers Dismiss
    // only while none is.
    bool settingsPending() const;
    // Whether a change of a setting's value (not the dismissal) is not on disk.
    bool settingsValuesPending() const;
    // Whether the user dismissed the notice and that is not on disk yet (the notice stays
    // dismissed; settingsUnsaved() says why once the save failed).
    bool settingsDismissalPending() const;
    // Why a change to the settings was refused and undone, until dismissed.
    std::optional<QString> settingsRefused() const;
    // The user has seen the notice of both.
    void dismissSettingsNotice();
    // The settings file these settings read and write.
    QString settingsFile() const { return m_defaults.filePath(); }

    // While a settings file that could not be read is not yet dismissed, the protected
    // paths read may lack some the user had set: every removal the protected paths govern
    // (a clean, the Clutter room's, a purge) is held, and shows this sentence instead.
    // While the settings could not be read at all, every such removal is held too.
    std::optional<QString> protectedRemovalHold() const override;
    // The hold of those settings, saying what lifts it as the notice stands: settings not
    // read yet lift it by themselves once read (notReadHoldText); a file set aside lifts it
    // when the user dismisses the notice (protectedRemovalHoldText), which offers Dismiss
    // only once no change waits to be saved (unsavedHoldText).
    static std::optional<QString> removalHoldOf(const UserDefaults& defaults);
    // The protected paths a removal acts on, from one reading of the settings file made now
    // (UserDefaults::refreshed): nothing where the file could not be read then, or where that
    // reading holds removals as removalHoldOf() does (the settings not read, a set-aside
    // file's notice standing: one another copy set aside, or one gone beside its record).
    // Whether a removal may go ahead and what it protects come from that one reading.
    static std::optional<QStringList> protectedPathsReadNow(UserDefaults& defaults);
    static QString protectedRemovalHoldText();
    static QString unsavedHoldText();
    static QString notReadHoldText();
    // The sentence of a removal whose reading of the protected paths just before it
    // removes failed (protectedPathsNow() gave nothing): it moved nothing.
    static QString unreadNowHoldText();

signals:
    void whitelistChanged();
    void scanPathsChanged();
    void logRetentionDaysChanged();
    void appearanceChanged();
    void emptyTrashAfterCleanChanged();
    void careRemindersEnabledChanged();
    void careReminderDaysChanged();
    void watchForThreatsChanged();
    void instantHistoryDismissedChanged();
    void shareAnalyticsChanged();
    void didFirstLaunchChanged();
    void didFirstScanChanged();
    void lastRunVersionChanged();
    void fdaLimitedModeChanged();
    void lastScanJunkBytesChanged();
    void lastScanDateChanged();
    void loginItemErrorChanged();
    void loginItemNeedsApprovalChanged();
    void openAtLoginChanged();
    // settingsSetAside(), settingsUnsaved(), settingsRefused(), settingsPending(),
    // settingsDismissalPending() or protectedRemovalHold() changed.
    void settingsNoticeChanged();
    // The settings were read at last (settingsRead()).
    void settingsReadChanged();

private:
    // The hold of settings read (`loaded`) with a set-aside file's notice standing or not,
    // while a change waits to be saved or not.
    static std::optional<QString> holdOf(bool loaded, bool noticeStands, bool pending);
    template <typename T>
    void assign(T& field, const T& value, const QString& key, const QVariant& stored, void (AppSettings::*changed)());
    void adoptWhitelist(const ProtectedPaths::Stored& stored, bool announce = true);
    // Reads every key; `announce`: observers hear of each value that differs.
    void readStored(bool announce);
    // Writes the keys written once when missing (the first launch, the install id).
    void writeMissing();
    void noticeChanged();
    void setLoginItemError(const std::optional<QString>& error);
    void setLoginItemNeedsApproval(bool needsApproval);

    QString lastRunVersionText() const { return m_lastRunVersion.value_or(QString()); }
    QDateTime lastScanDateValue() const { return m_lastScanDate.value_or(QDateTime()); }
    QString loginItemErrorText() const { return m_loginItemError.value_or(QString()); }

    UserDefaults& m_defaults;
    LoginItemControlling* m_loginItems;
    std::function<QDateTime()> m_now;
    bool m_settingsRead = false;

    QStringList m_whitelist;
    QStringList m_whitelistUnusable;
    QStringList m_scanPaths;
    int m_logRetentionDays = 30;
    AppearanceMode m_appearance = AppearanceMode::system;
    bool m_emptyTrashAfterClean = false;
    bool m_careRemindersEnabled = true;
    int m_careReminderDays = 14;
    QDateTime m_firstLaunchDate;
    bool m_watchForThreats = true;
    bool m_instantHistoryDismissed = false;
    bool m_shareAnalytics = true;
    bool m_didFirstLaunch = false;
    bool m_didFirstScan = false;
    std::optional<QString> m_lastRunVersion;
    bool m_fdaLimitedMode = false;
    QString m_installID;
    bool m_powerUser = false;
    std::optional<RunShell> m_runShell;
    quint64 m_lastScanJunkBytes = 0;
    std::optional<QDateTime> m_lastScanDate;
    std::optional<QString> m_loginItemError;
    bool m_loginItemNeedsApproval = false;
    int m_noticeObserver = 0;
};
