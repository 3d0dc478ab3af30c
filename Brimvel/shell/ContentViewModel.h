#pragma once

#include "platform/UserDefaults.h"
#include "shared/BrimvelModule.h"
#include "shell/RoomFactories.h"
#include "shell/RoomRouting.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class ActivityStore;
class Analytics;
class AppCommands;
class AppSettings;
class FDAChecker;
class FDAOnboardingFlow;
class LostChanges;
class ModuleStateManager;
class NotificationCenter;
struct AppCommand;

// The main window's root: its window shell, selected room, window-long room models, the
// Full Disk Access gate and overlay, and the commands from the command bus. One per main
// window; a new window builds a new one (and so new room models). Main thread.
class ContentViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool classicShell READ classicShell CONSTANT)
    // The selected room's case name ("smartCare").
    Q_PROPERTY(QString selectedRoom READ selectedRoom WRITE selectRoom NOTIFY selectedModuleChanged)
    // The selected room's view in RoomRoutes.qml, its row, and whether the classic shell
    // draws it inside the backdrop chrome.
    Q_PROPERTY(QString detailView READ detailView NOTIFY selectedModuleChanged)
    Q_PROPERTY(QString detailRow READ detailRow NOTIFY detailRowChanged)
    Q_PROPERTY(bool detailInChrome READ detailInChrome NOTIFY selectedModuleChanged)
    // The selected room's colour family (a LuminousFamily).
    Q_PROPERTY(int family READ family NOTIFY selectedModuleChanged)

    Q_PROPERTY(bool canTouchUserFolders READ canTouchUserFolders NOTIFY folderAccessChanged)
    Q_PROPERTY(bool showsFDAOverlay READ showsFDAOverlay NOTIFY folderAccessChanged)
    Q_PROPERTY(bool runWhenScanned READ runWhenScanned NOTIFY runWhenScannedChanged)

    // The rows of the consumer rail and the classic sidebar: [{room, title, symbol}].
    Q_PROPERTY(QVariantList railRooms READ railRooms CONSTANT)
    Q_PROPERTY(QVariantMap railActivity READ railActivity CONSTANT)
    // The classic sidebar lists its eight rooms, and the room shown when no button of them
    // shows its view (Protection, opened from the menu bar or an alert), last.
    Q_PROPERTY(QVariantList sidebarRooms READ sidebarRooms NOTIFY selectedModuleChanged)
    // The sidebar's room that shows what the window shows: the selected room, or Home for
    // the rooms the Dashboard stands for.
    Q_PROPERTY(QString sidebarSelection READ sidebarSelection NOTIFY selectedModuleChanged)
    // The case names of the rooms whose work is under way.
    Q_PROPERTY(QStringList busyRooms READ busyRooms NOTIFY busyRoomsChanged)
    // A settings file that could not be read (and that cleaning waits for the notice), or
    // settings that could not be saved, in a sentence; empty when there is neither or the
    // user dismissed it. It also says, until the next start, that the window opened in the
    // standard shell because the settings, which choose the classic one, could not be read
    // when Brimvel started, and which changes the last quit could not save (a setting, a
    // protected item, a trusted item or host), until dismissed.
    Q_PROPERTY(QString settingsNotice READ settingsNotice NOTIFY settingsNoticeChanged)
    // Whether the notice is about the settings file (and its protected items), not only
    // about the shell: only then does it offer the protected items.
    Q_PROPERTY(bool settingsNoticeOffersProtectedItems READ settingsNoticeAboutSettingsFile NOTIFY
                   settingsNoticeChanged)
    // Whether the notice can be dismissed: never while a change is not on disk, which it
    // says (beside a set-aside file too) until the change is saved.
    Q_PROPERTY(bool settingsNoticeDismissible READ settingsNoticeDismissible NOTIFY settingsNoticeChanged)
    // The user dismissed the notice and that is not on disk yet: the notice and its hold
    // are gone, and settingsNotice says so once a save of it failed (it is tried again).
    Q_PROPERTY(bool settingsDismissalPending READ settingsDismissalPending NOTIFY settingsNoticeChanged)

    Q_PROPERTY(QObject* fdaChecker READ fdaCheckerObject CONSTANT)
    Q_PROPERTY(QObject* fdaFlow READ fdaFlowObject CONSTANT)
    Q_PROPERTY(QObject* activityStore READ activityStoreObject CONSTANT)
    Q_PROPERTY(QObject* optimizeRoom READ optimizeRoomObject CONSTANT)
    Q_PROPERTY(QObject* homeRoom READ homeRoomObject CONSTANT)
    Q_PROPERTY(QObject* startupRoom READ startupRoomObject CONSTANT)
    Q_PROPERTY(QObject* clutterRoom READ clutterRoomObject CONSTANT)
    Q_PROPERTY(QObject* protectionRoom READ protectionRoomObject CONSTANT)
    Q_PROPERTY(QObject* smartCareRoom READ smartCareRoomObject CONSTANT)
    // The classic shell's Clean room; null in the consumer shell.
    Q_PROPERTY(QObject* cleanRoom READ cleanRoomObject CONSTANT)

public:
    struct Deps {
        bool isUnderTest = false;
        // Empty: the shell of the run (AppSettings::chooseShell of `settings`), which the first
        // window chooses from the user default "brimvel.powerUser".
        std::function<bool()> readPowerUser;
        FDAChecker* fdaChecker = nullptr;         // null: FDAChecker::shared()
        AppSettings* settings = nullptr;          // null: AppSettings::shared()
        Analytics* analytics = nullptr;           // null: Analytics::shared()
        AppCommands* commands = nullptr;          // null: AppCommands::shared()
        ActivityStore* activityStore = nullptr;   // null: ActivityStore::shared()
        NotificationCenter* center = nullptr;     // null: NotificationCenter::defaultCenter()
        ModuleStateManager* busy = nullptr;       // null: ModuleStateManager::shared()
        LostChanges* lost = nullptr;              // null: LostChanges::shared()
        std::optional<RoomFactories> rooms;       // empty: RoomFactories::production()
        std::function<QDateTime()> now;           // empty: the current time
        // Whether the application was asked to quit; empty: a quit was asked of the process,
        // a termination signal or its Quit command (TerminationSignals::quitAsked).
        std::function<bool()> quitAsked;
    };

    explicit ContentViewModel(QObject* parent = nullptr);
    explicit ContentViewModel(Deps deps, QObject* parent = nullptr);
    ~ContentViewModel() override;

    bool classicShell() const { return m_classic; }
    BrimvelModule selectedModule() const { return m_selected; }
    QString selectedRoom() const { return BrimvelModules::rawValue(m_selected); }
    void select(BrimvelModule module);
    // Selects a room by case name; other text is ignored.
    void selectRoom(const QString& rawValue);

    RoomRouting::RoomRoute route() const { return RoomRouting::route(m_selected, m_classic); }
    QString detailView() const { return route().view; }
    QString detailRow() const { return route().row; }
    bool detailInChrome() const { return route().inChrome; }
    int family() const { return int(RoomRouting::roomFamily(m_selected)); }
    // The colour family of a room by case name (smart care for other text).
    Q_INVOKABLE static int roomFamily(const QString& rawValue);
    // A room's title in this window's shell.
    Q_INVOKABLE QString roomTitle(const QString& rawValue) const;

    // Granted, or limited mode chosen.
    bool canTouchUserFolders() const;
    // Probed at least once, neither granted nor limited.
    bool showsFDAOverlay() const;
    bool runWhenScanned() const { return m_runWhenScanned; }
    static QVariantList railRooms();
    static QVariantMap railActivity();
    QVariantList sidebarRooms() const;
    QString sidebarSelection() const;
    QStringList busyRooms() const;
    QString settingsNotice() const;
    bool settingsNoticeDismissible() const;
    bool settingsDismissalPending() const;
    bool settingsNoticeAboutSettingsFile() const;
    // The sentence of the shell the run opened in, where the settings read late choose the
    // other one; empty otherwise.
    QString shellSentence() const;
    // The changes the last quit could not save, in a sentence; empty when there are none
    // the user made (or they were dismissed).
    QString lostSentence() const;
    // What the notice says of a shell choice kept from the settings file set aside (or
    // that could not be read from it), with a blank before; empty: nothing.
    QString keptShellSentence(const UserDefaults::SetAside& record) const;
    // The user has seen the settings notice.
    Q_INVOKABLE void dismissSettingsNotice();
    // A change of a store, as a quit that could not save it described it (StoreEngine's
    // unsavedChanges()), in the user's words; empty for what the user did not set (a date the
    // program keeps for itself).
    static QString changeText(const QJsonObject& change);

    HomeRoomModel& homeRoom() const { return *m_home; }
    WindowRoomModel& optimizeRoom() const { return *m_optimize; }
    StartupRoomModel& startupRoom() const { return *m_startup; }
    WindowRoomModel& clutterRoom() const { return *m_clutter; }
    ProtectionRoomModel& protectionRoom() const { return *m_protection; }
    SmartCareRoomModel& smartCareRoom() const { return *m_smartCare; }
    CleanRoomModel* cleanRoom() const { return m_clean.get(); }
    FDAOnboardingFlow& fdaFlow() const { return *m_flow; }

    // The window came on screen: probes access, runs the folder-access handler and the
    // command handler once, and reports the first room. A window built while the
    // application was asked to quit never shows: it starts nothing (no folder work, no scan).
    Q_INVOKABLE void appear();

    // "Skip — limited mode" on the onboarding screen.
    Q_INVOKABLE void skipToLimitedMode();
    // The onboarding screen came on screen.
    Q_INVOKABLE void onboardingShown();
    // Smart Care sends the user to the Full Disk Access onboarding: limited mode ends.
    Q_INVOKABLE void showFullDiskAccess();
    // The classic Protection room came on screen: its first scan when none has completed.
    Q_INVOKABLE void protectionRoomShown();
    // The Dashboard's Quick Clean: the Clean room, with its scan started when it has none.
    void quickClean();

    // The handlers, public for the window and its tests.
    void handleFolderAccess(bool canTouch);
    void handleAccessChange(bool granted);
    void handlePendingCommand();
    void handleHomeScanning(bool isScanning);

signals:
    void selectedModuleChanged();
    void detailRowChanged();
    void folderAccessChanged();
    void runWhenScannedChanged();
    void busyRoomsChanged();
    void settingsNoticeChanged();
    // Bring this window forward (restoring it when minimised).
    void raiseRequested();

private:
    // The notice's part about the settings file and the settings' saves.
    QString settingsFileNotice() const;
    void act(const AppCommand& command);
    void setRunWhenScanned(bool on);
    void recomputeFolderAccess();
    // Queues the three first scans (home, startup items, protection), each begun unless the
    // application was asked to quit by then.
    void queueFirstScans();
    bool readPowerUser() const { return m_deps.readPowerUser(); }
    void selectionChanged();

    QObject* fdaCheckerObject() const;
    QObject* fdaFlowObject() const;
    QObject* activityStoreObject() const;
    QObject* optimizeRoomObject() const { return m_optimize.get(); }
    QObject* homeRoomObject() const { return m_home.get(); }
    QObject* startupRoomObject() const { return m_startup.get(); }
    QObject* clutterRoomObject() const { return m_clutter.get(); }
    QObject* protectionRoomObject() const { return m_protection.get(); }
    QObject* smartCareRoomObject() const { return m_smartCare.get(); }
    QObject* cleanRoomObject() const { return m_clean.get(); }

    Deps m_deps;
    bool m_classic = false;
    BrimvelModule m_selected = BrimvelModule::smartCare;
    bool m_appeared = false;
    bool m_canTouch = false;
    bool m_runWhenScanned = false;
    std::unique_ptr<FDAOnboardingFlow> m_flow;
    // Declared in building order, so they go in the reverse order.
    std::unique_ptr<WindowRoomModel> m_optimize;
    std::unique_ptr<HomeRoomModel> m_home;
    std::unique_ptr<StartupRoomModel> m_startup;
    std::unique_ptr<WindowRoomModel> m_clutter;
    std::unique_ptr<ProtectionRoomModel> m_protection;
    std::unique_ptr<SmartCareRoomModel> m_smartCare;
    std::unique_ptr<CleanRoomModel> m_clean;
};
