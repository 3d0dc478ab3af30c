#include "QuickHelpers.h"
#include "RoomFakes.h"

#include "cleaning/CleanRoomAdapter.h"
#include "maintenance/MaintenanceWindowRooms.h"
#include "maintenance/SystemOptimizer.h"
#include "platform/UserDefaults.h"
#include "shared/OperationLogger.h"
#include "shell/MenuBarPanelModel.h"
#include "shell/ProtectedItemsModel.h"

#include "EditedSettings.h"
#include "FixtureFiles.h"
#include "support/TestEnvironment.h"
#include "uninstall/UninstallFixture.h"

#include "Waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <tuple>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString contentView = QStringLiteral("qrc:/qt/qml/Brimvel/shell/ContentView.qml");

// A main window's root view over fakes, on screen; access is granted.
struct ViewFixture : WindowWorld {
    QuickHost host;

    explicit ViewFixture(bool classic, const QString& defaultsFile = {},
                         std::function<std::unique_ptr<CleanRoomModel>()> clean = {},
                         std::function<std::unique_ptr<WindowRoomModel>()> optimize = {})
        : WindowWorld(classic, false, defaultsFile, std::move(clean), std::move(optimize))
    {
        access = true;
    }

    bool show(QSize size = QSize(1100, 700))
    {
        return host.load(contentView, {{QStringLiteral("model"), QVariant::fromValue<QObject*>(window.get())}}, size);
    }

    // The room view on screen.
    QQuickItem* roomView() const
    {
        QQuickItem* loader = host.find(QStringLiteral("roomLoader"));
        return loader ? qvariant_cast<QQuickItem*>(loader->property("item")) : nullptr;
    }
};

TEST(ShellViews, ConsumerShellKeepsARowsViewAndBuildsAnotherRowsViewAnew)
{
    ViewFixture fixture(false);
    ASSERT_TRUE(fixture.show()) << fixture.host.errors.toStdString();
    ASSERT_NE(fixture.host.find(QStringLiteral("consumerRail")), nullptr);
    QCoreApplication::processEvents();

    fixture.window->select(BrimvelModule::clean);
    QPointer<QQuickItem> cleaning = fixture.roomView();
    ASSERT_FALSE(cleaning.isNull());
    fixture.window->select(BrimvelModule::home);  // same row: the same view
    EXPECT_EQ(fixture.roomView(), cleaning.data());

    fixture.window->select(BrimvelModule::purge);  // the Home view again, as another row
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(cleaning.isNull());
    EXPECT_NE(fixture.roomView(), nullptr);
    EXPECT_EQ(fixture.window->detailView(), QStringLiteral("home"));
}

// A window room whose factory gave no view model (here the fake home room) is shown as
// its placeholder page: the room view would read a null model in every binding.
TEST(ShellViews, ARoomWithoutAViewModelShowsItsPlaceholder)
{
    ViewFixture fixture(false);
    ASSERT_TRUE(fixture.show()) << fixture.host.errors.toStdString();
    fixture.window->select(BrimvelModule::clean);
    QCoreApplication::processEvents();
    QQuickItem* room = fixture.roomView();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->objectName(), QStringLiteral("placeholderRoom"));
    EXPECT_TRUE(fixture.host.warnings.isEmpty()) << fixture.host.warnings.join(u'\n').toStdString();
}

TEST(ShellViews, ClassicShellSharesTheDashboardAndScansProtectionOnce)
{
    ViewFixture fixture(true);
    ASSERT_TRUE(fixture.show()) << fixture.host.errors.toStdString();
    ASSERT_NE(fixture.host.find(QStringLiteral("classicSidebar")), nullptr);

    QPointer<QQuickItem> dashboard = fixture.roomView();
    ASSERT_FALSE(dashboard.isNull());
    for (const BrimvelModule module : {BrimvelModule::activity, BrimvelModule::startup, BrimvelModule::smartCare})
        fixture.window->select(module);
    EXPECT_EQ(fixture.roomView(), dashboard.data());

    fixture.journal.entries.clear();
    fixture.window->select(BrimvelModule::protection);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dashboard.isNull());
    EXPECT_TRUE(fixture.journal.entries.contains(QStringLiteral("protection.scan")));
    EXPECT_TRUE(fixture.host.find(QStringLiteral("classicRoomChrome"))->isVisible());

    // Back to a plain room, then Protection again after a completed check: no new scan.
    fixture.window->select(BrimvelModule::clean);
    EXPECT_FALSE(fixture.host.find(QStringLiteral("classicRoomChrome"))->isVisible());
    fixture.rooms.protection->completed = true;
    fixture.journal.entries.clear();
    fixture.window->select(BrimvelModule::protection);
    EXPECT_FALSE(fixture.journal.entries.contains(QStringLiteral("protection.scan")));
}

TEST(ShellViews, RailAndSidebarRowsSelectTheirRooms)
{
    ViewFixture consumer(false);
    ASSERT_TRUE(consumer.show());
    QQuickItem* clutterRow = consumer.host.find(QStringLiteral("railRow_clutter"));
    ASSERT_NE(clutterRow, nullptr);
    consumer.host.click(clutterRow);
    EXPECT_EQ(consumer.window->selectedModule(), BrimvelModule::clutter);

    ViewFixture classic(true);
    ASSERT_TRUE(classic.show());
    classic.busy.setActive(BrimvelModule::purge);
    QQuickItem* purge = classic.host.find(QStringLiteral("sidebarButton_purge"));
    ASSERT_NE(purge, nullptr);
    QQuickItem* dot = QuickHost::findIn(purge, QStringLiteral("activityDot"));
    ASSERT_NE(dot, nullptr);
    EXPECT_TRUE(dot->isVisible());
    EXPECT_FALSE(QuickHost::findIn(classic.host.find(QStringLiteral("sidebarButton_clean")),
                                   QStringLiteral("activityDot"))->isVisible());
    classic.host.click(purge);
    EXPECT_EQ(classic.window->selectedModule(), BrimvelModule::purge);
}

// The classic sidebar lights the button of what the window shows: Home for the rooms the
// Dashboard stands for, and Protection (which has no button of its eight) as a button of
// its own, last, while it is shown. Before the mend no button was lit for either, and the
// Protection room the menu bar's "Review Findings" opens had no place in the sidebar.
TEST(ShellViews, ClassicSidebarLightsTheButtonOfWhatTheWindowShows)
{
    ViewFixture fixture(true);
    // The smallest window: 980 × 640 less the menu bar.
    ASSERT_TRUE(fixture.show(QSize(980, 612))) << fixture.host.errors.toStdString();
    QQuickItem* sidebar = fixture.host.find(QStringLiteral("classicSidebar"));
    ASSERT_NE(sidebar, nullptr);
    // The sidebar's buttons in order, and the lit ones.
    const auto buttons = [sidebar](bool litOnly) {
        QList<QQuickItem*> found;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName().startsWith(u"sidebarButton_") && item->isVisible()
                && (!litOnly || item->property("isSelected").toBool()))
                found.append(item);
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(sidebar);
        std::sort(found.begin(), found.end(), [sidebar](QQuickItem* a, QQuickItem* b) {
            return a->mapToItem(sidebar, QPointF()).y() < b->mapToItem(sidebar, QPointF()).y();
        });
        QStringList names;
        for (QQuickItem* item : found)
            names.append(item->objectName().mid(int(qstrlen("sidebarButton_"))));
        return names;
    };
    const QStringList eight{QStringLiteral("home"),    QStringLiteral("clean"),  QStringLiteral("uninstall"),
                            QStringLiteral("optimize"), QStringLiteral("analyze"), QStringLiteral("status"),
                            QStringLiteral("purge"),   QStringLiteral("installer")};

    const struct {
        BrimvelModule shown;
        const char* lit;
        bool ownButton;
    } steps[] = {{BrimvelModule::protection, "protection", true}, {BrimvelModule::smartCare, "home", false},
                 {BrimvelModule::protection, "protection", true}, {BrimvelModule::clean, "clean", false},
                 {BrimvelModule::startup, "home", false},         {BrimvelModule::activity, "home", false},
                 {BrimvelModule::analyze, "analyze", false}};
    for (const auto& step : steps) {
        fixture.window->select(step.shown);
        QCoreApplication::processEvents();
        const QString shown = BrimvelModules::rawValue(step.shown);
        EXPECT_EQ(buttons(true), QStringList{QString::fromUtf8(step.lit)}) << shown.toStdString();
        EXPECT_EQ(buttons(false), step.ownButton ? eight + QStringList{QStringLiteral("protection")} : eight)
            << shown.toStdString();
    }

    // The Protection button, clicked, keeps its room; the sidebar's Settings stays below it.
    fixture.window->select(BrimvelModule::protection);
    QCoreApplication::processEvents();
    QQuickItem* protection = fixture.host.find(QStringLiteral("sidebarButton_protection"));
    ASSERT_NE(protection, nullptr);
    fixture.host.click(protection);
    EXPECT_EQ(fixture.window->selectedModule(), BrimvelModule::protection);
    QQuickItem* settings = fixture.host.find(QStringLiteral("sidebarSettings"));
    ASSERT_NE(settings, nullptr);
    EXPECT_LE(protection->mapToItem(sidebar, QPointF(0, protection->height())).y() + 4,
              settings->mapToItem(sidebar, QPointF()).y())
        << "the Protection button ends at " << protection->mapToItem(sidebar, QPointF(0, protection->height())).y()
        << ", Settings begins at " << settings->mapToItem(sidebar, QPointF()).y();
    EXPECT_TRUE(fixture.host.warnings.isEmpty()) << fixture.host.warnings.join(u'\n').toStdString();
}

// The rooms both shells show with one view are titled as the shell's own list names them:
// the classic sidebar's "Uninstall" and "Analyze" open rooms titled so, the consumer rail's
// "Apps" and "Disk" rooms titled so. Before the mend both shells titled them "Apps" and
// "Disk", under sidebar buttons that said otherwise; later the classic sidebar's
// "Installer" still opened a room titled "Installers".
class SharedRoomTitles : public testing::TestWithParam<bool> {};

TEST_P(SharedRoomTitles, SayWhatTheShellsListSays)
{
    const bool classic = GetParam();
    ViewFixture fixture(classic);
    ASSERT_TRUE(fixture.show()) << fixture.host.errors.toStdString();
    const QString entryPrefix = classic ? u"sidebarButton_"_s : u"railRow_"_s;
    QList<BrimvelModule> rooms{BrimvelModule::uninstall, BrimvelModule::optimize, BrimvelModule::analyze,
                               BrimvelModule::status};
    // The rooms of the classic sidebar alone.
    if (classic)
        rooms << BrimvelModule::purge << BrimvelModule::installer;
    for (const BrimvelModule room : std::as_const(rooms)) {
        const QString raw = BrimvelModules::rawValue(room);
        QQuickItem* entry = fixture.host.find(entryPrefix + raw);
        ASSERT_NE(entry, nullptr) << raw.toStdString();
        const QString listed = entry->property("title").toString();
        ASSERT_FALSE(listed.isEmpty()) << raw.toStdString();
        fixture.window->select(room);
        QQuickItem* title = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QQuickItem* view = fixture.roomView();
            title = view ? QuickHost::findIn(view, u"roomTitle"_s) : nullptr;
            return title != nullptr;
        }, Waits::patient)) << raw.toStdString();
        EXPECT_EQ(title->property("text").toString(), listed) << raw.toStdString();
    }
    EXPECT_TRUE(fixture.host.warnings.isEmpty()) << fixture.host.warnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Shells, SharedRoomTitles, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "Classic" : "Consumer");
                         });

// The classic Clean room keeps its scan while other rooms are shown, and the Dashboard's
// Quick Clean ("Free up space in one click") opens it scanning; the sidebar's Clean opens it
// as it stands and scans nothing by itself. Before the mend Quick Clean opened a room that
// asked to be scanned, and leaving the room lost its scan.
TEST(ShellViews, ClassicCleanRoomKeepsItsScanAndQuickCleanScansIt)
{
    ASSERT_TRUE(FixtureFiles::write(TestEnvironment::home() + QStringLiteral("/Library/Caches/com.example/cache.db"),
                                    QByteArray(64 * 1024, 'c')));
    ViewFixture fixture(true, {}, [] { return std::make_unique<CleanRoomAdapter>(); });
    ASSERT_TRUE(fixture.show()) << fixture.host.errors.toStdString();
    const auto phase = [&fixture] {
        QQuickItem* room = fixture.roomView();
        return room && room->objectName() == u"cleanView" ? room->property("phase").toString() : QString();
    };

    fixture.window->select(BrimvelModule::clean);
    QCoreApplication::processEvents();
    EXPECT_EQ(phase(), QStringLiteral("idle"));
    fixture.window->select(BrimvelModule::home);

    fixture.center.post(quickCleanNotification, QVariant());
    EXPECT_EQ(fixture.window->selectedModule(), BrimvelModule::clean);
    ASSERT_TRUE(QTest::qWaitFor([&] { return phase() == u"results"; }, Waits::patient)) << phase().toStdString();
    QPointer<QObject> model = fixture.roomView()->property("model").value<QObject*>();

    fixture.window->select(BrimvelModule::home);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fixture.window->select(BrimvelModule::clean);
    QCoreApplication::processEvents();
    EXPECT_EQ(phase(), QStringLiteral("results"));
    EXPECT_EQ(fixture.roomView()->property("model").value<QObject*>(), model.data());

    // Quick Clean again over a kept scan shows it as it stands.
    fixture.window->select(BrimvelModule::home);
    fixture.center.post(quickCleanNotification, QVariant());
    EXPECT_EQ(phase(), QStringLiteral("results"));
    EXPECT_TRUE(fixture.host.warnings.isEmpty()) << fixture.host.warnings.join(u'\n').toStdString();
}

TEST(ShellViews, OnboardingCoversTheWindowUntilTheUserSkips)
{
    ViewFixture fixture(false);
    fixture.access = false;
    ASSERT_TRUE(fixture.show());
    QQuickItem* skip = fixture.host.find(QStringLiteral("fdaSkipButton"));
    ASSERT_NE(skip, nullptr);
    EXPECT_EQ(fixture.roomView(), nullptr);  // the detail area is empty meanwhile
    EXPECT_TRUE(fixture.journal.entries.contains(QStringLiteral("event fdaShown")));

    fixture.host.click(skip);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fixture.settings.settings->fdaLimitedMode());
    EXPECT_EQ(fixture.host.find(QStringLiteral("fdaSkipButton")), nullptr);
    EXPECT_NE(fixture.roomView(), nullptr);
    EXPECT_TRUE(fixture.checker->isPolling());
    fixture.checker->stopPolling();
}

// The Protected Items tab over `model`, at the Settings window's size.
bool showProtectedItems(QuickHost& host, ProtectedItemsModel& model)
{
    return host.load(QStringLiteral("qrc:/qt/qml/Brimvel/shell/ProtectedItemsTab.qml"),
                     {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}}, QSize(480, 424));
}

TEST(ShellViews, ProtectedItemsTabAddsAndRemovesFolders)
{
    SettingsFixture settings;
    settings.settings->setWhitelist({QStringLiteral("/Users/ada/Projects")});
    ProtectedItemsModel model(*settings.settings);
    QuickHost host;
    ASSERT_TRUE(showProtectedItems(host, model)) << host.errors.toStdString();

    QQuickItem* remove = host.find(QStringLiteral("removeProtectedButton"));
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->isEnabled());

    // What the folder chooser hands back.
    model.addFolder(QUrl::fromLocalFile(QStringLiteral("/Volumes/Photos Archive")));
    QCoreApplication::processEvents();
    QQuickItem* list = host.find(QStringLiteral("protectedList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->property("count").toInt(), 2);

    QQuickItem* row = nullptr;
    const bool foundRow = QTest::qWaitFor([&] {
        for (QQuickItem* path : QuickHost::findAll(list, QStringLiteral("protectedPath"))) {
            if (path->property("text").toString() == u"/Volumes/Photos Archive")
                row = path;
        }
        return row != nullptr;
    }, Waits::patient);
    ASSERT_TRUE(foundRow);
    host.click(row);
    EXPECT_EQ(model.selection(), QStringLiteral("/Volumes/Photos Archive"));
    EXPECT_TRUE(remove->isEnabled());

    host.click(remove);
    EXPECT_EQ(settings.settings->whitelist(), QStringList{QStringLiteral("/Users/ada/Projects")});
    EXPECT_FALSE(remove->isEnabled());
    settings.reload();
    EXPECT_EQ(settings.settings->whitelist(), QStringList{QStringLiteral("/Users/ada/Projects")});
}

// What the stored list holds that is no path is said in the tab, beside the paths.
TEST(ShellViews, ProtectedItemsTabSaysWhatItCannotUse)
{
    SettingsFixture settings;
    settings.defaults->set(QStringLiteral("settings.whitelist"),
                           QVariantList{QStringLiteral("/Users/ada/Projects"), qint64(7), QVariant()});
    settings.reload();
    ProtectedItemsModel model(*settings.settings);
    QuickHost host;
    ASSERT_TRUE(showProtectedItems(host, model)) << host.errors.toStdString();

    QQuickItem* note = host.find(QStringLiteral("protectedUnusableNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->property("text").toString().contains(QStringLiteral("“7”, “null”")))
        << note->property("text").toString().toStdString();
    QQuickItem* list = host.find(QStringLiteral("protectedList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->property("count").toInt(), 1);
}

// A path the settings file protects may name a file: its row shows a document, never a
// folder; a folder's row, and a path that names nothing, keep the folder. Before the mend
// every row showed a folder.
TEST(ShellViews, ProtectedItemsTabDrawsAFileAsAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Projects"));
    const QString file = dir.filePath(QStringLiteral("taxes.pdf"));
    const QString missing = dir.filePath(QStringLiteral("Gone"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(FixtureFiles::write(file, QByteArray("%PDF")));
    SettingsFixture settings;
    settings.settings->setWhitelist({folder, file, missing});
    ProtectedItemsModel model(*settings.settings);
    QuickHost host;
    ASSERT_TRUE(showProtectedItems(host, model)) << host.errors.toStdString();
    QQuickItem* list = host.find(QStringLiteral("protectedList"));
    ASSERT_NE(list, nullptr);

    // Each row's path and the symbol drawn before it.
    const auto symbols = [list] {
        QMap<QString, QString> shown;
        for (QQuickItem* path : QuickHost::findAll(list, QStringLiteral("protectedPath"))) {
            QQuickItem* kind = QuickHost::findIn(path->parentItem(), QStringLiteral("protectedKind"));
            shown.insert(path->property("text").toString(), kind ? kind->property("name").toString() : QString());
        }
        return shown;
    };
    const QMap<QString, QString> expected{{folder, QStringLiteral("folder.fill")},
                                          {file, QStringLiteral("doc.fill")},
                                          {missing, QStringLiteral("folder.fill")}};
    EXPECT_TRUE(QTest::qWaitFor([&] { return symbols() == expected; }, Waits::patient))
        << QStringList(symbols().values()).join(u", ").toStdString();
}

TEST(MenuBarPanelModel, ActionsBringTheApplicationForwardThenWaitOnTheBus)
{
    AppCommands commands;
    FakeUpdater updater;
    int activations = 0;
    MenuBarPanelModel::Deps deps;
    deps.commands = &commands;
    deps.activate = [&] { ++activations; };
    deps.updater = &updater;
    auto panel = std::make_unique<MenuBarPanelModel>(std::move(deps));

    panel->send(QStringLiteral("runSmartCare"));
    EXPECT_EQ(commands.take(), AppCommand::runSmartCare());
    panel->send(QStringLiteral("openBrimvel"));
    EXPECT_EQ(commands.take(), AppCommand::showWindow());
    panel->send(QStringLiteral("open"), QStringLiteral("status"));
    EXPECT_EQ(commands.take(), AppCommand::open(BrimvelModule::status));
    EXPECT_EQ(activations, 3);

    panel->send(QStringLiteral("open"), QStringLiteral("Status"));
    panel->send(QStringLiteral("launch"));
    EXPECT_FALSE(commands.take().has_value());
    EXPECT_EQ(activations, 3);
}

// The sentence the window's settings notice shows, as read (the word joiners that keep a path
// whole are not seen); empty while no notice shows.
QString shownNotice(const QuickHost& host)
{
    QQuickItem* notice = host.find(QStringLiteral("settingsNotice"));
    QQuickItem* sentence = notice ? QuickHost::findIn(notice, QStringLiteral("settingsNoticeText")) : nullptr;
    if (!sentence || !notice->isVisible())
        return {};
    return sentence->property("text").toString().remove(QChar(0x2060));
}

// Where the settings file in `folder` was set aside, as the folder holds it now.
QStringList setAsideFiles(const QString& folder)
{
    QStringList found;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("defaults.json.unreadable*")}, QDir::Files))
        found.append(QDir(folder).filePath(name));
    return found;
}

// A start over a settings file that cannot be read sets it aside with a save of its own, off
// the window's thread: the window's notice names where the file was set aside once it is
// there, and the file it names is there (also on a machine so busy that the save comes
// long after the window shows). Whether the notice names it, and the file it names.
std::optional<QString> noticeNamesTheFileSetAside(const QuickHost& host, const QString& folder)
{
    const auto named = [&host, &folder]() -> std::optional<QString> {
        const QString text = shownNotice(host);
        for (const QString& aside : setAsideFiles(folder)) {
            if (text.contains(aside))
                return aside;
        }
        return std::nullopt;
    };
    std::optional<QString> aside;
    if (!QTest::qWaitFor([&] { return (aside = named()).has_value(); }, Waits::patient))
        return std::nullopt;
    return aside;
}

// A settings file that could not be read (here with no last good copy; the protected
// paths its bytes still hold whole are kept) is said in the window itself, in both shells:
// where the file was set aside, which protected items were kept from it and that they
// need checking. The sentence stays, also in the next run, until the user dismisses it.
// The set-aside is a save's, which the window does not wait for: the notice names the file
// once it is set aside. (Before, the test looked for the file as soon as the window showed,
// and a save that came later, on a busy machine, left it not there yet.)
class SettingsNoticeTest : public testing::TestWithParam<bool> {};

TEST_P(SettingsNoticeTest, AnUnreadableSettingsFileIsSaidInTheWindowUntilDismissed)
{
    const bool classic = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("defaults.json"));
    ASSERT_TRUE(FixtureFiles::write(file, "{\"settings.whitelist\": [\"/Users/ada/Taxes\"],, }"));

    QString shownText;
    {
        ViewFixture fixture(classic, file);
        ASSERT_TRUE(fixture.show()) << fixture.host.errors.toStdString();
        const std::optional<QString> aside = noticeNamesTheFileSetAside(fixture.host, dir.path());
        ASSERT_TRUE(aside.has_value()) << shownNotice(fixture.host).toStdString();
        EXPECT_EQ(setAsideFiles(dir.path()), QStringList{*aside});
        QQuickItem* notice = fixture.host.find(QStringLiteral("settingsNotice"));
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
        QQuickItem* sentence = QuickHost::findIn(notice, QStringLiteral("settingsNoticeText"));
        ASSERT_NE(sentence, nullptr);
        shownText = shownNotice(fixture.host);
        EXPECT_TRUE(shownText.contains(QStringLiteral("protected items"))) << shownText.toStdString();
        EXPECT_TRUE(shownText.contains(QStringLiteral("Its protected items /Users/ada/Taxes were kept"))) << shownText.toStdString();
        EXPECT_EQ(sentence->property("textFormat").toInt(), int(Qt::PlainText));
        EXPECT_TRUE(fixture.host.warnings.isEmpty()) << fixture.host.warnings.join(u'\n').toStdString();
    }

    // The next run still says it, and the user's dismissal ends it for good.
    {
        ViewFixture fixture(classic, file);
        ASSERT_TRUE(fixture.show()) << fixture.host.errors.toStdString();
        QQuickItem* notice = fixture.host.find(QStringLiteral("settingsNotice"));
        ASSERT_NE(notice, nullptr);
        ASSERT_TRUE(notice->isVisible());
        QQuickItem* sentence = QuickHost::findIn(notice, QStringLiteral("settingsNoticeText"));
        EXPECT_EQ(sentence->property("text").toString().remove(QChar(0x2060)), shownText);
        QQuickItem* dismiss = QuickHost::findIn(notice, QStringLiteral("settingsNoticeDismiss"));
        ASSERT_NE(dismiss, nullptr);
        fixture.host.click(dismiss);
        QCoreApplication::processEvents();
        EXPECT_FALSE(notice->isVisible());
    }
    ViewFixture fixture(classic, file);
    ASSERT_TRUE(fixture.show()) << fixture.host.errors.toStdString();
    QQuickItem* notice = fixture.host.find(QStringLiteral("settingsNotice"));
    EXPECT_TRUE(notice == nullptr || !notice->isVisible());
}

// The moment the window cannot wait for, held: the save that sets the unreadable file aside
// stands where its record already names the name the file goes to and the file is not renamed
// yet. The window shows meanwhile and says that the file is being set aside, naming no file
// that is not there; once the save goes on, the notice names the file, which is there.
TEST_P(SettingsNoticeTest, TheNoticeNamesTheFileSetAsideOnlyOnceItIsThere)
{
    const bool classic = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("defaults.json"));
    ASSERT_TRUE(FixtureFiles::write(file, "{\"settings.whitelist\": [\"/Users/ada/Taxes\"],, }"));
    QSemaphore reached;
    QSemaphore goOn;
    UserDefaults::setAsideHook([&] {
        reached.release();
        goOn.acquire();
    });
    ViewFixture fixture(classic, file);
    // Let go before the settings go, which wait for their save.
    const auto unhook = qScopeGuard([&] {
        UserDefaults::setAsideHook({});
        goOn.release(1000);
    });
    ASSERT_TRUE(fixture.show()) << fixture.host.errors.toStdString();
    ASSERT_TRUE(reached.tryAcquire(1, Waits::patient)) << "the file was never set aside";
    QCoreApplication::processEvents();
    const QString meanwhile = shownNotice(fixture.host);
    EXPECT_TRUE(meanwhile.contains(QStringLiteral("it is setting the file aside"))) << meanwhile.toStdString();
    EXPECT_FALSE(meanwhile.contains(QStringLiteral(".unreadable"))) << meanwhile.toStdString();
    EXPECT_EQ(setAsideFiles(dir.path()), QStringList());

    goOn.release();
    const std::optional<QString> aside = noticeNamesTheFileSetAside(fixture.host, dir.path());
    ASSERT_TRUE(aside.has_value()) << shownNotice(fixture.host).toStdString();
    EXPECT_TRUE(QFileInfo::exists(*aside));
}

INSTANTIATE_TEST_SUITE_P(Shells, SettingsNoticeTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "Classic" : "Consumer");
                         });

struct BrokenFileNotice {
    const char* label;
    const char* text;       // the broken file
    const char* copy;       // its last good copy; none when null
    QStringList sentences;  // what the window's notice says of it, each whole
};

void PrintTo(const BrokenFileNotice& value, std::ostream* out)
{
    *out << value.label;
}

class BrokenFileInTheWindow : public testing::TestWithParam<std::tuple<BrokenFileNotice, bool>> {};

// What a settings file broken by hand still holds is said in the window, in both shells:
// the protected items kept, the shell choice kept, and protected items it names that could
// not be read. Before the mend, below a list left open, the window spoke of the shell
// choice alone, and of a list cut or written twice it said nothing that could not be read.
TEST_P(BrokenFileInTheWindow, SaysWhatWasKeptAndWhatCouldNotBeRead)
{
    const auto& [row, classic] = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(u"defaults.json"_s);
    ASSERT_TRUE(FixtureFiles::write(file, row.text));
    if (row.copy) {
        ASSERT_TRUE(FixtureFiles::write(UserDefaults::lastGoodPath(file), row.copy));
    }
    ViewFixture fixture(classic, file);
    ASSERT_TRUE(fixture.show()) << fixture.host.errors.toStdString();
    QQuickItem* notice = fixture.host.find(u"settingsNotice"_s);
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    QQuickItem* sentence = QuickHost::findIn(notice, u"settingsNoticeText"_s);
    ASSERT_NE(sentence, nullptr);
    // As read: the word joiners that keep a path whole are not seen.
    const QString shown = sentence->property("text").toString().remove(QChar(0x2060));
    for (const QString& words : row.sentences)
        EXPECT_TRUE(shown.contains(words)) << "missing: " << words.toStdString() << "\nshown: " << shown.toStdString();
    // Last, what the user is asked to do (while the file written anew is still being saved,
    // it also waits for that save).
    static const QRegularExpression asked(u"Check your protected items in Settings; Brimvel cleans nothing until "
                                          "(your settings are saved and )?you dismiss this notice\\.$"_s);
    EXPECT_TRUE(asked.match(shown).hasMatch()) << shown.toStdString();
    EXPECT_TRUE(fixture.host.warnings.isEmpty()) << fixture.host.warnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenFileInTheWindow,
    testing::Combine(
        testing::Values(
            BrokenFileNotice{"BelowAListLeftOpen",
                             "{\n  \"settings.scanPaths\": [\"/home/me\",\n  \"settings.whitelist\": "
                             "[\"/home/me/Taxes\"],\n  \"brimvel.powerUser\": true\n}\n",
                             nullptr,
                             {u"Its protected items /home/me/Taxes were kept; the rest of it could not be read."_s,
                              u"Its choice of the classic shell (\"brimvel.powerUser\") could still be read and was kept"_s}},
            BrokenFileNotice{"ItsListCut", "{\n  \"settings.whitelist\": [\"/home/me/Taxes\", \"/home/me/Ke",
                             R"({"settings.whitelist": ["/home/me/Old"]})",
                             {u"the settings were read from their last good copy. Its protected items could not be read."_s}},
            BrokenFileNotice{"WrittenTwiceTheSecondCut",
                             "{\n  \"settings.whitelist\": [\"/home/me/Taxes\"],\n  \"settings.whitelist\": "
                             "[\"/home/me/Keep\", \"/home/me/Ph",
                             nullptr,
                             {u"Its protected items /home/me/Taxes were kept; the rest of it could not be read. Other "
                               "protected items it names could not be read."_s}},
            // A line the user commented out is taken out: said, never kept as the file's.
            BrokenFileNotice{"ShellChoiceCommentedOut",
                             "{\n  \"settings.whitelist\": [\"/home/me/Taxes\"],\n  // \"brimvel.powerUser\": true,\n  "
                             "\"settings.logRetentionDays\": 45\n}\n",
                             R"({"brimvel.powerUser": true})",
                             {u"Its protected items /home/me/Taxes were kept; the rest of it could not be read. Its choice "
                               "of shell (\"brimvel.powerUser\") is commented out, so it was taken out;"_s}},
            // The last good copy's protected items hold: said, so that the user does not take
            // the settings for protecting nothing.
            BrokenFileNotice{"ProtectedListCommentedOut",
                             "{\n  # \"settings.whitelist\": [\"/home/me/Taxes\"],\n  \"settings.logRetentionDays\": 45,\n}\n",
                             R"({"settings.whitelist": ["/home/me/Old"]})",
                             {u"the settings were read from their last good copy. Its protected items are commented out, "
                               "so none were kept from it; the last good copy's protected items still hold."_s}},
            BrokenFileNotice{"ProtectedListCommentedOutOverACopyThatProtectsNothing",
                             "{\n  # \"settings.whitelist\": [\"/home/me/Taxes\"],\n  \"settings.logRetentionDays\": 45,\n}\n",
                             R"({"settings.logRetentionDays": 30})",
                             {u"the settings were read from their last good copy. Its protected items are commented out, "
                               "so none were kept from it. "_s}}),
        testing::Values(false, true)),
    [](const testing::TestParamInfo<std::tuple<BrokenFileNotice, bool>>& param) {
        return std::string(std::get<0>(param.param).label) + (std::get<1>(param.param) ? "Classic" : "Consumer");
    });

struct EditedFileNotice {
    const char* label;
    QByteArray (*bytes)();  // the file as a hand edit or an editor left it
    QStringList sentences;  // what the window's notice says of it once it is set aside, each whole
};

void PrintTo(const EditedFileNotice& value, std::ostream* out)
{
    *out << value.label;
}

class EditedFileInTheWindow : public testing::TestWithParam<std::tuple<EditedFileNotice, bool>> {};

// A settings file larger than the settings' bound, or saved by an editor in UTF-16, is read
// for what it still holds by the save that sets it aside (off the window's thread), and the
// window says what was kept, in both shells. Before the mend it was set aside unread: the
// window never named the protected items, and the settings protected nothing.
TEST_P(EditedFileInTheWindow, SaysWhatWasKeptOnceTheFileIsSetAside)
{
    const auto& [row, classic] = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(u"defaults.json"_s);
    ASSERT_TRUE(FixtureFiles::write(file, row.bytes()));
    ViewFixture fixture(classic, file);
    ASSERT_TRUE(fixture.show()) << fixture.host.errors.toStdString();
    QQuickItem* notice = fixture.host.find(u"settingsNotice"_s);
    ASSERT_NE(notice, nullptr);
    QQuickItem* sentence = QuickHost::findIn(notice, u"settingsNoticeText"_s);
    ASSERT_NE(sentence, nullptr);
    // As read: the word joiners that keep a path whole are not seen.
    const auto shown = [sentence] { return sentence->property("text").toString().remove(QChar(0x2060)); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown().contains(u"the file was set aside at "_s); }, Waits::patient))
        << shown().toStdString();
    EXPECT_TRUE(notice->isVisible());
    for (const QString& words : row.sentences)
        EXPECT_TRUE(shown().contains(words)) << "missing: " << words.toStdString() << "\nshown: " << shown().toStdString();
    EXPECT_EQ(fixture.settings.settings->whitelist(), QStringList{u"/home/me/Taxes"_s});
    EXPECT_TRUE(fixture.host.warnings.isEmpty()) << fixture.host.warnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, EditedFileInTheWindow,
    testing::Combine(
        testing::Values(
            EditedFileNotice{"OfTwoMegabytes", EditedSettings::twoMegabytes,
                             {u"Its protected items /home/me/Taxes were kept; the rest of it could not be read."_s}},
            EditedFileNotice{"SavedInUtf16",
                             [] { return EditedSettings::encoded(EditedSettings::withAStrayComma(), QStringConverter::Utf16LE, true); },
                             {u"Its protected items /home/me/Taxes were kept; the rest of it could not be read."_s}},
            EditedFileNotice{"LargerThanTheRescueReads",
                             [] {
                                 return EditedSettings::keptAtTheTop() + "  \"settings.note\": \""
                                        + QByteArray(UserDefaults::maxRescueBytes, 'x') + "\"\n}\n";
                             },
                             {u"Its protected items /home/me/Taxes were kept; the rest of it could not be read. Only its "
                               "first 16 MB were read: protected items or a choice of shell it names past them could not be "
                               "read."_s}}),
        testing::Values(false, true)),
    [](const testing::TestParamInfo<std::tuple<EditedFileNotice, bool>>& param) {
        return std::string(std::get<0>(param.param).label) + (std::get<1>(param.param) ? "Classic" : "Consumer");
    });

// The Optimize room, which both shells show, says above the tasks that need the
// administrator that this copy runs no administrator steps, and how to install one that does.
class OptimizeWithoutAdministratorSteps : public testing::TestWithParam<bool> {};

TEST_P(OptimizeWithoutAdministratorSteps, TheRoomSaysSoAboveItsTasks)
{
    RunnerWithoutAdministratorSteps runner(ProcessSeal::Start::programNotRoots);
    Journal journal;
    const std::unique_ptr<Analytics> analytics = recordingAnalytics(&journal);
    ModuleStateManager modules;
    QTemporaryDir logs;
    OperationLogger logger{OperationLogger::Deps{logs.path(), {}, QTimeZone::utc()}};
    ViewFixture fixture(GetParam(), {}, {}, [&]() -> std::unique_ptr<WindowRoomModel> {
        OptimizeCore::Deps deps;
        deps.helper = &runner;
        deps.catalogue = [] { return SystemOptimizer::availableOperations(u"/Users/ann"_s, 501); };
        deps.toolExists = [](const QString&) { return true; };
        deps.logger = &logger;
        return std::make_unique<OptimizeWindowRoom>(
            std::make_unique<OptimizeViewModel>(std::move(deps), OptimizeViewModel::Deps{analytics.get(), &modules}));
    });
    ASSERT_TRUE(fixture.show()) << fixture.host.errors.toStdString();
    fixture.window->select(BrimvelModule::optimize);
    QCoreApplication::processEvents();
    QQuickItem* room = fixture.roomView();
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(room->objectName(), u"optimizeView"_s);
    QQuickItem* note = QuickHost::findIn(room, u"administratorStepsNote"_s);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_GT(note->height(), 0);
    const QString said = note->property("text").toString();
    EXPECT_EQ(said, runner.withoutAdministratorSteps().value_or(QString()));
    EXPECT_TRUE(said.startsWith(u"This copy of Brimvel runs no administrator steps"_s)) << said.toStdString();
    EXPECT_TRUE(fixture.host.warnings.isEmpty()) << fixture.host.warnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Shells, OptimizeWithoutAdministratorSteps, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "Classic" : "Consumer");
                         });

// The cards and controls shown below `item`: glass cards and buttons of every kind.
QList<QQuickItem*> cardsAndControls(QQuickItem* item)
{
    QList<QQuickItem*> found;
    if (!item->isVisible() || QString::fromUtf8(item->metaObject()->className()).contains(u"WarmUp"))
        return found;
    const QString type = QString::fromUtf8(item->metaObject()->className());
    if (item->width() > 0 && item->height() > 0
        && (item->inherits("QQuickAbstractButton") || type.startsWith(u"LuminousGlass_QML")))
        found.append(item);
    for (QQuickItem* child : item->childItems())
        found += cardsAndControls(child);
    return found;
}

// The smallest window (980 × 640) with the notice of an unreadable settings file above the
// rooms: in both shells every room's cards and controls can be reached, each seen whole
// or scrolled to.
class SmallestWindowWithANotice : public testing::TestWithParam<bool> {};

TEST_P(SmallestWindowWithANotice, EveryRoomsCardsAndControlsCanBeReached)
{
    const bool classic = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("defaults.json"));
    ASSERT_TRUE(FixtureFiles::write(file, "{\"settings.whitelist\": [\"/Users/ada/Taxes\"],, }"));
    ViewFixture fixture(classic, file);
    ASSERT_TRUE(fixture.host.load(contentView, {{QStringLiteral("model"), QVariant::fromValue<QObject*>(fixture.window.get())}},
                                  QSize(980, 640)))
        << fixture.host.errors.toStdString();
    QQuickItem* notice = fixture.host.find(QStringLiteral("settingsNotice"));
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(notice->isVisible());
    QQuickItem* detail = fixture.host.find(classic ? QStringLiteral("classicDetail") : QStringLiteral("consumerDetail"));
    ASSERT_NE(detail, nullptr);

    const QList<BrimvelModule>& rooms = classic ? BrimvelModules::classicCases() : BrimvelModules::consumerMenuCases();
    for (const BrimvelModule room : rooms) {
        fixture.window->select(room);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !cardsAndControls(detail).isEmpty(); }, Waits::patient))
            << BrimvelModules::rawValue(room).toStdString();
        QTest::qWait(150);
        const QList<QQuickItem*> shown = cardsAndControls(detail);
        for (QQuickItem* item : shown)
            EXPECT_EQ(QuickHost::outOfReach(item, detail), QString()) << BrimvelModules::rawValue(room).toStdString();
    }
    EXPECT_TRUE(fixture.host.warnings.isEmpty()) << fixture.host.warnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Shells, SmallestWindowWithANotice, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "Classic" : "Consumer");
                         });

// The rows of the Apps room on screen, each with the name it shows.
QList<QQuickItem*> appRows(QQuickItem* item)
{
    QList<QQuickItem*> found;
    if (!item->isVisible())
        return found;
    if (item->objectName() == u"appsRow"_s)
        found.append(item);
    for (QQuickItem* child : item->childItems())
        found += appRows(child);
    return found;
}

QString rowUnder(QQuickItem* root, QPointF scenePoint)
{
    for (QQuickItem* row : appRows(root)) {
        if (row->contains(row->mapFromScene(scenePoint)))
            return row->property("name").toString();
    }
    return {};
}

class NoticeUnderAPress : public testing::TestWithParam<bool> {};

// The user presses on the Apps room's second row; before the release, a save of the
// settings fails and the window's notice appears ("couldn't save your settings …"); the
// pointer trembles by a point, and the button comes up. The row under the pointer is the
// one pressed from the press to the release, and the click ticks it; the notice takes its
// place once the button is up. Before the mend the notice pushed the list down at once:
// "Example" lay under the pointer, and the press on "Lookalike" ticked nothing.
TEST_P(NoticeUnderAPress, NeverMovesTheRowUnderThePointer)
{
    const bool classic = GetParam();
    MacTree tree;
    tree.app(tree.applications(), u"Example"_s, u"com.example.App"_s, 900'000);
    tree.app(tree.applications(), u"Lookalike"_s, u"com.example.Lookalike"_s, 600'000);
    tree.app(tree.applications(), u"Browser"_s, u"com.example.Browser"_s, 300'000);
    const PathRoots before = PathRoots::current();
    PathRoots::setCurrent(tree.roots());
    const auto restore = qScopeGuard([&before] { PathRoots::setCurrent(before); });

    QTemporaryDir dir;
    const QString folder = dir.filePath(u"config"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    ViewFixture fixture(classic, folder + u"/defaults.json"_s);
    ASSERT_TRUE(fixture.show(QSize(980, 640))) << fixture.host.errors.toStdString();
    fixture.window->select(BrimvelModule::uninstall);
    QQuickItem* root = fixture.host.window.contentItem();
    ASSERT_TRUE(QTest::qWaitFor([&] { return appRows(root).size() == 3; }, 10'000));
    QTest::qWait(200);
    ASSERT_EQ(fixture.window->settingsNotice(), QString());
    QQuickItem* aimed = nullptr;
    for (QQuickItem* row : appRows(root)) {
        if (row->property("name").toString() == u"Lookalike"_s)
            aimed = row;
    }
    ASSERT_NE(aimed, nullptr);
    const QPointF point = aimed->mapToScene(QPointF(aimed->width() / 2, aimed->height() / 2));
    ASSERT_EQ(rowUnder(root, point), u"Lookalike"_s);

    QTest::mousePress(&fixture.host.window, Qt::LeftButton, {}, point.toPoint());
    // The settings' folder becomes a file: the next save fails, and the window says so.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(FixtureFiles::write(folder, "in the way"));
    fixture.settings.settings->setEmptyTrashAfterClean(!fixture.settings.settings->emptyTrashAfterClean());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.window->settingsNotice().isEmpty(); }, 10'000));
    QTest::qWait(200);
    EXPECT_EQ(rowUnder(root, point), u"Lookalike"_s) << "the notice moved the list under the pressed pointer";
    QTest::mouseMove(&fixture.host.window, point.toPoint() + QPoint(1, 0));
    QTest::qWait(50);
    EXPECT_EQ(rowUnder(root, point + QPointF(1, 0)), u"Lookalike"_s);
    QTest::mouseRelease(&fixture.host.window, Qt::LeftButton, {}, point.toPoint() + QPoint(1, 0));

    EXPECT_TRUE(QTest::qWaitFor([&] { return aimed->property("checked").toBool(); }, 5'000)) << "the aimed row is not ticked";
    for (QQuickItem* row : appRows(root)) {
        if (row != aimed) {
            EXPECT_FALSE(row->property("checked").toBool()) << row->property("name").toString().toStdString();
        }
    }
    // Once the button is up, the notice shows above the rooms.
    QQuickItem* notice = fixture.host.find(u"settingsNotice"_s);
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice->isVisible() && notice->height() > 0; }, 2'000));
    EXPECT_TRUE(fixture.host.warnings.isEmpty()) << fixture.host.warnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Shells, NoticeUnderAPress, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "Classic" : "Consumer");
                         });

} // namespace
