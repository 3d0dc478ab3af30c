#include "FixedFindingLookup.h"
#include "FixtureFiles.h"
#include "MaintenanceFakes.h"
#include "QmlFixture.h"
#include "QuickHelpers.h"
#include "StartupFixture.h"
#include "maintenance/MaintenanceWindowRooms.h"
#include "maintenance/OptimizeViewModel.h"
#include "maintenance/PurgeViewModel.h"
#include "maintenance/StartupViewModel.h"
#include "maintenance/SystemOptimizer.h"
#include "platform/PathRoots.h"
#include "shared/Analytics.h"
#include "shared/ByteCount.h"
#include "shared/ModuleStateManager.h"
#include "shared/OperationLogger.h"
#include "shared/PrivilegedBatch.h"

#include "Waits.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QQmlContext>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Finds an item by name below `parent` in the visual tree (popups included when the
// parent is the window's content item).
constexpr auto findIn = &QuickHost::findIn;

QStringList textsOf(QQuickItem* parent, const QString& name)
{
    QStringList texts;
    if (!parent)
        return texts;
    if (parent->objectName() == name && parent->isVisible())
        texts << parent->property("text").toString();
    for (QQuickItem* child : parent->childItems())
        texts << textsOf(child, name);
    return texts;
}

class RoomFixture : public QmlFixture {
protected:
    QQuickItem* anywhere(const QString& name) const { return findIn(window->contentItem(), name); }
    bool visible(const QString& name) const
    {
        QQuickItem* item = anywhere(name);
        return item && item->isVisible();
    }
    QString text(QQuickItem* parent, const QString& name) const
    {
        QQuickItem* item = findIn(parent, name);
        EXPECT_NE(item, nullptr) << "no " << name.toStdString();
        return item ? item->property("text").toString() : QString();
    }
    bool waitFor(const std::function<bool()>& condition)
    {
        const bool met = QTest::qWaitFor(condition, Waits::patient);
        settle();
        return met;
    }
};

class StartupRoom : public RoomFixture {
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        StartupCore::Deps deps = tree.coreDeps(runner, analytics, trasher);
        deps.printDisabled = [this](QString domain) -> QCoro::Task<Fallible<QString>> {
            if (printGate)
                co_await printGate->wait();
            if (!launchctlAnswers)
                co_return FakeRunner::notStarted(QStringLiteral("/bin/launchctl"));
            co_return StartupTree::recordedDisabled(domain);
        };
        deps.toolExists = [this](const QString&) { return launchctlAnswers; };
        StartupViewModel::Deps viewDeps;
        viewDeps.protection = &lookup;
        viewDeps.reveal = [this](const QString& path) { revealed << path; };
        viewDeps.openLoginItems = [this] { ++loginItems; };
        model = std::make_unique<StartupViewModel>(std::move(deps), std::move(viewDeps));
        engine->rootContext()->setContextProperty(u"startupModel"_s, model.get());
    }

    void TearDown() override
    {
        RoomFixture::TearDown();
        model.reset();
    }

    QQuickItem* loadRoom(int width = 1100, int height = 1600)
    {
        return load(u"StartupView { model: startupModel; scrolls: true; anchors.fill: parent }"_s, width, height);
    }

    QQuickItem* row(const QString& label) const { return anywhere(u"startupRow:"_s + label); }

    // A property list among the user's launch agents, with these keys.
    void writeAgent(const QString& fileName, const QByteArray& keys)
    {
        QFile plist(tree.userAgents() + u'/' + fileName);
        ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
        plist.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n" + keys
                    + "</dict></plist>\n");
    }

    StartupTree tree;
    FakeRunner runner;
    FakeTrasher trasher;
    FixedFindingLookup lookup;
    Analytics analytics{Analytics::Deps{std::make_shared<RecordingSink>(), {}, {}, {}}};
    std::unique_ptr<StartupViewModel> model;
    Gate* printGate = nullptr;
    bool launchctlAnswers = true;
    QStringList revealed;
    int loginItems = 0;
};

TEST_F(StartupRoom, AFirstScanShowsOnlyTheScanningCardAndTheFooter)
{
    Gate gate;
    printGate = &gate;
    loadRoom();
    EXPECT_TRUE(visible(u"scanningCard"_s));
    EXPECT_FALSE(visible(u"sectionScroller"_s));
    EXPECT_TRUE(visible(u"startupFooter"_s));
    EXPECT_FALSE(anywhere(u"refreshButton"_s)->isEnabled());
    gate.open();
    ASSERT_TRUE(waitFor([&] { return !model->state().isScanning; }));
    EXPECT_FALSE(visible(u"scanningCard"_s));
    EXPECT_TRUE(anywhere(u"refreshButton"_s)->isEnabled());
}

TEST_F(StartupRoom, SectionCardsRowsAndBadges)
{
    lookup.levels.insert(tree.daemons() + u"/com.vendor.daemon.plist"_s, ProtectionLevel::dangerous);
    loadRoom();
    ASSERT_TRUE(waitFor([&] { return row(u"com.vendor.daemon"_s) != nullptr; }));

    EXPECT_EQ(textsOf(window->contentItem(), u"sectionTitle"_s),
              (QStringList{"Broken", "Your account", "All users", "System"}));
    EXPECT_EQ(textsOf(window->contentItem(), u"passwordNote"_s), QStringList{"asks for your password"});
    EXPECT_FALSE(findIn(anywhere(u"sectionCard:System"_s), u"passwordNote"_s) == nullptr);

    // The first row of a card has no hairline; the others have one.
    EXPECT_FALSE(findIn(row(u"com.example.backup"_s), u"rowHairline"_s)->isVisible());
    EXPECT_TRUE(findIn(row(u"com.oldtool.helper"_s), u"rowHairline"_s)->isVisible());

    QQuickItem* oldTool = row(u"com.oldtool.helper"_s);
    EXPECT_EQ(text(oldTool, u"rowName"_s), u"OldTool"_s);
    EXPECT_EQ(text(oldTool, u"rowDetail"_s), u"com.oldtool.helper points to an app that is no longer installed."_s);
    EXPECT_EQ(textsOf(oldTool, u"badgeLabel"_s), (QStringList{"At login", "Always running", "Broken"}));
    EXPECT_TRUE(findIn(oldTool, u"trashButton"_s)->isVisible());
    EXPECT_FALSE(findIn(row(u"com.gone.daemon"_s), u"trashButton"_s)->isVisible());
    EXPECT_TRUE(findIn(row(u"com.acme.sync.updater"_s), u"startupIcon"_s)->isVisible());

    QQuickItem* garbage = row(u"org.example.garbage"_s);
    EXPECT_EQ(textsOf(garbage, u"badgeLabel"_s), QStringList{"Unreadable"});
    EXPECT_FALSE(findIn(garbage, u"rowSwitch"_s)->isEnabled());
    EXPECT_FALSE(findIn(garbage, u"rowDetail"_s)->isVisible());

    QQuickItem* switchedOff = row(u"local.switched-off"_s);
    EXPECT_FALSE(findIn(switchedOff, u"rowSwitch"_s)->property("checked").toBool());
    EXPECT_TRUE(findIn(row(u"com.external.disk"_s), u"rowSwitch"_s)->property("checked").toBool());

    QQuickItem* daemon = row(u"com.vendor.daemon"_s);
    ASSERT_TRUE(findIn(daemon, u"protectionFlag"_s)->isVisible());
    EXPECT_FALSE(findIn(row(u"com.external.disk"_s), u"protectionFlag"_s)->isVisible());
    QSignalSpy protection(root, SIGNAL(selectProtection()));
    click(findIn(daemon, u"protectionFlag"_s));
    EXPECT_EQ(protection.count(), 1);
}

TEST_F(StartupRoom, FlippingASwitchAsksTheCoreAndFollowsItsAnswer)
{
    loadRoom();
    ASSERT_TRUE(waitFor([&] { return row(u"local.switched-off"_s) != nullptr; }));
    Gate gate;
    runner.commandGate = &gate;
    QQuickItem* control = findIn(row(u"local.switched-off"_s), u"rowSwitch"_s);
    click(control);
    ASSERT_EQ(runner.commands.size(), 1);
    EXPECT_EQ(runner.commands.first().arguments, (QStringList{"enable", "gui/501/local.switched-off"}));
    // Busy: the switch waits, and stays where the core has it.
    EXPECT_FALSE(control->isEnabled());
    EXPECT_FALSE(control->property("checked").toBool());
    gate.open();
    ASSERT_TRUE(waitFor([&] { return model->state().busyItemIDs.isEmpty(); }));
    control = findIn(row(u"local.switched-off"_s), u"rowSwitch"_s);
    EXPECT_TRUE(control->isEnabled());
    // launchd still lists it disabled: the switch stays off and the row says why.
    EXPECT_FALSE(control->property("checked").toBool());
    EXPECT_TRUE(findIn(row(u"local.switched-off"_s), u"rowError"_s)->isVisible());
}

TEST_F(StartupRoom, TrashingABrokenAgentAsksFirst)
{
    loadRoom();
    ASSERT_TRUE(waitFor([&] { return row(u"com.oldtool.helper"_s) != nullptr; }));
    click(findIn(row(u"com.oldtool.helper"_s), u"trashButton"_s));
    ASSERT_TRUE(waitFor([&] { return visible(u"confirmationTitle"_s); }));
    EXPECT_EQ(anywhere(u"confirmationTitle"_s)->property("text").toString(), u"Move this startup item to Trash?"_s);
    EXPECT_EQ(anywhere(u"confirmationMessage"_s)->property("text").toString(),
              u"com.oldtool.helper points to an app that is no longer installed."_s);
    click(anywhere(u"confirmationCancel"_s));
    ASSERT_TRUE(waitFor([&] { return !visible(u"confirmationTitle"_s); }));
    EXPECT_TRUE(trasher.paths.isEmpty());

    click(findIn(row(u"com.oldtool.helper"_s), u"trashButton"_s));
    ASSERT_TRUE(waitFor([&] { return visible(u"confirmationAction"_s); }));
    click(anywhere(u"confirmationAction"_s));
    ASSERT_TRUE(waitFor([&] { return row(u"com.oldtool.helper"_s) == nullptr; }));
    EXPECT_EQ(trasher.paths, QStringList{tree.userAgents() + u"/com.oldtool.helper.plist"_s});
}

TEST_F(StartupRoom, NothingFoundShowsNoCardOnlyTheFooter)
{
    QDir(tree.userAgents()).removeRecursively();
    QDir(tree.allUsersAgents()).removeRecursively();
    QDir(tree.daemons()).removeRecursively();
    loadRoom();
    ASSERT_TRUE(waitFor([&] { return !model->state().isScanning; }));
    EXPECT_TRUE(textsOf(window->contentItem(), u"sectionTitle"_s).isEmpty());
    EXPECT_FALSE(visible(u"scanningCard"_s));
    EXPECT_TRUE(visible(u"startupFooter"_s));
    click(anywhere(u"loginItemsLink"_s));
    EXPECT_EQ(loginItems, 1);
}

// Shows a tool tip at once and gives its text item.
QQuickItem* openedToolTipText(QObject* tip)
{
    if (!tip)
        return nullptr;
    tip->setProperty("delay", 0);
    tip->setProperty("visible", true);
    if (!QTest::qWaitFor([tip] { return tip->property("opened").toBool(); }, Waits::patient))
        return nullptr;
    return tip->property("contentItem").value<QQuickItem*>();
}

// A name is outside data: its tool tip shows it as written, never as markup.
TEST_F(StartupRoom, ANameThatLooksLikeMarkupShowsAsWritten)
{
    const QString label = u"<b>Bold</b><img src=\"http://example.com/x.png\">"_s;
    writeAgent(u"markup.plist"_s, R"(<key>Label</key><string>&lt;b&gt;Bold&lt;/b&gt;&lt;img src="http://example.com/x.png"&gt;</string>
<key>ProgramArguments</key><array><string>/bin/true</string></array>
)");
    loadRoom();
    ASSERT_TRUE(waitFor([&] { return row(label) != nullptr; }));
    EXPECT_EQ(text(row(label), u"rowName"_s), label);

    QQuickItem* tipText = openedToolTipText(row(label)->findChild<QObject*>(u"rowNameToolTip"_s));
    ASSERT_NE(tipText, nullptr);
    EXPECT_EQ(tipText->property("text").toString(), label);
    EXPECT_EQ(tipText->property("textFormat").toInt(), 0) << "not Text.PlainText";
}

// A row's "…" menu holds one entry, "Reveal in Finder", as the Clean room's rows name theirs;
// choosing it reveals the item's property list. Before the mend it read "Reveal in Files"
// away from a Mac.
TEST_F(StartupRoom, ARowsMenuRevealsItsPropertyListInFinder)
{
    loadRoom();
    ASSERT_TRUE(waitFor([&] { return row(u"com.example.backup"_s) != nullptr; }));
    QQuickItem* more = findIn(row(u"com.example.backup"_s), u"rowMenu"_s);
    ASSERT_NE(more, nullptr);
    click(more);
    QQuickItem* reveal = nullptr;
    ASSERT_TRUE(waitFor([&] {
        reveal = anywhere(u"revealItem"_s);
        return reveal && reveal->isVisible();
    })) << "the menu never opened";
    EXPECT_EQ(reveal->property("text").toString().toStdString(), "Reveal in Finder");
    click(reveal);
    EXPECT_EQ(revealed, QStringList{tree.userAgents() + u"/com.example.backup.plist"_s});
}

// Every visible item below `item` whose name passes `wanted`.
QList<QQuickItem*> visibleItems(QQuickItem* item, const std::function<bool(const QString&)>& wanted)
{
    QList<QQuickItem*> found;
    if (!item || !item->isVisible())
        return found;
    if (wanted(item->objectName()))
        found.append(item);
    for (QQuickItem* child : item->childItems())
        found += visibleItems(child, wanted);
    return found;
}

// The card that holds a row.
QQuickItem* cardOf(QQuickItem* item)
{
    for (QQuickItem* up = item; up; up = up->parentItem()) {
        if (up->objectName().startsWith(u"sectionCard:"_s))
            return up;
    }
    return nullptr;
}

// The room as wide as the main window leaves it beside the rail: at the window's smallest
// size (980 points less the 220-point rail), at its first size and on a large screen.
class StartupRoomWidths : public StartupRoom, public ::testing::WithParamInterface<int> {};

// A long name, three badges, the protection flag and the Trash button in one row: the
// name shortens in the middle, the badges wrap, and every control stays inside its card.
TEST_P(StartupRoomWidths, EveryControlOfARowStaysInsideItsCard)
{
    const QString longName = u"Extremely Long Application Name For A Helper That Nobody Remembers Installing"_s;
    writeAgent(u"com.example.long.plist"_s, R"(<key>Label</key><string>com.example.long</string>
<key>ProgramArguments</key><array><string>/Applications/)" + longName.toUtf8() + R"(.app/Contents/MacOS/helper</string></array>
<key>RunAtLoad</key><true/>
<key>KeepAlive</key><true/>
)");
    lookup.levels.insert(tree.userAgents() + u"/com.example.long.plist"_s, ProtectionLevel::dangerous);

    const int width = GetParam();
    QQuickItem* room = loadRoom(width, 640);
    ASSERT_TRUE(waitFor([&] { return row(u"com.example.long"_s) != nullptr && !model->state().isScanning; }));
    QQuickItem* longRow = row(u"com.example.long"_s);
    ASSERT_NE(longRow, nullptr);
    ASSERT_TRUE(findIn(longRow, u"trashButton"_s)->isVisible());
    ASSERT_TRUE(findIn(longRow, u"protectionFlag"_s)->isVisible());
    EXPECT_EQ(textsOf(longRow, u"badgeLabel"_s), (QStringList{"At login", "Always running", "Broken", "Dangerous"}));
    QQuickItem* name = findIn(longRow, u"rowName"_s);
    EXPECT_EQ(name->property("text").toString(), longName);
    if (width < 1000) {
        EXPECT_TRUE(name->property("truncated").toBool()) << "the name shortens in the middle";
    }

    const QStringList controls{u"rowName"_s, u"protectionFlag"_s, u"trashButton"_s, u"rowSwitch"_s, u"rowMenu"_s};
    const QList<QQuickItem*> rows =
        visibleItems(room, [](const QString& objectName) { return objectName.startsWith(u"startupRow:"_s); });
    ASSERT_GE(rows.size(), 9);
    for (QQuickItem* each : rows) {
        QQuickItem* card = cardOf(each);
        ASSERT_NE(card, nullptr);
        const QRectF cardInRoom = card->mapRectToItem(room, QRectF(0, 0, card->width(), card->height()));
        EXPECT_LE(cardInRoom.right(), room->width() + 0.5) << each->objectName().toStdString();
        const QRectF inside(card->property("leftPadding").toReal(), 0,
                            card->width() - card->property("leftPadding").toReal() - card->property("rightPadding").toReal(),
                            card->height());
        const QList<QQuickItem*> parts = visibleItems(each, [&controls](const QString& objectName) {
            return controls.contains(objectName) || objectName.startsWith(u"badge:"_s);
        });
        EXPECT_GE(parts.size(), 3) << each->objectName().toStdString();
        for (QQuickItem* part : parts) {
            const QRectF rect = part->mapRectToItem(card, QRectF(0, 0, part->width(), part->height()));
            EXPECT_TRUE(rect.width() > 0 && inside.adjusted(-0.5, -0.5, 0.5, 0.5).contains(rect))
                << each->objectName().toStdString() << " " << part->objectName().toStdString() << " at "
                << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height() << " outside "
                << inside.x() << "," << inside.y() << " " << inside.width() << "x" << inside.height();
        }
    }
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// Every broken item's sentence reads whole, the longest one too (an updater whose program
// is gone while its application is still installed, beside the Trash button), and stays
// inside its row. Before the mend the smallest window cut it to "…though Example is st…".
TEST_P(StartupRoomWidths, EverySentenceOfARowReadsWhole)
{
    const QString example = tree.roots().system(u"/Applications/Example.app");
    ASSERT_TRUE(FixtureFiles::write(example + u"/Contents/Info.plist"_s,
                                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                    "<key>CFBundleIdentifier</key><string>com.example.app</string></dict></plist>\n"));
    ASSERT_TRUE(FixtureFiles::write(example + u"/Contents/MacOS/Example"_s, "x"));
    writeAgent(u"com.example.updater.plist"_s, R"(<key>Label</key><string>com.example.updater</string>
<key>Program</key><string>/Library/Application Support/Example/updater</string>
<key>AssociatedBundleIdentifiers</key><string>com.example.app</string>
<key>RunAtLoad</key><true/>
)");

    QQuickItem* room = loadRoom(GetParam(), 640);
    ASSERT_TRUE(waitFor([&] { return row(u"com.example.updater"_s) != nullptr && !model->state().isScanning; }));
    QQuickItem* updater = row(u"com.example.updater"_s);
    ASSERT_TRUE(findIn(updater, u"trashButton"_s)->isVisible());
    EXPECT_EQ(text(updater, u"rowDetail"_s),
              u"com.example.updater points to a program that is no longer there, though Example is still installed."_s);

    const QList<QQuickItem*> rows =
        visibleItems(room, [](const QString& objectName) { return objectName.startsWith(u"startupRow:"_s); });
    ASSERT_GE(rows.size(), 9);
    for (QQuickItem* each : rows) {
        QQuickItem* detail = findIn(each, u"rowDetail"_s);
        if (!detail || !detail->isVisible())
            continue;
        EXPECT_FALSE(detail->property("truncated").toBool())
            << each->objectName().toStdString() << " cuts \"" << detail->property("text").toString().toStdString()
            << "\" to " << detail->property("lineCount").toInt() << " lines of " << detail->width() << " points";
        const QRectF rect = detail->mapRectToItem(each, QRectF(0, 0, detail->width(), detail->height()));
        EXPECT_LE(rect.bottom(), each->height() + 0.5) << each->objectName().toStdString();
    }
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Widths, StartupRoomWidths, ::testing::Values(760, 880, 1220));

TEST_F(StartupRoom, WithoutLaunchctlTheRoomSaysSoAndSwitchesRest)
{
    launchctlAnswers = false;
    loadRoom();
    ASSERT_TRUE(waitFor([&] { return row(u"com.vendor.daemon"_s) != nullptr && !model->state().isScanning; }));
    EXPECT_TRUE(visible(u"launchControlNote"_s));
    EXPECT_FALSE(findIn(row(u"com.vendor.daemon"_s), u"rowSwitch"_s)->isEnabled());
}

// What the rooms show in a copy of Brimvel that runs no administrator steps (its runner
// says so), as the application started as a user without its group says it.
const QString withoutSteps =
    PrivilegedBatch::withoutAdministratorSteps(ProcessSeal::Start::withoutItsGroup).value_or(QString());

class StartupRoomWithoutAdministratorSteps : public StartupRoom {
protected:
    StartupRoomWithoutAdministratorSteps() { runner.withoutSteps = withoutSteps; }
};

// The System card, whose items ask for the password, says instead that this copy runs no
// administrator steps and how to install one that does; no other card says it.
TEST_F(StartupRoomWithoutAdministratorSteps, TheSystemCardSaysSoInsteadOfAskingForThePassword)
{
    loadRoom();
    ASSERT_TRUE(waitFor([&] { return row(u"com.vendor.daemon"_s) != nullptr && !model->state().isScanning; }));
    EXPECT_EQ(textsOf(window->contentItem(), u"passwordNote"_s).join(u'|').toStdString(), "");
    EXPECT_EQ(textsOf(window->contentItem(), u"administratorStepsNote"_s).join(u'|').toStdString(),
              withoutSteps.toStdString());
    EXPECT_EQ(textsOf(anywhere(u"sectionCard:System"_s), u"administratorStepsNote"_s).join(u'|').toStdString(),
              withoutSteps.toStdString());
    EXPECT_TRUE(withoutSteps.contains(u"scripts/brimvel install"_s)) << withoutSteps.toStdString();
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

class OptimizeRoom : public RoomFixture {
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        OptimizeCore::Deps deps;
        deps.helper = &runner;
        deps.catalogue = [] { return SystemOptimizer::availableOperations(u"/Users/ann"_s, 501); };
        deps.toolExists = [](const QString&) { return true; };
        deps.logger = &logger;
        model = std::make_unique<OptimizeViewModel>(std::move(deps), OptimizeViewModel::Deps{&analytics, &modules});
        engine->rootContext()->setContextProperty(u"optimizeModel"_s, model.get());
        load(u"OptimizeView { viewModel: optimizeModel; scrolls: true; anchors.fill: parent }"_s, roomSize.width(),
             roomSize.height());
    }

    void TearDown() override
    {
        RoomFixture::TearDown();
        model.reset();
    }

    QQuickItem* row(const QString& name) const { return anywhere(u"operationRow:"_s + name); }

    QSize roomSize{1100, 900};
    QTemporaryDir logs;
    OperationLogger logger{OperationLogger::Deps{logs.path(), {}, QTimeZone::utc()}};
    FakeRunner runner;
    Analytics analytics{Analytics::Deps{std::make_shared<RecordingSink>(), {}, {}, {}}};
    ModuleStateManager modules;
    std::unique_ptr<OptimizeViewModel> model;
};

TEST_F(OptimizeRoom, AFreshRoomHasNothingChosen)
{
    EXPECT_EQ(text(root, u"selectedCount"_s), u"0 operations selected"_s);
    EXPECT_FALSE(visible(u"administratorStepsNote"_s));
    EXPECT_FALSE(anywhere(u"runButton"_s)->isEnabled());
    EXPECT_FALSE(visible(u"logPanel"_s));
    EXPECT_FALSE(visible(u"outcomeLine"_s));
    EXPECT_FALSE(visible(u"runningLine"_s));
    EXPECT_FALSE(visible(u"adminNote"_s));
    EXPECT_TRUE(findIn(row(u"Flush DNS Cache"_s), u"lockSymbol"_s)->isVisible());
    EXPECT_FALSE(findIn(row(u"Rebuild Mail Index"_s), u"lockSymbol"_s)->isVisible());
    EXPECT_FALSE(findIn(row(u"Flush DNS Cache"_s), u"rowHairline"_s)->isVisible());
    EXPECT_TRUE(findIn(row(u"Rebuild Mail Index"_s), u"rowHairline"_s)->isVisible());
}

TEST_F(OptimizeRoom, ChoosingShowsTheCountAndTheAdministratorNote)
{
    click(findIn(row(u"Rebuild Launch Services DB"_s), u"operationClickArea"_s));
    click(findIn(row(u"Rebuild Mail Index"_s), u"operationCheckbox"_s));
    EXPECT_EQ(text(root, u"selectedCount"_s), u"2 operations selected"_s);
    EXPECT_FALSE(visible(u"adminNote"_s));
    EXPECT_TRUE(findIn(row(u"Rebuild Mail Index"_s), u"operationCheckbox"_s)->property("checked").toBool());
    click(findIn(row(u"Clear Font Cache"_s), u"operationClickArea"_s));
    EXPECT_TRUE(visible(u"adminNote"_s));
    EXPECT_TRUE(anywhere(u"runButton"_s)->isEnabled());
    // One click on the check box flips the selection once.
    click(findIn(row(u"Clear Font Cache"_s), u"operationCheckbox"_s));
    EXPECT_EQ(text(root, u"selectedCount"_s), u"2 operations selected"_s);
}

class OptimizeRoomWithoutAdministratorSteps : public OptimizeRoom {
protected:
    OptimizeRoomWithoutAdministratorSteps() { runner.withoutSteps = withoutSteps; }
};

// Above the tasks that need the administrator, the room says that this copy runs none and
// how to install one that does; a chosen one promises no password.
TEST_F(OptimizeRoomWithoutAdministratorSteps, SaysSoAboveTheTasksAndPromisesNoPassword)
{
    EXPECT_TRUE(visible(u"administratorStepsNote"_s));
    EXPECT_EQ(textsOf(root, u"administratorStepsNote"_s).join(u'|').toStdString(), withoutSteps.toStdString());
    click(findIn(row(u"Clear Font Cache"_s), u"operationClickArea"_s));
    EXPECT_EQ(text(root, u"selectedCount"_s), u"1 operation selected"_s);
    EXPECT_FALSE(visible(u"adminNote"_s));
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// The tool tip of a task's lock, opened.
QString lockToolTip(QQuickItem* row)
{
    QQuickItem* lock = row ? QuickHost::findIn(row, u"lockSymbol"_s) : nullptr;
    if (!lock || !lock->isVisible())
        return u"(no lock shown)"_s;
    QQuickItem* tipText = openedToolTipText(lock->findChild<QObject*>(u"lockToolTip"_s));
    return tipText ? tipText->property("text").toString() : u"(no tool tip)"_s;
}

// A lock says what its task will ask for: the password where administrator steps run,
// and, where this copy runs none, that the task needs one it will not run. Before the mend
// the lock promised "Touch ID or password will be required" under the note that says no
// administrator step runs.
TEST_F(OptimizeRoom, ALockSaysThePasswordWillBeAsked)
{
    EXPECT_EQ(lockToolTip(row(u"Flush DNS Cache"_s)).toStdString(), "Touch ID or password will be required");
}

TEST_F(OptimizeRoomWithoutAdministratorSteps, ALockSaysTheTaskNeedsAStepThisCopyDoesNotRun)
{
    const QString tip = lockToolTip(row(u"Flush DNS Cache"_s));
    EXPECT_EQ(tip.toStdString(), "Needs an administrator step, which this copy of Brimvel does not run");
    EXPECT_FALSE(tip.contains(u"password"_s, Qt::CaseInsensitive)) << tip.toStdString();
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

TEST_F(OptimizeRoom, ARunShowsItsProgressResultsAndLog)
{
    click(findIn(row(u"Flush DNS Cache"_s), u"operationClickArea"_s));
    click(findIn(row(u"Rebuild Mail Index"_s), u"operationClickArea"_s));
    Gate gate;
    runner.batchGate = &gate;
    runner.onCommand = [](const QString&, const QStringList&) {
        return Fallible<CommandResult>(CommandResult{3, QString(), QString()});
    };
    click(anywhere(u"runButton"_s));
    EXPECT_TRUE(visible(u"runningLine"_s));
    EXPECT_EQ(anywhere(u"runningText"_s)->property("text").toString(), u"Running: Authorization"_s);
    EXPECT_FALSE(anywhere(u"runButton"_s)->isEnabled());
    EXPECT_FALSE(row(u"Flush DNS Cache"_s)->isEnabled());
    EXPECT_FALSE(anywhere(u"selectionMenuButton"_s)->isEnabled());
    EXPECT_TRUE(findIn(row(u"Flush DNS Cache"_s), u"operationSpinner"_s)->isVisible());
    EXPECT_TRUE(visible(u"logPanel"_s));
    // A click on a row during the run changes nothing.
    click(findIn(row(u"Clear Font Cache"_s), u"operationClickArea"_s));
    EXPECT_EQ(model->selectedCount(), 2);

    gate.open();
    ASSERT_TRUE(waitFor([&] { return !model->state().isRunning; }));
    EXPECT_EQ(text(row(u"Flush DNS Cache"_s), u"operationResultText"_s), u"Done"_s);
    EXPECT_EQ(text(row(u"Rebuild Mail Index"_s), u"operationResultText"_s), u"Failed"_s);
    EXPECT_TRUE(visible(u"outcomeLine"_s));
    EXPECT_EQ(anywhere(u"outcomeText"_s)->property("text").toString(), u"Operations complete \u00b7 some failed"_s);
    EXPECT_TRUE(anywhere(u"runButton"_s)->isEnabled());

    click(anywhere(u"clearLogButton"_s));
    EXPECT_FALSE(visible(u"logPanel"_s));
    EXPECT_FALSE(visible(u"outcomeLine"_s));
    EXPECT_EQ(text(root, u"selectedCount"_s), u"0 operations selected"_s);
}

// What a failed operation printed is outside data: the result's tool tip shows it as written.
TEST_F(OptimizeRoom, AFailuresOwnWordsShowAsWritten)
{
    const QString said = u"<font color=red>denied</font> <img src=\"http://example.com/x.png\">"_s;
    click(findIn(row(u"Rebuild Mail Index"_s), u"operationClickArea"_s));
    runner.onCommand = [said](const QString&, const QStringList&) {
        return Fallible<CommandResult>(CommandResult{1, QString(), said});
    };
    click(anywhere(u"runButton"_s));
    ASSERT_TRUE(waitFor([&] { return !model->state().isRunning; }));
    ASSERT_EQ(text(row(u"Rebuild Mail Index"_s), u"operationResultText"_s), u"Failed"_s);

    QQuickItem* tipText =
        openedToolTipText(row(u"Rebuild Mail Index"_s)->findChild<QObject*>(u"operationResultToolTip"_s));
    ASSERT_NE(tipText, nullptr);
    EXPECT_EQ(tipText->property("text").toString(), said);
    EXPECT_EQ(tipText->property("textFormat").toInt(), 0) << "not Text.PlainText";
}

// The room beside the rail in the smallest window (980 × 640 less the 220-point rail and
// the menu bar), with the log of a run shown: the list keeps two whole rows, the log
// giving up height for them. Before the mend the log kept its 140 points and the list
// showed one row and a part of the next.
class OptimizeRoomAtTheSmallestWindow : public OptimizeRoom {
protected:
    OptimizeRoomAtTheSmallestWindow() { roomSize = QSize(760, 612); }
};

TEST_F(OptimizeRoomAtTheSmallestWindow, WithTheLogShownTheListKeepsTwoWholeRows)
{
    click(findIn(row(u"Flush DNS Cache"_s), u"operationClickArea"_s));
    click(anywhere(u"runButton"_s));
    ASSERT_TRUE(waitFor([&] { return !model->state().isRunning; }));
    ASSERT_TRUE(visible(u"logPanel"_s));
    settle();

    QQuickItem* list = anywhere(u"operationList"_s);
    ASSERT_NE(list, nullptr);
    const QRectF shown(list->property("leftPadding").toReal(), list->property("topPadding").toReal(),
                       list->width() - list->property("leftPadding").toReal() - list->property("rightPadding").toReal(),
                       list->height() - list->property("topPadding").toReal() - list->property("bottomPadding").toReal());
    int whole = 0;
    for (const QString& name : {u"Flush DNS Cache"_s, u"Free Purgeable Memory"_s, u"Clear Font Cache"_s}) {
        QQuickItem* each = row(name);
        ASSERT_NE(each, nullptr);
        const QRectF rect = each->mapRectToItem(list, QRectF(0, 0, each->width(), each->height()));
        if (shown.adjusted(-0.5, -0.5, 0.5, 0.5).contains(rect))
            ++whole;
    }
    EXPECT_GE(whole, 2) << "the list shows " << shown.height() << " points";
    // The log still shows its title and lines, and the bar stays in the room.
    QQuickItem* log = anywhere(u"logPanel"_s);
    EXPECT_GE(log->height(), 76);
    QQuickItem* bar = anywhere(u"bottomBar"_s);
    EXPECT_LE(bar->mapRectToItem(root, QRectF(0, 0, bar->width(), bar->height())).bottom(), root->height() + 0.5);
}

class PurgeRoom : public RoomFixture {
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        PurgeViewModel::Deps deps;
        deps.purger = std::make_shared<ProjectPurger>(ProjectPurger::Deps{&trasher});
        deps.scanPaths = [this] { return QStringList{projects.path()}; };
        deps.whitelist = [] { return QStringList(); };
        deps.logger = &logger;
        deps.modules = &modules;
        model = std::make_unique<PurgeViewModel>(std::move(deps));
        engine->rootContext()->setContextProperty(u"purgeModel"_s, model.get());
        load(u"PurgeView { viewModel: purgeModel; anchors.fill: parent }"_s, 900, 700);
    }

    void TearDown() override
    {
        RoomFixture::TearDown();
        model.reset();
    }

    void write(const QString& relative, qint64 bytes)
    {
        ASSERT_TRUE(FixtureFiles::write(projects.path() + u'/' + relative, bytes));
    }

    void scan()
    {
        click(anywhere(u"scanButton"_s));
        ASSERT_TRUE(waitFor([&] { return model->scanComplete() && !model->isScanning(); }));
    }

    QTemporaryDir projects;
    QTemporaryDir logs;
    OperationLogger logger{OperationLogger::Deps{logs.path(), {}, QTimeZone::utc()}};
    FakeTrasher trasher;
    ModuleStateManager modules;
    std::unique_ptr<PurgeViewModel> model;
};

TEST_F(PurgeRoom, BeforeAScanTheRoomWaitsForTheUser)
{
    EXPECT_TRUE(visible(u"idleState"_s));
    EXPECT_EQ(anywhere(u"roomSubtitle"_s)->property("text").toString(), u"Find and remove project build artifacts"_s);
    EXPECT_EQ(anywhere(u"scanButton"_s)->property("text").toString(), u"Scan"_s);
    EXPECT_FALSE(visible(u"purgeBottomBar"_s));
    EXPECT_FALSE(model->isScanning());
}

TEST_F(PurgeRoom, ANothingFoundScanShowsTheEmptyState)
{
    scan();
    EXPECT_TRUE(visible(u"emptyState"_s));
    EXPECT_EQ(anywhere(u"emptyTitle"_s)->property("text").toString(), u"No build artifacts found!"_s);
    EXPECT_EQ(anywhere(u"roomSubtitle"_s)->property("text").toString(), u"Find and remove project build artifacts"_s);
    EXPECT_EQ(anywhere(u"scanButton"_s)->property("text").toString(), u"Rescan"_s);
    EXPECT_FALSE(visible(u"selectionControls"_s));
    EXPECT_FALSE(visible(u"purgeBottomBar"_s));
}

TEST_F(PurgeRoom, ChoosePurgeAndSeeWhatWentToTheTrash)
{
    write(u"app/node_modules/a"_s, 300'000);
    write(u"app/dist/b"_s, 100'000);
    write(u"tool/target/c"_s, 50'000);
    scan();
    EXPECT_TRUE(visible(u"artifactList"_s));
    EXPECT_EQ(anywhere(u"selectedSize"_s)->property("text").toString(), u"Selected: Zero KB"_s);
    EXPECT_EQ(anywhere(u"selectedCount"_s)->property("text").toString(), u"0 of 3 artifacts"_s);
    EXPECT_EQ(anywhere(u"projectCount"_s)->property("text").toString(), u"2 projects"_s);
    EXPECT_FALSE(anywhere(u"purgeButton"_s)->isEnabled());

    const QString nodeModules = projects.path() + u"/app/node_modules"_s;
    QQuickItem* row = anywhere(u"artifactRow:"_s + nodeModules);
    ASSERT_TRUE(row);
    click(findIn(row, u"rowCheck"_s));
    EXPECT_EQ(model->selectedCount(), 1);  // once, not twice
    click(findIn(row, u"rowName"_s));
    EXPECT_EQ(model->selectedCount(), 0);
    click(findIn(row, u"rowSize"_s));
    EXPECT_EQ(model->selectedCount(), 1);
    EXPECT_TRUE(anywhere(u"purgeButton"_s)->isEnabled());
    EXPECT_EQ(anywhere(u"selectedCount"_s)->property("text").toString(), u"1 of 3 artifacts"_s);

    click(anywhere(u"purgeButton"_s));
    ASSERT_TRUE(waitFor([&] { return visible(u"confirmationTitle"_s); }));
    EXPECT_EQ(anywhere(u"confirmationTitle"_s)->property("text").toString(), u"Confirm Purge"_s);
    EXPECT_EQ(anywhere(u"confirmationMessage"_s)->property("text").toString(),
              u"This will move 1 artifact totaling %1 to Trash."_s.arg(
                  model->totalSelectedText().replace(u' ', QChar(0x00a0))));
    click(anywhere(u"confirmationAction"_s));
    ASSERT_TRUE(waitFor([&] { return model->hasPurgeResult(); }));
    EXPECT_EQ(trasher.paths, QStringList{nodeModules});
    EXPECT_TRUE(visible(u"resultLine"_s));
    EXPECT_TRUE(anywhere(u"resultText"_s)->property("text").toString().endsWith(u" moved to the Trash"_s));
    EXPECT_EQ(model->artifacts().size(), 2);
}

// The project headers show a project's path as its rows show theirs: the home as "~".
// Before the mend the headers showed the full path over rows that read "~/".
TEST_F(PurgeRoom, ProjectHeadersShowTheHomeAsTheRowsDo)
{
    const PathRoots before = PathRoots::current();
    PathRoots::setCurrent({projects.path(), before.root, before.temp});
    const auto restore = qScopeGuard([&before] { PathRoots::setCurrent(before); });
    write(u"Code/app/node_modules/a"_s, 300'000);
    write(u"Code/tool/target/c"_s, 50'000);
    scan();
    EXPECT_EQ(textsOf(window->contentItem(), u"projectHeaderPath"_s), (QStringList{u"~/Code/app"_s, u"~/Code/tool"_s}));
    EXPECT_EQ(textsOf(window->contentItem(), u"artifactPath"_s),
              (QStringList{u"~/Code/app/node_modules"_s, u"~/Code/tool/target"_s}));
}

// The result line is marked as a success only when the purge moved a folder: a purge
// whose one folder was gone already says so, with no figure freed, beside an information
// mark. Before the mend it read "Zero KB freed" with the check mark, the gone folder on a
// line of its own in the failures' colour.
TEST_F(PurgeRoom, TheResultIsMarkedASuccessOnlyWhenAFolderMoved)
{
    trasher.missingIsGone = true;
    write(u"app/node_modules/a"_s, 300'000);
    write(u"app/__pycache__/b"_s, 10'000);
    scan();
    struct Case {
        const char* artifact;
        bool goneBefore;
        const char* mark;
    };
    const Case cases[] = {
        {"__pycache__", true, "info.circle"},
        {"node_modules", false, "checkmark.circle.fill"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.artifact);
        const QString path = projects.path() + u"/app/"_s + QString::fromUtf8(row.artifact);
        QQuickItem* artifactRow = anywhere(u"artifactRow:"_s + path);
        ASSERT_TRUE(artifactRow);
        click(findIn(artifactRow, u"rowCheck"_s));
        ASSERT_EQ(model->selectedCount(), 1);
        if (row.goneBefore) {
            ASSERT_TRUE(QDir(path).removeRecursively());
        }
        QCoro::waitFor(model->purge());
        settle();
        ASSERT_TRUE(visible(u"resultLine"_s));
        EXPECT_EQ(anywhere(u"resultMark"_s)->property("name").toString(), QString::fromUtf8(row.mark));
        const QString result = anywhere(u"resultText"_s)->property("text").toString();
        if (row.goneBefore) {
            EXPECT_EQ(result, u"\u201c__pycache__\u201d was already gone."_s);
        } else {
            EXPECT_TRUE(result.endsWith(u" moved to the Trash"_s)) << result.toStdString();
        }
        EXPECT_FALSE(visible(u"purgeNote"_s)) << "a folder gone already is no failure";
    }
}

// The confirmation asks to move the folders to the Trash, and the result says that they were
// moved there, never "freed": they lie in the Trash, on the disk. A purge that left a folder
// it was asked to move is marked for attention, never with the success's check mark. Before
// the mend the room confirmed "This will move 1 artifact totaling 504 KB to Trash." and then
// said "504 KB freed", with the check mark also beside a folder it could not move.
TEST_F(PurgeRoom, TheResultSaysWhatWentToTheTrashAndMarksAFolderLeftBehind)
{
    write(u"app/node_modules/a"_s, 300'000);
    write(u"app/dist/b"_s, 100'000);
    scan();
    const QString nodeModules = projects.path() + u"/app/node_modules"_s;
    const QString dist = projects.path() + u"/app/dist"_s;
    QHash<QString, quint64> sizes;
    for (const ProjectArtifact& artifact : model->artifacts())
        sizes.insert(artifact.artifactPath, artifact.size);
    ASSERT_EQ(sizes.size(), 2);
    struct Case {
        const char* name;
        QStringList failing;
        const char* mark;
        QString moved;  // the folder that moves
    };
    const Case cases[] = {
        {"one of two left behind", {dist}, "exclamationmark.triangle.fill", nodeModules},
        {"the one left behind, moved", {}, "checkmark.circle.fill", dist},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        trasher.failing = row.failing;
        model->selectAll();
        QCoro::waitFor(model->purge());
        settle();
        EXPECT_FALSE(QFileInfo::exists(row.moved));
        ASSERT_TRUE(visible(u"resultLine"_s));
        EXPECT_EQ(anywhere(u"resultText"_s)->property("text").toString().replace(QChar(0x00a0), u' '),
                  ByteCount::fileStyle(sizes.value(row.moved)) + u" moved to the Trash"_s);
        EXPECT_EQ(anywhere(u"resultMark"_s)->property("name").toString(), QString::fromUtf8(row.mark));
        EXPECT_EQ(visible(u"purgeNote"_s), !row.failing.isEmpty());
    }
}

// A purge that could not move a folder marks that folder in the room: its row, listed again
// by the rescan (last, its project the smallest), is brought into view, carries the warning
// mark and says why the folder is still there; the other rows carry none, and the
// operation-log line counts only the folder moved. The mark goes with the next scan. Before
// the mend the row was listed as any other, out of sight at the list's end (the folder was
// named only in the log), and the log said "Purged 2 items" where one was moved.
TEST_F(PurgeRoom, AFolderThePurgeCouldNotMoveIsMarkedOnItsRow)
{
    for (int project = 0; project < 12; ++project)
        write(u"app%1/node_modules/a"_s.arg(project, 2, 10, QChar(u'0')), 200'000 + project * 10'000);
    write(u"tool/dist/b"_s, 20'000);
    scan();
    const QString moved = projects.path() + u"/app00/node_modules"_s;
    const QString dist = projects.path() + u"/tool/dist"_s;
    model->selectAll();
    model->deselectAll();
    for (qsizetype index = 0; index < model->artifacts().size(); ++index) {
        const ProjectArtifact& artifact = model->artifacts().at(index);
        if (artifact.artifactPath == moved || artifact.artifactPath == dist)
            model->toggleArtifact(artifact.id.toString(QUuid::WithoutBraces));
    }
    ASSERT_EQ(model->selectedCount(), 2);
    trasher.failing = {dist};
    click(anywhere(u"purgeButton"_s));
    ASSERT_TRUE(waitFor([&] { return visible(u"confirmationAction"_s); }));
    click(anywhere(u"confirmationAction"_s));
    ASSERT_TRUE(waitFor([&] { return model->hasPurgeResult(); }));

    EXPECT_FALSE(QFileInfo::exists(moved));
    EXPECT_FALSE(anywhere(u"artifactRow:"_s + moved));
    QQuickItem* list = anywhere(u"artifactList"_s);
    ASSERT_TRUE(list);
    // The folder still there is listed again, where the list shows it.
    QQuickItem* left = nullptr;
    QRectF box;
    const auto inSight = [&] {
        left = anywhere(u"artifactRow:"_s + dist);
        if (!left)
            return false;
        box = left->mapRectToItem(list, QRectF(0, 0, left->width(), left->height()));
        return box.top() >= -0.5 && box.bottom() <= list->height() + 0.5;
    };
    EXPECT_TRUE(waitFor(inSight)) << "the row lies at " << box.top() << ".." << box.bottom() << " of " << list->height();
    ASSERT_TRUE(left);
    QQuickItem* note = findIn(left, u"rowNote"_s);
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(findIn(note, u"rowNoteMark"_s)->property("name").toString(), u"exclamationmark.triangle.fill"_s);
    EXPECT_EQ(text(note, u"rowNoteText"_s), u"Couldn't be moved to the Trash: Permission denied"_s);
    int marked = 0;
    for (QQuickItem* shown : QuickHost::findAll(list, u"rowNote"_s, true))
        marked += shown->isVisible() ? 1 : 0;
    EXPECT_EQ(marked, 1) << "only the folder left behind is marked";
    EXPECT_EQ(anywhere(u"resultMark"_s)->property("name").toString(), u"exclamationmark.triangle.fill"_s);
    QFile log(logger.logFileURL());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(u"[Purge] Purged 1 item (%1) \u2014 Failed: 1 of 2 folders couldn't be moved to the "
                                u"Trash: "_s.arg(ByteCount::fileStyle(model->purgeResult().value_or(0)))))
        << logged.toStdString();

    scan();
    EXPECT_TRUE(QuickHost::findAll(list, u"rowNote"_s, true).isEmpty()) << "a new scan says nothing of the last purge";
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// The window shells route the three rooms to their views, with the window's models.
class ShellRoutes : public RoomFixture {
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        StartupCore::Deps startupDeps = tree.coreDeps(runner, analytics, trasher);
        startupDeps.printDisabled = [](QString) -> QCoro::Task<Fallible<QString>> { co_return QString(); };
        startup = std::make_unique<StartupWindowRoom>(
            std::make_unique<StartupViewModel>(std::move(startupDeps), StartupViewModel::Deps{}));
        OptimizeCore::Deps optimizeDeps;
        optimizeDeps.helper = &runner;
        optimizeDeps.logger = &logger;
        optimize = std::make_unique<OptimizeWindowRoom>(std::make_unique<OptimizeViewModel>(
            std::move(optimizeDeps), OptimizeViewModel::Deps{&analytics, &modules}));
        engine->rootContext()->setContextProperty(u"windowStartupRoom"_s, startup.get());
        engine->rootContext()->setContextProperty(u"windowOptimizeRoom"_s, optimize.get());
    }

    void TearDown() override
    {
        RoomFixture::TearDown();
        startup.reset();
        optimize.reset();
    }

    StartupTree tree;
    FakeRunner runner;
    FakeTrasher trasher;
    QTemporaryDir logs;
    OperationLogger logger{OperationLogger::Deps{logs.path(), {}, QTimeZone::utc()}};
    Analytics analytics{Analytics::Deps{std::make_shared<RecordingSink>(), {}, {}, {}}};
    ModuleStateManager modules;
    std::unique_ptr<StartupWindowRoom> startup;
    std::unique_ptr<OptimizeWindowRoom> optimize;
};

TEST_F(ShellRoutes, EachRoomGetsItsView)
{
    load(uR"(Item {
        id: host
        property QtObject content: QtObject {
            property string selectedRoom: "startup"
            property bool classicShell: false
            property int family: LuminousFamily.speed
            property QtObject startupRoom: windowStartupRoom
            property QtObject optimizeRoom: windowOptimizeRoom
        }
        RoomRoutes { id: routes; content: host.content }
        Loader { objectName: "startupLoader"; width: 1000; height: 800; sourceComponent: routes.component("startup") }
        Loader { objectName: "optimizeLoader"; width: 1000; height: 800; sourceComponent: routes.component("optimize") }
        Loader { objectName: "purgeLoader"; width: 1000; height: 800; sourceComponent: routes.component("purge") }
        function selectedRoom() { return content.selectedRoom }
    })"_s, 1000, 800);
    ASSERT_TRUE(find(u"startupView"_s));
    ASSERT_TRUE(find(u"optimizeView"_s));
    ASSERT_TRUE(find(u"purgeView"_s));
    EXPECT_EQ(find(u"startupView"_s)->property("model").value<QObject*>(), startup->viewModel());
    EXPECT_EQ(find(u"optimizeView"_s)->property("viewModel").value<QObject*>(), optimize->viewModel());
    // The Purge room makes its own model, which waits for the user.
    auto* purge = find(u"purgeView"_s)->property("viewModel").value<PurgeViewModel*>();
    ASSERT_TRUE(purge);
    EXPECT_FALSE(purge->isScanning());
    // A protection flag selects the Protection room.
    QMetaObject::invokeMethod(find(u"startupView"_s), "selectProtection");
    QVariant selected;
    QMetaObject::invokeMethod(root, "selectedRoom", Q_RETURN_ARG(QVariant, selected));
    EXPECT_EQ(selected.toString(), u"protection"_s);
    // The window's first scan goes through the room model.
    QCoro::waitFor(startup->scan());
    EXPECT_FALSE(startup->startup().state().items.isEmpty());
}

} // namespace
