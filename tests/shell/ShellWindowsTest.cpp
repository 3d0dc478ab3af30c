#include "QuickHelpers.h"
#include "ShellFakes.h"

#include "platform/StoreEngine.h"
#include "platform/StoreMarks.h"
#include "platform/StoreLock.h"
#include "platform/UserDefaults.h"
#include "shared/AppCommands.h"
#include "shared/AppSettings.h"
#include "shell/AppDelegate.h"
#include "shell/ContentViewModel.h"
#include "shell/ShellWindows.h"
#include "status/MenuBarLabel.h"

#include "Waits.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

// The application's windows over a real QML engine, offscreen, with the test process's
// own temporary defaults. Main windows are test-host windows: they start no scans, so
// no room runs the system's tools.
struct WindowsFixture {
    QQmlEngine engine;
    // The bus the windows' own models use.
    AppCommands& commands = AppCommands::shared();
    FakeUpdater updater;
    QList<QUrl> opened;
    int quits = 0;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<ShellWindows> windows;

    WindowsFixture()
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        commands.take();
        AppDelegate::Deps delegateDeps;
        delegateDeps.isUnderTest = true;
        delegateDeps.commands = &commands;
        delegate = std::make_unique<AppDelegate>(std::move(delegateDeps));

        ShellWindows::Deps deps;
        deps.commands = &commands;
        deps.updater = &updater;
        deps.openURL = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        deps.device = [] { return std::optional<QString>(QStringLiteral("Test Machine")); };
        deps.quit = [this] { ++quits; };
        deps.statusIcon = false;
        deps.makeWindowModel = [this] {
            ContentViewModel::Deps model;
            model.isUnderTest = true;
            model.commands = &commands;
            return new ContentViewModel(std::move(model));
        };
        windows = std::make_unique<ShellWindows>(engine, delegate.get(), std::move(deps));
    }
};

// An item of a window by its object name, searched through the item tree.
QQuickItem* find(QQuickWindow* window, const char* name)
{
    return window ? QuickHost::findIn(window->contentItem(), QLatin1String(name)) : nullptr;
}

// A store of words whose change cannot be saved: another copy holds its lock.
struct HeldStore {
    static StoreEngine::Options optionsFor(const QString& path)
    {
        StoreEngine::Options options;
        options.path = path;
        options.aside = path + QStringLiteral(".bak");
        options.what = QStringLiteral("the kept words");
        options.notice = [](const QString&, bool) {};
        return options;
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.json"));
    Store<QStringList> store{optionsFor(path),
                             Store<QStringList>::Format{[](const QByteArray& bytes) {
                                                            return std::optional<QStringList>(
                                                                QString::fromUtf8(bytes).split(u'\n'));
                                                        },
                                                        [](const QStringList& words) {
                                                            return words.join(u'\n').toUtf8();
                                                        }}};
    const StoreLock held{path, std::chrono::milliseconds(0)};
};

// Quit with a change of a store not on disk yet, whose save waits (another copy holds the
// store's lock): the window says at once that Brimvel saves before it quits and takes no
// input meanwhile, and the application quits within the quit's budget all the same, with
// the change marked for the next start. Before, the window stood as it was, silent, until
// every save had ended.
TEST(ShellWindows, QuitSaysItSavesAndEndsWithinItsBudget)
{
    WindowsFixture fixture;
    fixture.windows->start();
    QQuickWindow* main = fixture.windows->mainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    QQuickItem* saying = find(main, "savingAtQuit");
    ASSERT_NE(saying, nullptr);
    EXPECT_FALSE(saying->isVisible());

    HeldStore kept;
    ASSERT_TRUE(kept.held.held());
    kept.store.add([](QStringList& words) { words.append(QStringLiteral("waiting")); });
    ASSERT_TRUE(kept.store.pending());
    const QString& path = kept.path;

    QElapsedTimer quitting;
    quitting.start();
    fixture.windows->quit();
    EXPECT_TRUE(fixture.windows->savingAtQuit());
    EXPECT_TRUE(QTest::qWaitFor([&] { return saying->isVisible(); }, Waits::patient));
    EXPECT_EQ(fixture.quits, 0);
    // The lock stays held: a quit that waited for the save would never come. The budget
    // and what a busy machine adds to it lie far below the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fixture.quits == 1; }, Waits::patient));
    EXPECT_LT(quitting.elapsed(), StoreEngine::quitBudget.count() + 11'000);
    // A second quit meanwhile starts nothing more.
    fixture.windows->quit();
    EXPECT_EQ(fixture.quits, 1);
    // The run's end finishes the same quit, its budget spent, and marks the change: it waits
    // for the held lock no more (a second wait took 2 s and more).
    QElapsedTimer ending;
    ending.start();
    EXPECT_EQ(StoreEngine::saveAllAtQuit(), 1);
    EXPECT_LT(ending.elapsed(), 1'500) << "the run's end waited for the lock again";
    EXPECT_EQ(StoreMarks::inPlace(path).size(), 1);
}

// Quit from the Settings window, opened over the main window, with a change not on disk
// yet: the Settings window goes and the main window's sentence that Brimvel saves before it
// quits shows, nothing over it. Before the mend the Settings window stayed over "Saving
// your changes before Brimvel quits…".
TEST(ShellWindows, QuitFromTheSettingsWindowLeavesTheSavingSentenceInSight)
{
    WindowsFixture fixture;
    fixture.windows->start();
    QQuickWindow* main = fixture.windows->mainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    fixture.windows->openSettings(0);
    QQuickWindow* settings = fixture.windows->settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));

    HeldStore kept;
    ASSERT_TRUE(kept.held.held());
    kept.store.add([](QStringList& words) { words.append(QStringLiteral("waiting")); });
    ASSERT_TRUE(kept.store.pending());

    // The quit shortcut of the Settings window.
    QObject* shortcut = settings->findChild<QObject*>(QStringLiteral("quitShortcut"));
    ASSERT_NE(shortcut, nullptr);
    QMetaObject::invokeMethod(shortcut, "activated");
    ASSERT_TRUE(fixture.windows->savingAtQuit());
    QQuickItem* saying = find(main, "savingAtQuit");
    ASSERT_NE(saying, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return saying->isVisible(); }, Waits::patient));
    QQuickItem* sentence = nullptr;
    for (QQuickItem* item : saying->findChildren<QQuickItem*>()) {
        if (item->property("text").toString().startsWith(QStringLiteral("Saving your changes")))
            sentence = item;
    }
    ASSERT_NE(sentence, nullptr);
    const QRect said = QRectF(sentence->mapToGlobal(QPointF(0, 0)), sentence->size()).toAlignedRect();
    QQuickWindow* over = fixture.windows->settingsWindow();
    EXPECT_FALSE(over && over->isVisible() && over->frameGeometry().intersects(said))
        << "the Settings window stands over the sentence";
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return fixture.quits == 1; }, Waits::patient));
}

// What waits to be saved as the user quits, another copy holding its lock all the while.
struct QuitWithCase {
    const char* label;
    // A change of the settings (the key, its value) or of a store of the program's own.
    const char* key;
    QVariant value;
    bool yours;  // the user's: the window says that it saves
};

void PrintTo(const QuitWithCase& row, std::ostream* out)
{
    *out << row.label;
}

class QuitWith : public testing::TestWithParam<QuitWithCase> {};

// The quit says that it saves the user's changes only where it has some to save: a setting
// the user chose. The program's own (a date it keeps in the settings, the findings the watch
// announced) is saved by the run's end all the same, within the quit's budget, and marked
// where it cannot be, but the window goes at once, saying nothing of it. Before the mend the
// window said "Saving your changes before Brimvel quits…" for as long as those saves took.
TEST_P(QuitWith, SaysItSavesOnlyTheUsersChanges)
{
    const QuitWithCase& row = GetParam();
    WindowsFixture fixture;
    fixture.windows->start();
    QQuickWindow* main = fixture.windows->mainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));

    QTemporaryDir dir;
    const QString path = dir.filePath(row.key ? u"defaults.json"_s : u"known.json"_s);
    std::optional<UserDefaults> settings;
    std::optional<Store<QStringList>> own;
    if (row.key) {
        settings.emplace(path);
    } else {
        StoreEngine::Options options = HeldStore::optionsFor(path);
        options.own = true;
        own.emplace(options, Store<QStringList>::Format{[](const QByteArray&) { return std::optional(QStringList()); },
                                                        [](const QStringList& words) { return words.join(u'\n').toUtf8(); }});
    }
    const StoreLock held{path, std::chrono::milliseconds(0)};
    ASSERT_TRUE(held.held());
    if (settings) {
        settings->set(QString::fromLatin1(row.key), row.value);
        ASSERT_TRUE(settings->pending());
    } else {
        own->add([](QStringList& words) { words.append(u"announced"_s); });
        ASSERT_TRUE(own->pending());
    }

    fixture.windows->quit();
    EXPECT_EQ(fixture.windows->savingAtQuit(), row.yours);
    if (row.yours) {
        EXPECT_EQ(fixture.quits, 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return fixture.quits == 1; }, Waits::patient));
    } else {
        EXPECT_EQ(fixture.quits, 1);
        EXPECT_FALSE(main->isVisible());
    }
    // The run's end saves what waits, or marks it: the lock stays held.
    EXPECT_EQ(StoreEngine::saveAllAtQuit(), 1);
    EXPECT_EQ(StoreMarks::inPlace(path).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    ShellWindows, QuitWith,
    testing::Values(QuitWithCase{"ADateTheProgramKeeps", "settings.lastScanDate",
                                 QVariant(QDateTime(QDate(2024, 3, 9), QTime(14, 5, 33), Qt::UTC)), false},
                    QuitWithCase{"TheFindingsTheWatchAnnounced", nullptr, QVariant(), false},
                    QuitWithCase{"ASettingTheUserChose", "settings.emptyTrashAfterClean", QVariant(true), true}),
    [](const testing::TestParamInfo<QuitWithCase>& row) { return std::string(row.param.label); });

TEST(ShellWindows, OpensTheMainWindowAndTheSettingsWindowWithItsTabs)
{
    WindowsFixture fixture;
    fixture.windows->start();
    QQuickWindow* main = fixture.windows->mainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->objectName(), QStringLiteral("main"));
    EXPECT_EQ(main->size(), QSize(1100, 700));
    EXPECT_NE(find(main, "consumerRail"), nullptr);

    fixture.windows->openSettings(2);
    QQuickWindow* settings = fixture.windows->settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    EXPECT_NE(find(settings, "logsTab"), nullptr);
    for (const char* tab : {"settingsTab0", "settingsTab1", "settingsTab2", "settingsTab3"})
        EXPECT_NE(find(settings, tab), nullptr) << tab;

    const QImage picture = settings->grabWindow();
    ASSERT_FALSE(picture.isNull());
    // The status backdrop, not an empty window.
    const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    EXPECT_GT(middle.blue(), 40);
}

// The Settings window opens over the main window, and wholly on the screen wherever the
// main window stands, also at the screen's bottom left, partly off it. Before the mend it
// opened wherever the platform put a new window (the screen's top left here, its bottom
// left and partly below it on a desktop), whatever the main window.
TEST(ShellWindows, TheSettingsWindowOpensOverTheMainWindowWhollyOnTheScreen)
{
    WindowsFixture fixture;
    fixture.windows->start();
    QQuickWindow* main = fixture.windows->mainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    const QRect available = main->screen()->availableGeometry();
    for (const QPoint& at : {main->position(), QPoint(available.left() - 300, available.bottom() - 300)}) {
        main->setPosition(at);
        fixture.windows->openSettings(0);
        QQuickWindow* settings = fixture.windows->settingsWindow();
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
        // Its frame, title bar included, as the desktop draws it.
        const QRect frame = settings->frameGeometry();
        EXPECT_TRUE(available.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "×"
                                               << frame.height() << " on " << available.width() << "×"
                                               << available.height();
        // As near the main window's centre as the screen lets it be.
        const QRect mainFrame = main->frameGeometry();
        const QPoint wanted(mainFrame.left() + mainFrame.width() / 2 - frame.width() / 2,
                            mainFrame.top() + mainFrame.height() / 2 - frame.height() / 2);
        EXPECT_EQ(frame.x(), std::clamp(wanted.x(), available.left(), available.right() + 1 - frame.width()));
        EXPECT_EQ(frame.y(), std::clamp(wanted.y(), available.top(), available.bottom() + 1 - frame.height()));
        settings->close();
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(fixture.windows->settingsWindow(), nullptr);
    }
}

TEST(ShellWindows, ASettingsSwitchIsStoredAtOnce)
{
    WindowsFixture fixture;
    fixture.windows->openSettings(0);
    QQuickWindow* settings = fixture.windows->settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    QQuickItem* toggle = find(settings, "emptyTrashToggle");
    ASSERT_NE(toggle, nullptr);
    QQuickItem* control = QuickHost::findIn(toggle, QStringLiteral("settingsSwitch"));
    ASSERT_NE(control, nullptr);
    const bool before = AppSettings::shared().emptyTrashAfterClean();

    const QPointF centre = control->mapToScene(QPointF(control->width() / 2, control->height() / 2));
    QTest::mouseClick(settings, Qt::LeftButton, {}, centre.toPoint());
    EXPECT_EQ(AppSettings::shared().emptyTrashAfterClean(), !before);
    EXPECT_EQ(control->property("checked").toBool(), !before);
    // What the next run of the application reads: saved right after, off the window's thread.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return UserDefaults(UserDefaults::standardFilePath()).object(SettingsKey::emptyTrashAfterClean)
                   == QVariant(!before);
        },
        Waits::patient));

    // The setting changed elsewhere: the switch follows.
    AppSettings::shared().setEmptyTrashAfterClean(before);
    EXPECT_EQ(control->property("checked").toBool(), before);
}

TEST(ShellWindows, APendingCommandAfterLaunchOpensAClosedMainWindow)
{
    WindowsFixture fixture;
    // The status-bar label raises or opens the main window for a pending command, as the
    // application wires it at start-up.
    MenuBarLabel::Deps label;
    label.commands = &fixture.commands;
    label.launchFinished = [&] { return fixture.delegate->launchFinished(); };
    label.raiseMainWindow = [&] { return fixture.windows->raiseMainWindow(); };
    label.openMainWindow = [&] { fixture.windows->showMainWindow(); };
    MenuBarLabel menuBarLabel(std::move(label));
    fixture.windows->start();
    QPointer<QQuickWindow> first = fixture.windows->mainWindow();
    first->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, Waits::patient));

    // Before launch has finished a command waits for the next window.
    fixture.commands.request(AppCommand::open(BrimvelModule::clutter));
    EXPECT_EQ(fixture.windows->mainWindow(), nullptr);
    EXPECT_TRUE(fixture.commands.hasPending());

    fixture.delegate->applicationDidFinishLaunching();
    fixture.commands.request(AppCommand::open(BrimvelModule::optimize));
    QQuickWindow* second = fixture.windows->mainWindow();
    ASSERT_NE(second, nullptr);
    // The new window took the command when it came on screen.
    EXPECT_FALSE(fixture.commands.hasPending());
    auto* model = qvariant_cast<ContentViewModel*>(second->property("model"));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->selectedModule(), BrimvelModule::optimize);
}

TEST(ShellWindows, NavigateMenuFollowsThePowerUserDefault)
{
    WindowsFixture fixture;
    EXPECT_EQ(fixture.windows->navigateItems().size(), 10);
    UserDefaults::standard().set(QStringLiteral("brimvel.powerUser"), true);
    const QVariantList classic = fixture.windows->navigateItems();
    UserDefaults::standard().remove(QStringLiteral("brimvel.powerUser"));
    ASSERT_EQ(classic.size(), 8);
    EXPECT_EQ(classic.first().toMap().value(QStringLiteral("title")), QStringLiteral("Home"));
    EXPECT_EQ(classic.first().toMap().value(QStringLiteral("shortcut")), QStringLiteral("Ctrl+1"));
}

TEST(ShellWindows, SupportLinkCarriesTheMachine)
{
    WindowsFixture fixture;
    fixture.windows->contactSupport();
    ASSERT_EQ(fixture.opened.size(), 1);
    EXPECT_TRUE(fixture.opened[0].toString().startsWith(QStringLiteral("https://support.brimvel.app/?")));
    EXPECT_TRUE(fixture.opened[0].query(QUrl::FullyEncoded).contains(QStringLiteral("device=Test%20Machine")));
}

} // namespace
