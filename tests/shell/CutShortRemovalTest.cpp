// A removal that the program's end cuts short, in the rooms that remove junk on the home
// core's path: the Home room's safe pile, its "Worth a look" pile and Smart Care's run. The
// room's own sequence runs in a child process over one fake home (a scan, then the removal,
// through the real removal step and the real Trash); the removal step stops the child
// itself just before it moves the second item (the first moved), so that the test holds
// that moment, and the test ends the child there as the row says: a termination signal (the
// quit a log-out, Ctrl+Q or the Quit command asks), or a kill. The next start (a history read
// anew over the same files) records what the removal moved: the operation-log line and the
// history entry of what lies in the Trash.

#include "care/SmartCareCore.h"
#include "cleaning/CleanCore.h"
#include "cleaning/DefaultsCleanSettings.h"
#include "cleaning/HomeViewModel.h"
#include "cleaning/JunkCategoryNames.h"
#include "maintenance/OptimizeCore.h"
#include "platform/PathRoots.h"
#include "platform/TerminationSignals.h"
#include "platform/UserDefaults.h"
#include "shared/ActivityLog.h"
#include "shared/Analytics.h"
#include "shared/OperationLogger.h"
#include "shared/ProtectedPathsNotice.h"
#include "shared/RemovalHold.h"
#include "shared/RemovedItems.h"

#include "ChildSteps.h"
#include "FakeHome.h"
#include "FakeRemover.h"
#include "Waits.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>

#include <signal.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 itemBytes = 4096;

// The removal step as the test holds it: the second move stops the whole process (SIGSTOP)
// before it begins, the first one done and recorded; once let go, a move that a quit was
// asked for waits until the quit's signal has been taken in.
class StopsBeforeTheSecondMove final : public SafeRemoving {
public:
    Fallible<QString> moveToTrash(const RemovalTarget& target) override
    {
        if (++m_moves == 2) {
            ::raise(SIGSTOP);
            QElapsedTimer waited;
            waited.start();
            while (m_waitsForTheQuit && !TerminationSignals::quitAsked() && waited.elapsed() < Waits::patient)
                QThread::msleep(5);
        }
        return SafeRemoval::moveToTrash(target);
    }
    Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget& target) override
    {
        return SafeRemoval::deleteForGood(target);
    }

    bool m_waitsForTheQuit = false;

private:
    std::atomic<int> m_moves{0};
};

// The fake home's roots, as the parent made them (its temporary folder's three folders).
PathRoots rootsUnder(const QString& base)
{
    return PathRoots{base + u"/home"_s, base + u"/root"_s, base + u"/tmp"_s};
}

// The child: the row's room scans the fake home and removes as the user asked, the moment
// held by the removal step. Arguments: the fake machine's folder, the room, and "quit" where
// the test asks the quit (the removal step then waits for it once let go).
const bool removalAdded = ChildSteps::add("cut-short-removal", [](const QStringList& arguments) {
    if (arguments.size() != 3)
        return 2;
    const PathRoots roots = rootsUnder(arguments.at(0));
    PathRoots::setCurrent(roots);
    const QString room = arguments.at(1);
    // A termination signal asks the quit, as in the application; the removal stops then.
    TerminationSignals::install([] {});
    StopsBeforeTheSecondMove remover;
    remover.m_waitsForTheQuit = arguments.at(2) == u"quit";

    UserDefaults defaults(roots.inHome(u".config/defaults.json"_s));
    DefaultsCleanSettings settings(defaults);
    RemovalHold hold([&settings] { return settings.protectedRemovalHold(); });
    Analytics analytics{Analytics::Deps{}};
    OperationLogger logger({roots.inHome(u"Library/Logs/Brimvel"_s), {}, QTimeZone::utc()});
    ActivityLog activity(roots.inHome(u"activity.json"_s), &logger);
    RemovalNotice notice;
    ProtectedPathsNotice protectedPaths;
    CleanCore::Deps deps;
    deps.runningAppNames = [] { return QSet<QString>(); };
    deps.settings = &settings;
    deps.analytics = &analytics;
    deps.readDisk = [] { return std::optional(DiskCapacity{500'000'000'000, 100'000'000'000, u"Disk"_s}); };
    deps.remover = &remover;
    deps.logger = &logger;
    deps.activity = [&activity] { return &activity; };
    deps.notice = &notice;
    deps.protectedPaths = &protectedPaths;
    deps.hold = &hold;
    HomeViewModel home(deps);
    CleanCore& core = home.core();
    QCoro::waitFor(core.scan());

    if (room == u"smartCare") {
        OptimizeCore::Deps optimizeDeps;
        optimizeDeps.catalogue = [] { return QList<OptimizeOperation>(); };
        optimizeDeps.logger = &logger;
        OptimizeCore optimize(optimizeDeps);
        SmartCareCore::Deps careDeps;
        careDeps.analytics = &analytics;
        careDeps.hold = &hold;
        SmartCareCore care(core, optimize, activity, careDeps);
        care.speedOn = false;
        QCoro::waitFor(care.run());
    } else if (room == u"homeReview") {
        QSet<QUuid> chosen;
        for (const JunkCandidate& candidate : core.state().reviewItems)
            chosen.insert(candidate.id);
        core.prepareTrash(HomeTrashIntent::review(chosen));
        QCoro::waitFor(core.trashReview(chosen));
    } else {
        core.prepareTrash(HomeTrashIntent::safe());
        QCoro::waitFor(core.freeSafe(true));
    }
    return 0;
});

enum class End { quit, kill };

struct CutShortCase {
    const char* label;
    const char* room;   // "homeSafe", "homeReview", "smartCare"
    End end;
    const char* logLine;      // the line the next start writes, without its time
    ActivitySource source;    // the history entry's
};

void PrintTo(const CutShortCase& row, std::ostream* out)
{
    *out << row.label;
}

class CutShortRemoval : public testing::TestWithParam<CutShortCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.isValid());
        // Three items of 4 KB each for the row's pile: caches (safe) or installers (worth a look).
        const bool review = QByteArrayView(GetParam().room) == "homeReview";
        for (const QString& name : {u"a"_s, u"b"_s, u"c"_s}) {
            const QString path = review ? fake.home(u"Downloads/"_s + name + u".dmg"_s)
                                        : fake.home(u"Library/Caches/"_s + name + u".db"_s);
            ASSERT_TRUE(FakeHome::file(path, itemBytes));
        }
    }

    // What the Trash holds now: its entries, and their bytes.
    QStringList inTheTrash() const
    {
        return QDir(fake.trashFiles()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name);
    }

    QString logText() const
    {
        QString all;
        const QDir logs(fake.home(u"Library/Logs/Brimvel"_s));
        for (const QString& name : logs.entryList({u"brimvel-*.log"_s}, QDir::Files)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(file.readAll());
        }
        return all;
    }

    QString base() const
    {
        return QFileInfo(fake.home()).path();
    }

    FakeHome fake;
};

// What the removal moved before the program ended is recorded by the next start, once:
// one line in the operation log (what it moved, and that the rest was not removed) and one
// history entry of what lies in the Trash, whichever way the program ended; a second start
// records nothing more. Before the mend nothing recorded it: the moved items lay in the
// Trash with no line and no entry.
TEST_P(CutShortRemoval, IsRecordedByTheNextStart)
{
    const CutShortCase& row = GetParam();
    QProcess child;
    ChildSteps::start(child, "cut-short-removal",
                      {base(), QString::fromLatin1(row.room), row.end == End::quit ? u"quit"_s : u"kill"_s});
    ASSERT_TRUE(child.waitForStarted(Waits::patient));
    ASSERT_TRUE(ChildSteps::waitUntilStopped(child.processId(), Waits::patient))
        << "the removal never came to its second move: " << child.readAll().toStdString();
    const QStringList movedBefore = inTheTrash();
    ASSERT_EQ(movedBefore.size(), 1);
    if (row.end == End::quit) {
        ::kill(pid_t(child.processId()), SIGTERM);
        ::kill(pid_t(child.processId()), SIGCONT);
        ASSERT_TRUE(child.waitForFinished(Waits::patient)) << child.readAll().toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAll().toStdString();
    } else {
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(Waits::patient));
    }
    // A quit takes the move it had begun to its end and stops before the next; a kill stops
    // everything where it is.
    const QStringList moved = inTheTrash();
    ASSERT_EQ(moved.size(), row.end == End::quit ? 2 : 1) << moved.join(u", "_s).toStdString();
    const quint64 movedBytes = quint64(moved.size()) * itemBytes;
    EXPECT_FALSE(logText().contains(QString::fromLatin1(row.room == QByteArrayView("smartCare") ? "[Smart Care]" : "[Home]")))
        << "the removal's line was written before the program ended: " << logText().toStdString();

    // The next start.
    OperationLogger logger({fake.home(u"Library/Logs/Brimvel"_s), {}, QTimeZone::utc()});
    {
        ActivityLog next(fake.home(u"activity.json"_s), &logger);
        ASSERT_TRUE(next.entries().has_value());
        ASSERT_EQ(next.entries()->size(), 1) << "no history entry of what the removal moved";
        const ActivityEntry entry = next.entries()->first();
        EXPECT_EQ(entry.source, row.source);
        EXPECT_EQ(entry.freedBytes, movedBytes);
        EXPECT_EQ(entry.trashedBytes, movedBytes);
        const QString log = logText();
        EXPECT_TRUE(log.contains(QString::fromUtf8(row.logLine))) << log.toStdString();
        EXPECT_EQ(log.count(u'\n'), 1) << log.toStdString();
        EXPECT_FALSE(next.pending());
    }
    // Recorded once: a later start finds nothing left to record.
    ActivityLog later(fake.home(u"activity.json"_s), &logger);
    ASSERT_TRUE(later.entries().has_value());
    EXPECT_EQ(later.entries()->size(), 1);
    EXPECT_EQ(logText().count(u'\n'), 1) << logText().toStdString();
    EXPECT_EQ(QDir(fake.home(u"activity.json.removals.d"_s)).entryList(QDir::Files), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, CutShortRemoval,
    testing::Values(
        CutShortCase{"HomeSafeQuit", "homeSafe", End::quit,
                     "[Home] Safe 2 items (8 KB) \u2014 Failed: Brimvel ended before this removal did; 1 of 3 items were not removed",
                     ActivitySource::clean},
        CutShortCase{"HomeSafeKilled", "homeSafe", End::kill,
                     "[Home] Safe 1 item (4 KB) \u2014 Failed: Brimvel ended before this removal did; 2 of 3 items were not removed",
                     ActivitySource::clean},
        CutShortCase{"HomeReviewQuit", "homeReview", End::quit,
                     "[Home] Review 2 items (8 KB) \u2014 Failed: Brimvel ended before this removal did; 1 of 3 items were not removed",
                     ActivitySource::clean},
        CutShortCase{"HomeReviewKilled", "homeReview", End::kill,
                     "[Home] Review 1 item (4 KB) \u2014 Failed: Brimvel ended before this removal did; 2 of 3 items were not removed",
                     ActivitySource::clean},
        CutShortCase{"SmartCareQuit", "smartCare", End::quit,
                     "[Smart Care] Safe 2 items (8 KB) \u2014 Failed: Brimvel ended before this removal did; 1 of 3 items were not removed",
                     ActivitySource::smartCare},
        CutShortCase{"SmartCareKilled", "smartCare", End::kill,
                     "[Smart Care] Safe 1 item (4 KB) \u2014 Failed: Brimvel ended before this removal did; 2 of 3 items were not removed",
                     ActivitySource::smartCare}),
    [](const testing::TestParamInfo<CutShortCase>& row) { return std::string(row.param.label); });

} // namespace
