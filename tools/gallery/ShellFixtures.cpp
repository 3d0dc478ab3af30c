/*
 * Builds the models behind the main window, the settings pages and the menu bar panel for the
 * gallery, over made-up state. A maker calls world(), which creates a folder, an optional settings
 * file and the services that read it, then adjusts that world and hands raw pointers from it to a
 * model. State has to be set before the model is built or the checker asked, so the order of steps
 * in the makers matters. Nothing here removes a world, so those pointers hold for as long as the
 * ShellFixtures object lives.
 */
#include "ShellFixtures.h"

#include "platform/FileSave.h"
#include "platform/LoginItemControlling.h"
#include "platform/LostChanges.h"
#include "platform/NotificationCenter.h"
#include "platform/StoreLock.h"
#include "platform/UserDefaults.h"
#include "shared/ActivityStore.h"
#include "shared/Analytics.h"
#include "shared/AppCommands.h"
#include "shared/AppSettings.h"
#include "shared/FDAChecker.h"
#include "shared/ModuleStateManager.h"
#include "shared/NotificationScheduling.h"
#include "shell/ContentViewModel.h"
#include "shell/GeneralSettingsModel.h"
#include "shell/LogsSettingsModel.h"
#include "shell/MenuBarPanelModel.h"
#include "shell/ProtectedItemsModel.h"
#include "shell/ShellServices.h"
#include "shell/UpdateComponent.h"
#include "shell/Updater.h"

#include <QDir>
#include <QJSEngine>
#include <QStringEncoder>

namespace {

// Registering is refused with a text, while unregistering reports no error. Neither call changes
// status_, so a fixture that wants another status sets the field itself.
class FixtureLoginItems final : public LoginItemControlling {
public:
    std::optional<QString> registerItem() override
    {
        return QStringLiteral("The autostart folder is read-only.");
    }
    std::optional<QString> unregisterItem() override { return std::nullopt; }
    LoginItemStatus status() const override { return status_; }
    LoginItemStatus status_ = LoginItemStatus::notRegistered;
};

// The flag is public so that generalSettings can turn it on through the world; refresh finishes at
// once and leaves it alone.
class FixtureReminders final : public CareReminderService {
public:
    QCoro::Task<> refresh(ReminderOverdue) override { co_return; }
    bool authorizationDenied() const override { return denied; }
    bool denied = false;
};

// One flag drives the three permission answers, so they can't contradict one another: with denied
// set, a request yields false, isAuthorized false and isDenied true. Scheduling reports success
// either way and sends nothing.
class FixtureNotifications final : public NotificationScheduling {
public:
    QCoro::Task<Fallible<bool>> requestAuthorization() override { co_return Fallible<bool>(!denied); }
    QCoro::Task<bool> isAuthorized() override { co_return !denied; }
    QCoro::Task<> cancel(QString) override { co_return; }
    QCoro::Task<bool> isDenied() override { co_return denied; }
    QCoro::Task<> registerCategories() override { co_return; }
    QCoro::Task<Fallible<>> schedule(QString, QString, QString, NotificationUserInfo, QString) override
    {
        co_return Fallible<>();
    }
    QCoro::Task<Fallible<>> schedule(QString, QString, QString, QString, QDateTime) override { co_return Fallible<>(); }
    bool denied = false;
};

class FixtureThreatWatch final : public ThreatWatchService {
public:
    void start() override {}
    void stop() override {}
};

// Turning on fails and leaves the flag as it was, so a fixture that starts with it off can show
// the failure note.
class FixtureInstantHistory final : public InstantHistoryService {
public:
    bool isOn() override { return on; }
    Fallible<> turnOn() override { return Failure{QStringLiteral("fixture"), 1, QStringLiteral("The file is read-only")}; }
    bool on = true;
};

} // namespace

// What one fixture's models run on. Members are destroyed in reverse order, so the settings, the
// checker and the updater go before the defaults and login items they were given. Keep a new
// member below whatever it refers to.
struct ShellFixtures::World {
    std::unique_ptr<UserDefaults> defaults;
    FixtureLoginItems loginItems;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<Analytics> analytics = std::make_unique<Analytics>();
    std::unique_ptr<FDAChecker> checker;
    std::unique_ptr<Updater> updater;
    AppCommands commands;
    NotificationCenter center;
    ModuleStateManager busy;
    std::unique_ptr<ActivityStore> activity;
    FixtureReminders reminders;
    FixtureNotifications notifications;
    FixtureThreatWatch watch;
    FixtureInstantHistory instantHistory;
    // The answer of the checker's probe, read afresh on each probe, so a change made after world()
    // returns counts from the next check.
    bool access = true;
    QString logs;
    // Another program's hold on the settings' lock.
    std::unique_ptr<StoreLock> lock;
    // What the last quit lost; none: the process's own (empty in the gallery).
    std::unique_ptr<LostChanges> lost;
};

ShellFixtures::ShellFixtures(QObject* parent) : QObject(parent) {}

ShellFixtures::~ShellFixtures() = default;

// The static local makes one object on the first call and returns it to later callers as well. C++
// ownership keeps the JavaScript engine from deleting an object that C++ still refers to.
ShellFixtures* ShellFixtures::create(QQmlEngine*, QJSEngine*)
{
    static ShellFixtures* fixtures = new ShellFixtures;
    QJSEngine::setObjectOwnership(fixtures, QJSEngine::CppOwnership);
    return fixtures;
}

// Makes a new world on each call. The count of worlds is part of the folder name: a first call for
// "window" gets "window0" and a following one for "general" gets "general1", so two calls with the
// same name don't share files. The list stores pointers, so the returned reference stays valid as
// it grows.
ShellFixtures::World& ShellFixtures::world(const QString& name, const QByteArray& settingsFile)
{
    auto made = std::make_unique<World>();
    World& world = *made;
    const QString folder = m_dir.filePath(name + QString::number(m_worlds.size()));
    QDir().mkpath(folder);
    // Written before UserDefaults is constructed on the same path below. With empty bytes no file
    // is made, and the defaults start without one.
    if (!settingsFile.isEmpty()) {
        if (!FileSave::write(folder + QStringLiteral("/defaults.json"), settingsFile))
            qWarning("The gallery could not write its settings fixture.");
    }
    world.defaults = std::make_unique<UserDefaults>(folder + QStringLiteral("/defaults.json"));
    world.settings = std::make_unique<AppSettings>(*world.defaults, &world.loginItems);
    // Also runs for worlds that were given a settings file. The order counts: protectedItems
    // selects the second entry, the very long path.
    world.settings->setWhitelist({
        QStringLiteral("/Users/ada/Projects"),
        QStringLiteral("/Users/ada/Library/Application Support/Steam/steamapps/common/Very Long Game Name/saves"),
        QStringLiteral("/Volumes/Photos Archive"),
    });

    FDAChecker::Deps checkerDeps;
    // Capturing the world by reference works because it sits on the heap and owns the checker that
    // keeps this callback. Moving the unique_ptr into the list below doesn't move the world
    // itself.
    checkerDeps.probe = [&world] { return world.access; };
    checkerDeps.relaunchLog = RelaunchLog::none();
    checkerDeps.openURL = [](const QUrl&) { return false; };
    world.checker = std::make_unique<FDAChecker>(std::move(checkerDeps));
    world.updater = std::make_unique<Updater>(QVariantMap{}, true, false,
                                              std::make_unique<LocalUpdateComponent>(*world.defaults));
    world.activity = std::make_unique<ActivityStore>(folder + QStringLiteral("/activity.json"));
    world.logs = folder + QStringLiteral("/Logs");
    m_worlds.push_back(std::move(made));
    return world;
}

QObject* ShellFixtures::window(bool classic, bool onboarding, const QString& room)
{
    return window(world(QStringLiteral("window")), classic, onboarding, room);
}

// The doubled comma makes the file invalid JSON, though the protected path in it is still readable
// to a person.
QObject* ShellFixtures::windowOverUnreadableSettings(bool classic, const QString& room)
{
    return window(world(QStringLiteral("unreadable"), "{\"settings.whitelist\": [\"/Users/ada/Taxes\"],, }"), classic, false,
                  room);
}

// Broken by the same doubled comma, but with six paths instead of one, to see how the window copes
// with a long notice.
QObject* ShellFixtures::windowOverLongNotice(bool classic, const QString& room)
{
    return window(world(QStringLiteral("long"), "{\"settings.whitelist\": [\"/Users/ada/Documents/Taxes 2019-2024\", "
                                                "\"/Users/ada/Pictures/Family Archive\", "
                                                "\"/Users/ada/Projects/Harbour Renovation\", "
                                                "\"/Users/ada/Music/Studio Sessions\", "
                                                "\"/Users/ada/Desktop/Keep These Receipts\", "
                                                "\"/Users/ada/Downloads/Licences and Keys\"],, }"),
                  classic, false, room);
}

// Differs from plain JSON in three ways: a commented-out line, a comma after the last entry, and
// UTF-16 little-endian text with a byte order mark instead of UTF-8.
QObject* ShellFixtures::windowOverEditedSettings(bool classic, const QString& room)
{
    const QString text = QStringLiteral("{\n  \"settings.whitelist\": [\"/Users/ada/Documents/Taxes 2019-2024\", "
                                        "\"/Users/ada/Pictures/Family Archive\"],\n  // \"brimvel.powerUser\": true,\n  "
                                        "\"settings.logRetentionDays\": 45,\n}\n");
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return window(world(QStringLiteral("edited"), utf16.encode(text)), classic, false, room);
}

// The lock needs the path of the defaults, so it comes after world(), and the change to 45 days
// comes after the lock so that it meets a file already held. A wait of zero means the fixture
// doesn't pause for the lock. The world keeps it, so the hold lasts as long as the window's model
// can ask.
QObject* ShellFixtures::windowWithUnsavedChange(bool classic, const QString& room)
{
    World& fixture = world(QStringLiteral("unsaved"), "{\"settings.whitelist\": [\"/Users/ada/Taxes\"],, }");
    fixture.lock = std::make_unique<StoreLock>(fixture.defaults->filePath(), std::chrono::milliseconds(0));
    fixture.settings->setLogRetentionDays(45);
    return window(fixture, classic, false, room);
}

// Fills the lost changes before calling window(), which copies the raw pointer into the model's
// deps and would otherwise pass null. The first record shows both shapes of a change: a list with
// what was added and removed, and a single value. The second has no list of changes and sets the
// last field to true instead.
QObject* ShellFixtures::windowOverLostChanges(bool classic, const QString& room)
{
    World& fixture = world(QStringLiteral("lost"));
    fixture.lost = std::make_unique<LostChanges>();
    const QDateTime at = QDateTime(QDate(2025, 3, 4), QTime(9, 30), QTimeZone::utc());
    const QJsonArray paths{QStringLiteral("/Users/ada/Documents/Taxes 2019-2024"),
                           QStringLiteral("/Users/ada/Pictures/Family Archive")};
    fixture.lost->add(LostAtQuit{
        QStringLiteral("the settings"), fixture.defaults->filePath(), at,
        QJsonArray{QJsonObject{{QStringLiteral("key"), SettingsKey::whitelist},
                               {QStringLiteral("added"), paths},
                               {QStringLiteral("removed"), QJsonArray{}}},
                   QJsonObject{{QStringLiteral("key"), SettingsKey::shareAnalytics}, {QStringLiteral("value"), false}}}});
    fixture.lost->add(LostAtQuit{QStringLiteral("the trusted download hosts"), QStringLiteral("trusted-hosts.json"), at,
                                 {}, true});
    return window(fixture, classic, false, room);
}

// Taken from AppSettings instead of being typed again, so the sentences follow any change in its
// wording.
QStringList ShellFixtures::holdSentences() const
{
    return {AppSettings::notReadHoldText(), AppSettings::protectedRemovalHoldText(), AppSettings::unsavedHoldText()};
}

// The common last step of the window makers. Full access is the opposite of onboarding and is set
// before the model exists, so the first probe already gives the right answer. The model is a child
// of this object, while the settings makers below use the parent they are given.
QObject* ShellFixtures::window(World& fixture, bool classic, bool onboarding, const QString& room)
{
    fixture.access = !onboarding;
    // Marks two modules as active so that the classic window has busy rooms to show.
    if (classic) {
        fixture.busy.setActive(BrimvelModule::clean);
        fixture.busy.setActive(BrimvelModule::purge);
    }
    ContentViewModel::Deps deps;
    deps.isUnderTest = true;
    deps.readPowerUser = [classic] { return classic; };
    deps.fdaChecker = fixture.checker.get();
    deps.settings = fixture.settings.get();
    deps.analytics = fixture.analytics.get();
    deps.commands = &fixture.commands;
    deps.activityStore = fixture.activity.get();
    deps.center = &fixture.center;
    deps.busy = &fixture.busy;
    // Null unless the world was given lost changes; windowOverLostChanges is the one maker that
    // does so.
    deps.lost = fixture.lost.get();
    auto* model = new ContentViewModel(std::move(deps), this);
    model->selectRoom(room);
    return model;
}

// With notices set, it puts the page into its refused and denied states; without, the services
// keep their agreeable defaults. Most of that state belongs to the world and is set before the
// model is built.
QObject* ShellFixtures::generalSettings(QObject* parent, bool classic, bool notices)
{
    World& fixture = world(QStringLiteral("general"));
    fixture.access = !notices;
    // Probes now, so that the checker's result matches the access flag set just above.
    fixture.checker->check();
    if (notices) {
        fixture.reminders.denied = true;
        fixture.notifications.denied = true;
        fixture.instantHistory.on = false;
        // Set by hand because the fake's registerItem leaves the status alone. The refresh after
        // the refused attempt makes the settings read this value.
        fixture.loginItems.status_ = LoginItemStatus::requiresApproval;
        fixture.settings->setOpenAtLogin(true);  // refused: the error note shows
        fixture.settings->refreshLoginItemStatus();
    }
    GeneralSettingsModel::Deps deps;
    deps.settings = fixture.settings.get();
    deps.fda = fixture.checker.get();
    deps.reminders = &fixture.reminders;
    deps.notifications = &fixture.notifications;
    deps.updater = fixture.updater.get();
    deps.threatWatch = &fixture.watch;
    deps.instantHistory = &fixture.instantHistory;
    deps.center = &fixture.center;
    // This callback and the two after it do nothing, so using the page's controls starts no
    // analytics and opens no browser or system settings.
    deps.configureAnalytics = [](bool) {};
    deps.openURL = [](const QUrl&) { return false; };
    deps.openLoginItems = [] {};
    deps.readPowerUser = [classic] { return classic; };
    // A path under the real home folder, given to the model as text. The world's own settings file
    // lies elsewhere, in the folder made by world().
    deps.defaultsFile = [] { return QDir::homePath() + QStringLiteral("/.config/brimvel/defaults.json"); };
    auto* model = new GeneralSettingsModel(std::move(deps), parent);
    // Has to wait for the model, since it is the model that makes the attempt and shows its
    // failure.
    if (notices)
        model->turnOnInstantHistory();  // fails: the danger note shows
    return model;
}

QObject* ShellFixtures::protectedItems(QObject* parent)
{
    World& fixture = world(QStringLiteral("protected"));
    auto* model = new ProtectedItemsModel(*fixture.settings, parent);
    // Index 1 is the long path from world()'s list, so the page opens with its widest entry
    // selected. value() would give an empty string, not fail, if the list were shorter.
    model->setSelection(fixture.settings->whitelist().value(1));
    return model;
}

// The folder is a path inside this world; nothing here creates it. The model belongs to the given
// parent but points to settings owned by the world, so it must not outlive this object.
QObject* ShellFixtures::logs(QObject* parent)
{
    World& fixture = world(QStringLiteral("logs"));
    LogsSettingsModel::Deps deps;
    deps.settings = fixture.settings.get();
    deps.logsFolder = fixture.logs;
    deps.openURL = [](const QUrl&) { return false; };
    return new LogsSettingsModel(std::move(deps), parent);
}

// Has a world of its own, so commands sent from the panel go to that world's AppCommands and don't
// reach a window made by the other fixtures. Activating does nothing.
QObject* ShellFixtures::menuBarPanel(QObject* parent)
{
    World& fixture = world(QStringLiteral("panel"));
    MenuBarPanelModel::Deps deps;
    deps.commands = &fixture.commands;
    deps.activate = [] {};
    deps.updater = fixture.updater.get();
    return new MenuBarPanelModel(std::move(deps), parent);
}
