/*
 * Exercises the core that lists applications, finds their leftovers and moves both to the Trash,
 * against a fake Mac in a temporary folder. Each test puts bundles and leftovers on disk, scripts
 * the answers of mdls, then drives the core in the order load, select, uninstall, since each step
 * works on what the one before stored. The moves go through a scripted remover that can fail or be
 * slowed. Results are read back from the core's state, the files, the operation log and the
 * recorded analytics events. The last tests cover overlapping work: a newer selection, a second
 * uninstall, an overtaken load and a core destroyed in mid-load.
 */
#include "UninstallFixture.h"

#include "QtPrinters.h"
#include "shared/Analytics.h"
#include "shared/OperationLogger.h"
#include "uninstall/UninstallCore.h"

#include "Waits.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The bundle's dates, kept from any other program's listing (FixtureFiles::keepAccessDate).
void setTimes(const QString& path, qint64 accessedSeconds, qint64 modifiedSeconds)
{
    FixtureFiles::keepAccessDate(path);
    // utimensat takes the access time first and the modification time second.
    const timespec times[2] = {{accessedSeconds, 0}, {modifiedSeconds, 0}};
    // A failed ASSERT returns from this helper only; the calling test records the failure and goes
    // on.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the
// membership.
QStringList namesOf(const QList<InstalledApp>& apps)
{
    QStringList names;
    for (const InstalledApp& app : apps)
        names << app.name;
    return names;
}

class UninstallCoreTest : public testing::Test {
protected:
    MacTree tree;
    QTemporaryDir logs;
    std::shared_ptr<FakeMdls> mdls = std::make_shared<FakeMdls>();
    // The service, the logger and the analytics reach the core as plain pointers to members of
    // this fixture. They are declared before the core, so that the core is destroyed first.
    ScriptedRemover remover;
    std::shared_ptr<EventRecorder> events = std::make_shared<EventRecorder>();
    Analytics analytics{Analytics::Deps{events, {}, {}, {}}};
    OperationLogger logger{OperationLogger::Deps{logs.path(), [] { return QDateTime::currentDateTimeUtc(); }, {}}};
    QStringList whitelist;
    std::unique_ptr<UninstallCore> core;
    int changes = 0;
    // Each value passed to onActiveChange, in order; one complete uninstall leaves {true, false}.
    QList<bool> active;

    void SetUp() override
    {
        UninstallCore::Deps deps;
        deps.service = std::make_shared<AppUninstaller>(
            AppUninstaller::Deps{tree.roots(), mdls, [](const QString&) { return true; }, &remover});
        deps.whitelist = [this] { return whitelist; };
        deps.logger = &logger;
        deps.analytics = &analytics;
        core = std::make_unique<UninstallCore>(deps);
        core->onChange = [this] { ++changes; };
        core->onActiveChange = [this](bool on) { active << on; };
    }

    // The size is the text mdls will print, not the bytes on disk: "100000000" lists as 100 MB
    // although the executable written has 4096 bytes. Returns the bundle's path, which is also the
    // key for mdls->hanging and setTimes.
    QString app(const QString& name, const QString& identifier, const char* size)
    {
        const QString path = tree.app(tree.applications(), name, identifier);
        mdls->outputs.insert(path, QByteArray(size) + '\n');
        return path;
    }

    // waitFor runs an event loop until the task ends, so timers and results from other threads
    // still arrive meanwhile.
    void load() { QCoro::waitFor(core->loadApps()); }

    // Looks the name up anew on each call, as a reload replaces the entries and their ids. Copy
    // whatever must be compared across a reload.
    const InstalledApp& listed(const QString& name) const
    {
        for (const InstalledApp& app : core->apps()) {
            if (app.name == name)
                return app;
        }
        // Static because a reference is returned; a missing name fails the test but leaves the
        // caller a valid, empty application.
        static const InstalledApp none;
        ADD_FAILURE() << "no " << name.toStdString();
        return none;
    }

    void select(const QString& name) { QCoro::waitFor(core->selectApp(listed(name))); }

    // A log that cannot be opened reads as empty, so an empty result also covers a file that was
    // never written.
    QString logText() const
    {
        QFile file(logger.logFileURL());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // An application with three leftovers and a lookalike with the same kinds of data.
    void exampleWithLeftovers()
    {
        app(u"Example"_s, u"com.example.App"_s, "100000000");
        // The identifier com.example.AppX begins with com.example.App, so matching leftovers by
        // bare prefix would take this application's files too.
        app(u"Lookalike"_s, u"com.example.AppX"_s, "5000");
        for (const QString& identifier : {u"com.example.App"_s, u"com.example.AppX"_s}) {
            ASSERT_TRUE(MacTree::file(tree.library(u"Caches/"_s + identifier + u"/cache.db"_s), 20'000));
            ASSERT_TRUE(MacTree::file(tree.library(u"Preferences/"_s + identifier + u".plist"_s), 900));
            ASSERT_TRUE(MacTree::file(tree.library(u"LaunchAgents/"_s + identifier + u".helper.plist"_s), 700));
        }
    }
};

TEST_F(UninstallCoreTest, LoadsTheInventoryWithSizesAndThreeChanges)
{
    app(u"Zeta"_s, u"com.zeta"_s, "300");
    app(u"Alpha"_s, u"com.alpha"_s, "100");
    const QString hangs = app(u"Mid"_s, u"com.mid"_s, "100");
    // The fake then gives no exit status and the partial output "123456". The size must come out
    // as 0, neither that number nor the 100 scripted above.
    mdls->hanging << hangs;

    bool loadingSeen = false;
    // This replaces the counter installed by SetUp, so it has to count by itself.
    core->onChange = [this, &loadingSeen] {
        ++changes;
        loadingSeen = loadingSeen || core->isLoading();
    };
    load();
    EXPECT_EQ(changes, 3);  // loading on, list stored, loading off
    EXPECT_TRUE(loadingSeen);
    EXPECT_FALSE(core->isLoading());
    EXPECT_EQ(namesOf(core->apps()), (QStringList{u"Alpha"_s, u"Mid"_s, u"Zeta"_s}));
    EXPECT_EQ(listed(u"Zeta"_s).size, 300u);
    EXPECT_EQ(listed(u"Mid"_s).size, 0u);  // its mdls ran out of time
    EXPECT_EQ(listed(u"Alpha"_s).bundleIdentifier, u"com.alpha"_s);
    EXPECT_TRUE(listed(u"Alpha"_s).remnants.isEmpty());
    EXPECT_EQ(mdls->calls.size(), 3);
    // The bundles' places are recorded for the removal.
    EXPECT_EQ(core->targets().value(listed(u"Zeta"_s).id).relative, QByteArray("Zeta.app"));

    // Every load gives new ids.
    const QUuid before = listed(u"Zeta"_s).id;
    load();
    EXPECT_NE(listed(u"Zeta"_s).id, before);
}

TEST_F(UninstallCoreTest, SearchesByNameOrIdentifierIgnoringCaseAndSortsStably)
{
    const QString zeta = app(u"Zeta"_s, u"org.zeta"_s, "300");
    const QString alpha = app(u"Alpha"_s, u"com.first"_s, "100");
    const QString mid = app(u"Mid"_s, u"com.MidApp"_s, "100");
    const QString beta = app(u"Beta"_s, u"com.beta"_s, "100");
    // The dates must be on disk before the load that lists them.
    setTimes(zeta, 1'600'000'000, 1'600'000'000);
    setTimes(alpha, 1'500'000'000, 1'500'000'000);
    setTimes(mid, 0, 0);   // never opened
    setTimes(beta, 0, 0);  // never opened
    load();

    // The starting order is by size, largest first. The three of 100 were created as Alpha, Mid,
    // Beta but come out by name.
    EXPECT_EQ(namesOf(core->filteredApps()), (QStringList{u"Zeta"_s, u"Alpha"_s, u"Beta"_s, u"Mid"_s}));
    core->setSortBy(SortOption::name);
    EXPECT_EQ(namesOf(core->filteredApps()), (QStringList{u"Alpha"_s, u"Beta"_s, u"Mid"_s, u"Zeta"_s}));
    core->setSortBy(SortOption::lastUsed);
    // Longest unused first: those never opened lead, by name, then 1'500'000'000 before
    // 1'600'000'000.
    EXPECT_EQ(namesOf(core->filteredApps()), (QStringList{u"Beta"_s, u"Mid"_s, u"Alpha"_s, u"Zeta"_s}));

    core->setSortBy(SortOption::size);
    core->setSearchText(u"ALP"_s);
    EXPECT_EQ(namesOf(core->filteredApps()), QStringList{u"Alpha"_s});
    // Only the identifier com.MidApp contains this text; the name is just "Mid".
    core->setSearchText(u"midapp"_s);
    EXPECT_EQ(namesOf(core->filteredApps()), QStringList{u"Mid"_s});
    core->setSearchText(u"  "_s);  // blanks are a query too
    EXPECT_TRUE(core->filteredApps().isEmpty());
}

TEST_F(UninstallCoreTest, SelectingStoresTheLeftoversOnTheListedApplication)
{
    exampleWithLeftovers();
    load();
    changes = 0;
    select(u"Example"_s);
    ASSERT_TRUE(core->selectedApp().has_value());
    EXPECT_EQ(core->selectedApp()->name, u"Example"_s);
    EXPECT_EQ(core->selectedApp()->remnants.size(), 3);
    EXPECT_EQ(listed(u"Example"_s).remnants, core->selectedApp()->remnants);
    EXPECT_FALSE(core->isFindingRemnants());
    for (const AppRemnant& remnant : core->selectedApp()->remnants) {
        EXPECT_FALSE(remnant.path.contains(u"AppX"_s)) << remnant.path.toStdString();
        // Each leftover needs a recorded target under its own id, as the bundles have after a
        // load.
        EXPECT_TRUE(core->targets().contains(remnant.id));
    }

    // An application that is not in the list is selected as a copy; the list stays.
    InstalledApp stranger = listed(u"Lookalike"_s);
    // The id alone decides whether an application is in the list: name, path and identifier still
    // equal those of the listed one.
    stranger.id = QUuid::createUuid();
    QCoro::waitFor(core->selectApp(stranger));
    EXPECT_EQ(core->selectedApp()->id, stranger.id);
    EXPECT_EQ(core->selectedApp()->remnants.size(), 3);
    EXPECT_TRUE(listed(u"Lookalike"_s).remnants.isEmpty());
}

TEST_F(UninstallCoreTest, ANewerSelectionWins)
{
    exampleWithLeftovers();
    load();
    // A QCoro task starts running when it is called, so both searches are under way before either
    // is waited for.
    auto first = core->selectApp(listed(u"Example"_s));
    auto second = core->selectApp(listed(u"Lookalike"_s));
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    // Leaves time for a late result of the first search, which must not replace the second's.
    QTest::qWait(50);
    ASSERT_TRUE(core->selectedApp().has_value());
    EXPECT_EQ(core->selectedApp()->name, u"Lookalike"_s);
    ASSERT_EQ(core->selectedApp()->remnants.size(), 3);
    EXPECT_TRUE(core->selectedApp()->remnants.first().path.contains(u"AppX"_s));
}

TEST_F(UninstallCoreTest, UninstallMovesEverythingLogsOneLineAndReloads)
{
    exampleWithLeftovers();
    load();
    select(u"Example"_s);
    // Copied, because the uninstall clears the selection and the checks below need its paths and
    // total size.
    const InstalledApp chosen = *core->selectedApp();
    QCoro::waitFor(core->uninstall());

    EXPECT_EQ(active, (QList<bool>{true, false}));
    EXPECT_FALSE(core->selectedApp().has_value());
    EXPECT_FALSE(core->uninstallError().has_value());
    EXPECT_FALSE(core->isUninstalling());
    EXPECT_EQ(namesOf(core->apps()), QStringList{u"Lookalike"_s});
    EXPECT_FALSE(QFileInfo::exists(chosen.path));
    for (const AppRemnant& remnant : chosen.remnants)
        EXPECT_FALSE(QFileInfo::exists(remnant.path));
    EXPECT_TRUE(QFileInfo::exists(tree.library(u"Caches/com.example.AppX/cache.db"_s)));
    EXPECT_TRUE(QFileInfo::exists(tree.library(u"LaunchAgents/com.example.AppX.helper.plist"_s)));

    // The pattern spans the whole text, so a second line would fail it. The 4 items are the bundle
    // and three leftovers; these add only some 20 kB, too little to change the rounded 100 MB.
    static const QRegularExpression line(
        u"^\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\] \\[Uninstall\\] Uninstalled Example 4 items \\(100 MB\\) \u2014 Success\n$"_s);
    EXPECT_TRUE(line.match(logText()).hasMatch()) << logText().toStdString();
    ASSERT_EQ(events->events.size(), 1);
    EXPECT_EQ(events->events[0].first, u"cleanCompleted"_s);
    EXPECT_EQ(events->events[0].second.value(u"room"_s), u"uninstall"_s);
    // The event carries a size bucket instead of the exact number of bytes.
    EXPECT_EQ(events->events[0].second.value(u"freed"_s), FunnelEvent::sizeBucket(chosen.totalSize()));
}

TEST_F(UninstallCoreTest, UninstallWithoutSelectionDoesNothing)
{
    exampleWithLeftovers();
    load();
    // The load itself has already counted changes; from here on none may come.
    changes = 0;
    QCoro::waitFor(core->uninstall());
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(active.isEmpty());
    EXPECT_TRUE(remover.targets().isEmpty());
    EXPECT_TRUE(logText().isEmpty());
}

TEST_F(UninstallCoreTest, ABundleThatCannotBeMovedKeepsSelectionAndList)
{
    exampleWithLeftovers();
    load();
    select(u"Example"_s);
    const QList<InstalledApp> before = core->apps();
    // Matched against the target's display name, which includes ".app"; the move then fails with
    // EACCES.
    remover.failingNames << u"Example.app"_s;
    QCoro::waitFor(core->uninstall());

    ASSERT_TRUE(core->uninstallError().has_value());
    EXPECT_TRUE(core->uninstallError()->startsWith(u"Could not move \"Example\" to Trash: "_s))
        << core->uninstallError()->toStdString();
    EXPECT_EQ(core->apps(), before);  // no reload
    ASSERT_TRUE(core->selectedApp().has_value());
    EXPECT_EQ(core->selectedApp()->name, u"Example"_s);
    EXPECT_EQ(active, (QList<bool>{true, false}));
    EXPECT_FALSE(core->isUninstalling());
    EXPECT_TRUE(logText().isEmpty());
    EXPECT_TRUE(events->events.isEmpty());
    // The list is ordered by name, so the first entry is Example.
    EXPECT_TRUE(QFileInfo::exists(before.first().path));

    // Selecting again clears the message.
    select(u"Example"_s);
    EXPECT_FALSE(core->uninstallError().has_value());
}

TEST_F(UninstallCoreTest, APartialUninstallSaysSoLogsAFailedLineAndReloads)
{
    exampleWithLeftovers();
    load();
    select(u"Example"_s);
    remover.failOnCall = 2;  // the bundle and the cache go, the preferences do not
    QCoro::waitFor(core->uninstall());

    ASSERT_TRUE(core->uninstallError().has_value());
    EXPECT_TRUE(core->uninstallError()->startsWith(u"Example moved to Trash, but some related files could not: "_s))
        << core->uninstallError()->toStdString();
    // Unlike a bundle that could not be moved, this one is gone, so the selection is dropped and
    // the list reloaded despite the error.
    EXPECT_FALSE(core->selectedApp().has_value());
    EXPECT_EQ(namesOf(core->apps()), QStringList{u"Lookalike"_s});
    EXPECT_EQ(active, (QList<bool>{true, false}));
    EXPECT_TRUE(events->events.isEmpty());
    // Only the two items moved before the failure are counted, out of four chosen.
    static const QRegularExpression line(
        u"^\\[[^]]+\\] \\[Uninstall\\] Uninstalled Example 2 items \\([^)]+\\) \u2014 Failed: .+\n$"_s);
    EXPECT_TRUE(line.match(logText()).hasMatch()) << logText().toStdString();
}

TEST_F(UninstallCoreTest, ASecondUninstallCannotStartWhileOneRuns)
{
    exampleWithLeftovers();
    load();
    select(u"Example"_s);
    // The moves take a while, so the first uninstall is still running.
    remover.beforeMove = [](const RemovalTarget&) { QThread::msleep(30); };
    auto first = core->uninstall();
    // The flag must be set before the first task suspends, as it is what a second call can meet.
    EXPECT_TRUE(core->isUninstalling());
    QCoro::waitFor(core->uninstall());  // returns at once
    QCoro::waitFor(std::move(first));
    // Four moves for one bundle and three leftovers; a second run would have added more targets
    // and another log line.
    EXPECT_EQ(remover.targets().size(), 4);
    EXPECT_EQ(logText().count(u'\n'), 1);
    EXPECT_EQ(active, (QList<bool>{true, false}));
}

TEST_F(UninstallCoreTest, ControlCharactersOfTheNameStayOutOfTheLog)
{
    // Built with bundle() because the name in Info.plist must differ from the file name: app()
    // would put the control characters into the path as well.
    const QString path = tree.bundle(
        tree.applications(), u"Tricky.app"_s,
        MacTree::infoPlist({{u"CFBundleName"_s, u"Tri\tcky\nName\r"_s}, {u"CFBundleIdentifier"_s, u"com.tricky"_s}}));
    mdls->outputs.insert(path, "1000\n");
    load();
    QCoro::waitFor(core->selectApp(core->apps().first()));
    QCoro::waitFor(core->uninstall());
    // The characters are dropped, not replaced by blanks: "Tri\tcky\nName\r" becomes "TrickyName".
    // A newline let through would split the entry in two.
    EXPECT_TRUE(logText().contains(u"] Uninstalled TrickyName 1 item ("_s)) << logText().toStdString();
    EXPECT_EQ(logText().count(u'\n'), 1);
}

TEST_F(UninstallCoreTest, ALoadStillRunningWhenTheCoreGoesMeasuresNoMore)
{
    for (int index = 0; index < 6; ++index)
        app(u"App"_s + QString::number(index), u"com.app.n"_s + QString::number(index), "10");
    mdls->delayMs = 40;
    auto task = core->loadApps();
    // Destroying the core only makes sense once the first measurement has begun, with its 40 ms
    // still running.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !mdls->calls.isEmpty(); }, Waits::patient));
    core.reset();
    // Six measurements of 40 ms need about 240 ms, so a load that carried on would have made all
    // its calls by now.
    QTest::qWait(400);
    // The fixture shares ownership of the fake, so its calls can be counted after the core is
    // gone. The limit allows one more call after the first.
    EXPECT_LT(mdls->calls.size(), 3);
}

TEST_F(UninstallCoreTest, AnOvertakenLoadDoesNotStoreItsList)
{
    app(u"First"_s, u"com.first"_s, "10");
    mdls->delayMs = 30;
    // Started while First is the only bundle; Second is added before the newer load begins.
    auto older = core->loadApps();
    app(u"Second"_s, u"com.second"_s, "10");
    QCoro::waitFor(core->loadApps());
    QCoro::waitFor(std::move(older));
    // Gives the older load time to deliver late, beyond its 30 ms per measurement; the newer list
    // must stay and the loading flag must stay off.
    QTest::qWait(100);
    EXPECT_EQ(namesOf(core->apps()), (QStringList{u"First"_s, u"Second"_s}));
    EXPECT_FALSE(core->isLoading());
}

} // namespace
