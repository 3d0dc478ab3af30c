#include "StoreKinds.h"

#include "ChildSteps.h"
#include "FixtureFiles.h"
#include "MarkedProcesses.h"
#include "SmallDisk.h"
#include "platform/StoreEngine.h"
#include "platform/StoreMarks.h"
#include "platform/WriteFaults.h"
#include "shared/ActivityLog.h"
#include "shared/OperationLogger.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using namespace Qt::StringLiterals;

// The child: a second copy of the program whose system fails as the fault named says,
// changing the store of the kind named.
//   emfile: every open of the store's file fails with EMFILE while the store is opened
//           and changed ("during"); then the opens work again and it is changed once more
//           ("after").
//   enolck: every lock fails with ENOLCK; the store is opened and changed ("nolocks").
const bool faultedAdded = ChildSteps::add("faulted-change", [](const QStringList& arguments) {
    const StoreKind* kind = arguments.size() == 3 ? StoreKinds::named(arguments.at(0)) : nullptr;
    const auto emfile = StoreKinds::faultLibrary<void (*)(const char*)>("brimvel_store_faults_emfile");
    const auto enolck = StoreKinds::faultLibrary<void (*)(int)>("brimvel_store_faults_enolck");
    if (!kind || !emfile || !enolck)
        return 2;
    const QString& path = arguments.at(1);
    if (arguments.at(2) == u"emfile"_s) {
        const QByteArray name = '/' + QFileInfo(StoreKinds::changedFile(*kind, path)).fileName().toLocal8Bit();
        emfile(name.constData());
        const auto change = kind->open(path);
        change(u"during"_s);
        emfile(nullptr);
        change(u"after"_s);
        return 0;
    }
    if (arguments.at(2) == u"enolck"_s) {
        enolck(1);
        kind->open(path)(u"nolocks"_s);
        return 0;
    }
    return 2;
});

// The child: a second copy of the program that stops (SIGSTOP) inside its save of the
// store, holding the store's lock, until it is told to go on.
const bool stoppedAdded = ChildSteps::add("stopped-change", [](const QStringList& arguments) {
    const StoreKind* kind = arguments.size() == 3 ? StoreKinds::named(arguments.at(0)) : nullptr;
    if (!kind)
        return 2;
    const auto change = kind->open(arguments.at(1));
    WriteFaults::setHook([](const char* step) {
        static bool stopped = false;
        if (std::strcmp(step, "create") == 0 && !std::exchange(stopped, true))
            ::raise(SIGSTOP);
    });
    change(arguments.at(2));
    return 0;
});

// The child: a second copy of the program that starts while its store's file cannot be
// read (EIO), changes the store meanwhile, and then can read it again. It waits (at most
// 15 s) for the change to reach the file by itself: no other change, no quit.
const bool failedReadAdded = ChildSteps::add("failed-read-change", [](const QStringList& arguments) {
    const StoreKind* kind = arguments.size() == 2 ? StoreKinds::named(arguments.at(0)) : nullptr;
    const auto eio = StoreKinds::faultLibrary<void (*)(const char*)>("brimvel_store_faults_eio");
    if (!kind || !eio)
        return 2;
    const QString& path = arguments.at(1);
    const QByteArray name = '/' + QFileInfo(StoreKinds::changedFile(*kind, path)).fileName().toLocal8Bit();
    eio(name.constData());
    const auto change = kind->open(path);
    change(u"during"_s);
    eio(nullptr);
    QElapsedTimer waited;
    waited.start();
    while (!kind->holds(path, u"during"_s) && waited.elapsed() < 15'000)
        QTest::qWait(50);
    return 0;
});

// The child: a second copy of the program whose change cannot be saved (the test holds the
// store's lock), and which then quits as the program does (StoreEngine::saveAllAtQuit).
const bool quittingAdded = ChildSteps::add("quit-unsaved", [](const QStringList& arguments) {
    const StoreKind* kind = arguments.size() == 2 ? StoreKinds::named(arguments.at(0)) : nullptr;
    if (!kind)
        return 2;
    const auto change = kind->open(arguments.at(1));
    change(u"lost"_s);
    return StoreEngine::saveAllAtQuit() >= 1 ? 0 : 3;
});

// What lies beside the store's file that is no file of the store: set-aside copies.
QStringList setAsideBeside(const QString& path)
{
    const QFileInfo file(path);
    QStringList aside;
    for (const QString& name : QDir(file.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (name.startsWith(file.fileName()) && (name.contains(u".bak"_s) || name.contains(u".unreadable"_s)))
            aside.append(name);
    }
    return aside;
}

using StoreKinds::logHolds;
using StoreKinds::logsToTheOperationLog;

// Runs the child step over the store at `path` with the fault library preloaded; fails the
// test unless the child ends well within 30 s.
void runFaulted(const StoreKind& kind, const QString& path, const char* step, const QStringList& more = {})
{
    QProcess child;
    child.setProcessEnvironment(StoreKinds::withFaults());
    ChildSteps::start(child, step, QStringList{QString::fromLatin1(kind.label), path} + more);
    ASSERT_TRUE(child.waitForFinished(30'000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}

class FailedOpen : public testing::TestWithParam<StoreKind> {};

// A second copy out of descriptors while it opens and changes the store: a whole,
// readable file is never taken for a broken one (nothing is set aside, nothing it held is
// lost), and the change made meanwhile is saved with the next one.
TEST_P(FailedOpen, IsNoUnreadableFileAndLosesNothing)
{
    const StoreKind& kind = GetParam();
    QTemporaryDir dir;
    const QString path = StoreKinds::madeIn(kind, dir);
    const MarkedProcesses marked;

    runFaulted(kind, path, "faulted-change", {u"emfile"_s});
    if (HasFatalFailure())
        return;

    EXPECT_EQ(setAsideBeside(path), QStringList());
    for (const QString& value : {u"before"_s, u"during"_s, u"after"_s})
        EXPECT_TRUE(kind.holds(path, value)) << value.toStdString() << " is missing";
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Stores, FailedOpen, testing::ValuesIn(StoreKinds::all()), StoreKinds::caseName);

class NoLocks : public testing::TestWithParam<StoreKind> {};

// A file system without locks (flock fails with ENOLCK): the store is saved without a
// lock, as the operation log is.
TEST_P(NoLocks, TheChangeIsSavedWithoutALock)
{
    const StoreKind& kind = GetParam();
    QTemporaryDir dir;
    const QString path = StoreKinds::madeIn(kind, dir);
    const MarkedProcesses marked;

    runFaulted(kind, path, "faulted-change", {u"enolck"_s});
    if (HasFatalFailure())
        return;

    EXPECT_TRUE(kind.holds(path, u"before"_s));
    EXPECT_TRUE(kind.holds(path, u"nolocks"_s));
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Stores, NoLocks, testing::ValuesIn(StoreKinds::all()), StoreKinds::caseName);

class StuckHolder : public testing::TestWithParam<StoreKind> {};

// A second copy stands still (SIGSTOP) inside its save, holding the store's lock. A change
// made here meanwhile returns at once (the window's thread never waits for the lock), is
// never written past the other copy's save, is said while the holder stays, and is saved
// by itself once the other copy let go: both changes are on disk.
TEST_P(StuckHolder, TheChangeWaitsIsSaidAndIsSavedAfterwards)
{
    const StoreKind& kind = GetParam();
    // This thread stands for the window's, which never waits for a lock.
    StoreEngine::setMainThreadWaits(false);
    const auto restore = qScopeGuard([] { StoreEngine::setMainThreadWaits(std::nullopt); });
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Brimvel/"_s + QString::fromLatin1(kind.file));
    const auto change = kind.open(path);
    change(u"before"_s);
    const MarkedProcesses marked;

    QProcess child;
    ChildSteps::start(child, "stopped-change", {QString::fromLatin1(kind.label), path, u"second"_s});
    ASSERT_TRUE(child.waitForStarted(10'000));
    const qint64 pid = child.processId();
    ASSERT_TRUE(ChildSteps::waitUntilStopped(pid)) << child.readAll().toStdString();

    QElapsedTimer timer;
    timer.start();
    change(u"mine"_s);
    // The holder stays stopped: a change that waited for its lock would wait for ever.
    EXPECT_LT(timer.elapsed(), 15'000) << "the change waited for the lock";

    // The holder stays: the waiting change is said.
    QTest::qWait(3'500);
    if (logsToTheOperationLog(kind)) {
        EXPECT_TRUE(logHolds(u"holds the lock of "_s + StoreKinds::changedFile(kind, path))) << "the waiting change was not said";
    }

    ::kill(pid_t(pid), SIGCONT);
    ASSERT_TRUE(child.waitForFinished(30'000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return kind.holds(path, u"mine"_s); }, 15'000)) << "mine is not on disk";
    for (const QString& value : {u"before"_s, u"second"_s, u"mine"_s})
        EXPECT_TRUE(kind.holds(path, value)) << value.toStdString() << " is missing";
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Stores, StuckHolder, testing::ValuesIn(StoreKinds::all()), StoreKinds::caseName);

class OnAFullDisk : public testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override
    {
        if (!disk.mounted())
            GTEST_SKIP() << disk.why().toStdString();
        path = disk.filePath(u"Brimvel/"_s + QString::fromLatin1(GetParam().file));
        change = GetParam().open(path);
        change(u"before"_s);
        ASSERT_TRUE(GetParam().holds(path, u"before"_s));
        ASSERT_TRUE(disk.fill());
        change(u"full"_s);
        ASSERT_FALSE(GetParam().holds(path, u"full"_s));
    }

    SmallDisk disk{512 * 1024};
    QString path;
    std::function<void(const QString&)> change;
};

// A change whose save failed is made again with the next change, never undone by it.
TEST_P(OnAFullDisk, AFailedChangeIsSavedWithTheNextOne)
{
    disk.free();
    change(u"after"_s);
    for (const QString& value : {u"before"_s, u"full"_s, u"after"_s})
        EXPECT_TRUE(GetParam().holds(path, value)) << value.toStdString() << " is missing";
}

INSTANTIATE_TEST_SUITE_P(Stores, OnAFullDisk, testing::ValuesIn(StoreKinds::all()), StoreKinds::caseName);

class RoomReturns : public OnAFullDisk {};

// Room comes back and nothing else is changed: the change is saved by itself.
TEST_P(RoomReturns, TheChangeIsSavedWithoutAnother)
{
    disk.free();
    EXPECT_TRUE(QTest::qWaitFor([&] { return GetParam().holds(path, u"full"_s); }, 20'000));
    EXPECT_TRUE(GetParam().holds(path, u"before"_s));
}

INSTANTIATE_TEST_SUITE_P(Stores, RoomReturns, testing::ValuesIn(StoreKinds::all()), StoreKinds::caseName);

class AtQuit : public OnAFullDisk {};

// The user frees space and quits: what was not on disk is saved at quit.
TEST_P(AtQuit, WhatIsPendingIsSaved)
{
    disk.free();
    EXPECT_EQ(StoreEngine::saveAllAtQuit(), 0);
    EXPECT_TRUE(GetParam().holds(path, u"full"_s));
    EXPECT_TRUE(GetParam().holds(path, u"before"_s));
}

// Still no room at quit: it is said then, and again at the next start.
TEST_P(AtQuit, WhatStillCannotBeSavedIsSaidThenAndAtTheNextStart)
{
    EXPECT_GE(StoreEngine::saveAllAtQuit(), 1);
    const QString file = StoreKinds::changedFile(GetParam(), path);
    EXPECT_EQ(StoreMarks::inPlace(file).size(), 1);
    const QString quitting = u"Brimvel is quitting with changes to "_s;
    if (logsToTheOperationLog(GetParam())) {
        EXPECT_TRUE(logHolds(quitting)) << "not said at quit";
    }

    change = {};  // the store goes, as with the program
    disk.free();
    GetParam().open(path);
    EXPECT_EQ(StoreMarks::inPlace(file), QStringList());
    if (logsToTheOperationLog(GetParam())) {
        EXPECT_TRUE(logHolds(u"could not be saved to "_s + file + u", and they were lost."_s)) << "not said at start";
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, AtQuit, testing::ValuesIn(StoreKinds::all()), StoreKinds::caseName);

class FailedRead : public testing::TestWithParam<StoreKind> {};

// The store's file cannot be read for a moment at start (an input-output error): the
// store is not taken for an empty one, nothing it held is lost, and a change made
// meanwhile is saved by the retry that reads the file, without another change or a quit.
TEST_P(FailedRead, AtStartLosesNothingAndTheChangeIsSavedOnceTheFileReads)
{
    const StoreKind& kind = GetParam();
    QTemporaryDir dir;
    const QString path = StoreKinds::madeIn(kind, dir);
    const MarkedProcesses marked;

    runFaulted(kind, path, "failed-read-change");
    if (HasFatalFailure())
        return;

    EXPECT_EQ(setAsideBeside(path), QStringList());
    EXPECT_TRUE(kind.holds(path, u"before"_s)) << "what the file held is lost";
    EXPECT_TRUE(kind.holds(path, u"during"_s)) << "the change made while the file could not be read is not on disk";
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
    // A failed read is logged as a read (the signature cache reads at its first lookup, so
    // a change alone reads it within its save). Before the mend the history's was logged as
    // "[Activity] Save history … couldn't read", the protection stores' as "[Protection] Save".
    if (logsToTheOperationLog(kind)) {
        const QStringList lines = QString::fromUtf8(FixtureFiles::read(OperationLogger::shared().logFileURL())).split(u'\n');
        QStringList reads;
        for (const QString& line : lines) {
            if (line.contains(u"couldn't read "_s) && line.contains(StoreKinds::changedFile(kind, path)))
                reads.append(line);
        }
        if (kind.label != std::string("SignatureCache")) {
            EXPECT_FALSE(reads.isEmpty()) << "the failed read was not said";
        }
        const QString action = kind.label == std::string("ActivityHistory") ? u"] Read history "_s : u"] Read "_s;
        for (const QString& line : reads)
            EXPECT_TRUE(line.contains(action)) << line.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, FailedRead, testing::ValuesIn(StoreKinds::all()), StoreKinds::caseName);

// What may stand at one of a store's side names instead of the plain file it makes there.
struct SideCase {
    const char* label;
    const char* suffix;  // after the store's file name
    enum Kind { folder, fifo, danglingLink, socket } kind;
};

bool makeSide(const QString& path, SideCase::Kind kind)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    switch (kind) {
    case SideCase::folder:
        return QDir().mkpath(path);
    case SideCase::fifo:
        return FixtureFiles::makeFifo(path);
    case SideCase::danglingLink:
        return QFile::link(path + u".gone"_s, path);
    case SideCase::socket:
        return FixtureFiles::makeSocket(path);
    }
    return false;
}

struct SideRow {
    StoreKind store;
    SideCase side;
};

void PrintTo(const SideRow& row, std::ostream* out)
{
    *out << row.store.label << " " << row.side.label;
}

std::string sideRowName(const testing::TestParamInfo<SideRow>& param)
{
    return std::string(param.param.store.label) + param.param.side.label;
}

QList<SideRow> rows(const QList<SideCase>& sides, const QList<StoreKind>& kinds)
{
    QList<SideRow> made;
    for (const StoreKind& kind : kinds) {
        for (const SideCase& side : sides)
            made.append(SideRow{kind, side});
    }
    return made;
}

// The names beside `file` that something standing at `side` was set aside as.
QStringList setAsideSides(const QString& side)
{
    const QFileInfo info(side);
    return QDir(info.path()).entryList({info.fileName() + u".unreadable-*"_s},
                                       QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

bool isRegularFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() && !info.isSymLink();
}

class OddLockFile : public testing::TestWithParam<SideRow> {};

// Something that is no regular file at "<file>.lock" (a folder, a pipe, a link to nothing):
// every store does what the settings do: it is set aside, a new lock file is made, and the
// change is saved; before, the history and the protection stores failed every save.
TEST_P(OddLockFile, IsSetAsideAndTheChangeIsSaved)
{
    const StoreKind& kind = GetParam().store;
    QTemporaryDir dir;
    const QString path = StoreKinds::madeIn(kind, dir);
    const QString lock = StoreKinds::changedFile(kind, path) + u".lock"_s;
    ASSERT_TRUE(QFile::remove(lock));
    ASSERT_TRUE(makeSide(lock, GetParam().side.kind));

    QElapsedTimer timer;
    timer.start();
    kind.open(path)(u"after"_s);
    // An open that waited on a pipe would wait for ever.
    EXPECT_LT(timer.elapsed(), 15'000) << "a side name was waited on";
    EXPECT_TRUE(kind.holds(path, u"before"_s));
    EXPECT_TRUE(kind.holds(path, u"after"_s)) << "the change is not saved";
    EXPECT_TRUE(isRegularFile(lock));
    EXPECT_EQ(setAsideSides(lock).size(), 1) << setAsideSides(lock).join(u", "_s).toStdString();
    if (logsToTheOperationLog(kind)) {
        EXPECT_TRUE(logHolds(lock + u" could not be used"_s)) << "the set-aside lock file was not said";
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, OddLockFile,
                         testing::ValuesIn(rows({SideCase{"Folder", ".lock", SideCase::folder},
                                                 SideCase{"Pipe", ".lock", SideCase::fifo},
                                                 SideCase{"LinkToNothing", ".lock", SideCase::danglingLink}},
                                                StoreKinds::all())),
                         sideRowName);

class OddUnsavedMark : public testing::TestWithParam<SideRow> {};

// Something that is no regular file at "<file>.unsaved" (the one mark of the version before)
// or at a quit's mark's name in the marks' folder when the program quits with a change it
// could not save: the quit ends (a pipe there is never opened to wait for a reader; the thing
// was set aside when the store was read), its own mark is made, and the next start says the
// change was lost. Before the mend a socket at either name (which no open reads) was taken
// for a mark that could not be read just then: it stayed, and each start said all run long
// that it tried again.
TEST_P(OddUnsavedMark, NeitherHoldsTheQuitNorHidesTheLoss)
{
    const StoreKind& kind = GetParam().store;
    QTemporaryDir dir;
    const QString path = StoreKinds::madeIn(kind, dir);
    const QString file = StoreKinds::changedFile(kind, path);
    const QString mark = file + QString::fromLatin1(GetParam().side.suffix);
    ASSERT_TRUE(makeSide(mark, GetParam().side.kind));
    const MarkedProcesses marked;

    // The test holds the store's lock all the while the child tries to save.
    const int holder = ::open(QFile::encodeName(file + u".lock"_s).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    QProcess child;
    ChildSteps::start(child, "quit-unsaved", {QString::fromLatin1(kind.label), path});
    const bool ended = child.waitForFinished(20'000);
    ::close(holder);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the quit never ended";
    ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    const QStringList marks = StoreMarks::inPlace(file);
    ASSERT_EQ(marks.size(), 1) << "no mark of the lost change: " << marks.join(u", "_s).toStdString();
    EXPECT_NE(marks.first(), mark);
    EXPECT_TRUE(isRegularFile(marks.first()));
    EXPECT_EQ(setAsideSides(mark).size(), 1);

    kind.open(path);
    EXPECT_EQ(StoreMarks::inPlace(file), QStringList()) << "the next start did not take the mark";
    if (logsToTheOperationLog(kind)) {
        EXPECT_TRUE(logHolds(u"could not be saved to "_s + file + u", and they were lost."_s)) << "not said at start";
        EXPECT_FALSE(logHolds(u"couldn't read a mark beside "_s + file)) << "a start took it for a mark to read again";
    }
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Stores, OddUnsavedMark,
                         testing::ValuesIn(rows({SideCase{"Pipe", ".unsaved", SideCase::fifo},
                                                 SideCase{"Folder", ".unsaved", SideCase::folder},
                                                 SideCase{"Socket", ".unsaved", SideCase::socket},
                                                 SideCase{"SocketInTheMarksFolder", ".unsaved.d/1f2e-3d4c-5b6a",
                                                          SideCase::socket}},
                                                StoreKinds::all())),
                         sideRowName);

ActivityEntry historyEntry(int second)
{
    ActivityEntry entry;
    entry.date = QDateTime(QDate(2024, 3, 9), QTime(12, 0), QTimeZone::utc()).addSecs(second);
    entry.source = ActivitySource::clean;
    entry.freedBytes = quint64(second) * 4096;
    return entry;
}

// Another copy holds the history's lock for four seconds while two entries are made in a
// row, as the application makes them (saved in the background): the window's thread
// never waits, neither for the lock nor for a save that waits for it, and both entries are
// on disk once the lock is let go. Before, the retry waited on the window's thread for the
// store while a background save waited for the lock.
TEST(HistoryOnTheWindowThread, NeverWaitsForAnotherCopysLock)
{
    StoreEngine::setMainThreadWaits(false);
    const auto restore = qScopeGuard([] { StoreEngine::setMainThreadWaits(std::nullopt); });
    QTemporaryDir dir;
    const QString path = dir.filePath(u"activity.json"_s);
    ActivityLog log(path);
    log.setSavesInBackground(true);
    log.append(historyEntry(1));
    ActivityLog::flush();
    const MarkedProcesses marked;

    // The holder is flock itself: it lets go when its command ends, twelve seconds on. A
    // window's thread that waited for the lock would stop for that long.
    QProcess holder;
    holder.start(u"flock"_s, {u"--exclusive"_s, u"--no-fork"_s, path + u".lock"_s, u"sh"_s, u"-c"_s,
                              u"echo locked; exec sleep 12"_s});
    ASSERT_TRUE(holder.waitForReadyRead(10'000)) << holder.errorString().toStdString();
    ASSERT_TRUE(holder.readAll().startsWith("locked"));

    // The longest the window's thread was away from its event loop.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start();
    QTest::qWait(50);
    log.append(historyEntry(2));
    log.append(historyEntry(3));
    QTest::qWait(100);
    log.append(historyEntry(4));
    // Read from the file as it is, without a log of this process (which would wait for the
    // saves under way).
    const auto stored = [&](int second) {
        const QJsonArray entries = QJsonDocument::fromJson(FixtureFiles::read(path)).object().value(u"entries"_s).toArray();
        return std::any_of(entries.begin(), entries.end(), [second](const QJsonValue& entry) {
            return entry.toObject().value(u"freedBytes"_s).toInteger() == qint64(second) * 4096;
        });
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored(2) && stored(3) && stored(4); }, 40'000))
        << "the entries are not on disk";
    tick.stop();
    EXPECT_LT(longest, 6'000) << "the window's thread waited " << longest << " ms";
    EXPECT_TRUE(stored(1));
    if (holder.state() != QProcess::NotRunning) {
        ASSERT_TRUE(holder.waitForFinished(10'000));
    }
    ActivityLog::flush();
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
}

// One run of the driver's watch for threats for `seconds` (the application's watch), with
// the arguments given after "protection watch", the file named `unreadable` (its name's
// end) failing with EIO for the first `unreadableMs` milliseconds when given: its output.
QString driverWatch(const QStringList& arguments, int seconds, const QString& unreadable = {}, int unreadableMs = 0)
{
    QProcess driver;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (unreadableMs > 0) {
        environment.insert(u"LD_PRELOAD"_s, QStringLiteral(BRIMVEL_STORE_FAULTS));
        environment.insert(u"BRIMVEL_STORE_FAULTS_EIO"_s, u"/"_s + unreadable);
        environment.insert(u"BRIMVEL_STORE_FAULTS_EIO_MS"_s, QString::number(unreadableMs));
    }
    driver.setProcessEnvironment(environment);
    driver.start(QStringLiteral(BRIMVEL_DRIVER), QStringList{u"protection"_s, u"watch"_s} + arguments
                                                     + QStringList{u"--seconds"_s, QString::number(seconds)});
    if (!driver.waitForFinished((seconds + 30) * 1000)) {
        driver.kill();
        driver.waitForFinished();
    }
    return QString::fromUtf8(driver.readAllStandardOutput()) + QString::fromUtf8(driver.readAllStandardError());
}

// One run of the watch over a fixture home, the store of announced findings kept in
// `store`, that store unreadable (EIO) for the first `unreadableMs` milliseconds when given.
QString watchRun(const QString& home, const QString& root, const QString& store, int seconds, int unreadableMs = 0)
{
    return driverWatch({u"--home"_s, home, u"--root"_s, root, u"--store"_s, store}, seconds,
                       QFileInfo(store).fileName(), unreadableMs);
}

// How many alerts of the run name the text.
int alertsNaming(const QString& output, const QString& text)
{
    int count = 0;
    for (const QString& line : output.split(u'\n')) {
        if (line.startsWith(u"{\"alert\""_s) && line.contains(text))
            ++count;
    }
    return count;
}

// The store of announced findings cannot be read for a moment when the watch starts: the
// watch does not take its scan for a first run. A dangerous launch agent that appeared since
// the last run is announced once, in that run, and never again; before the mend it was
// recorded as known and never announced.
TEST(AnnouncedFindingsUnreadableAtStart, ANewDangerousAgentIsAnnouncedOnce)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(u"home"_s);
    const QString root = dir.filePath(u"root"_s);
    const QString agents = home + u"/Library/LaunchAgents"_s;
    ASSERT_TRUE(QDir().mkpath(agents));
    ASSERT_TRUE(QDir().mkpath(root));
    const QString store = dir.filePath(u"support/protection-known.json"_s);
    const MarkedProcesses marked;

    const QString first = watchRun(home, root, store, 3);
    ASSERT_TRUE(first.contains(u"\"summary\""_s)) << first.toStdString();
    ASSERT_EQ(alertsNaming(first, u"com.example.runner"_s), 0) << first.toStdString();
    ASSERT_TRUE(QFile::copy(QStringLiteral(BRIMVEL_TEST_FIXTURES) + u"/protection/fake-mac/home/Library/LaunchAgents/"
                                                                    "com.example.runner.plist"_s,
                            agents + u"/com.example.runner.plist"_s));

    const QString unreadable = watchRun(home, root, store, 16, 1500);
    EXPECT_EQ(alertsNaming(unreadable, u"com.example.runner"_s), 1) << unreadable.toStdString();
    const QString next = watchRun(home, root, store, 3);
    EXPECT_EQ(alertsNaming(next, u"com.example.runner"_s), 0) << next.toStdString();
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
}


// A fixture home and root for the driver's watch, both made.
struct WatchFolders {
    QTemporaryDir dir;
    QString home = dir.filePath(u"home"_s);
    QString root = dir.filePath(u"root"_s);
    bool made = QDir().mkpath(home) && QDir().mkpath(root);
};

// The alerts a run printed, and its summary.
struct WatchOutput {
    struct Alert {
        QString findingID;
        QString body;
        double atSeconds = 0;
    };
    QList<Alert> alerts;
    QJsonObject summary;
};

WatchOutput parsedWatch(const QString& output)
{
    WatchOutput parsed;
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        if (object.contains(u"alert"_s)) {
            const QJsonObject alert = object.value(u"alert"_s).toObject();
            parsed.alerts.append({alert.value(u"userInfo"_s).toObject().value(u"protectionFindingID"_s).toString(),
                                  alert.value(u"body"_s).toString(), alert.value(u"atSeconds"_s).toDouble()});
        } else if (object.contains(u"summary"_s)) {
            parsed.summary = object.value(u"summary"_s).toObject();
        }
    }
    return parsed;
}

// What the user trusted about a running download-and-run: its host, or that very finding.
struct TrustCase {
    const char* label;
    const char* file;  // the file in the support folder that keeps it
};

void PrintTo(const TrustCase& c, std::ostream* os)
{
    *os << c.label;
}

std::string trustCaseName(const testing::TestParamInfo<TrustCase>& trust)
{
    return trust.param.label;
}

class TrustUnreadableAtStart : public testing::TestWithParam<TrustCase> {};

// A download-and-run runs from a host the user trusted (or the user trusted that finding),
// and the file that says so cannot be read (EIO) for the first 1.5 s of the driver's watch.
// Nothing is announced: the watch waits for the trust files and then judges once (the
// trusted finding is held as the watch's, not announced). Before the mend the process loop
// took the unread file for "nothing trusted" and announced the command within 0.1 s.
TEST_P(TrustUnreadableAtStart, WhatTheUserTrustedIsNeverAnnounced)
{
    const WatchFolders folders;
    ASSERT_TRUE(folders.made);
    const QString& home = folders.home;
    const QString support = home + u"/Library/Application Support/Brimvel"_s;
    const QString processes = folders.dir.filePath(u"processes.json"_s);
    ASSERT_TRUE(FixtureFiles::write(
        processes, R"({"processes": [{"pid": 4242, "ppid": 1, "startTime": 7, "executablePath": "/bin/curl",
                       "arguments": ["curl", "-fsSL", "https://tools.example.org/live.sh"],
                       "stdout": {"handle": 90, "peer": 91}},
                      {"pid": 4243, "ppid": 1, "startTime": 7, "executablePath": "/bin/sh", "arguments": ["sh"],
                       "stdin": {"handle": 91, "peer": 90}}]})"));
    const QStringList arguments{u"--home"_s, home, u"--root"_s, folders.root, u"--processes"_s, processes};
    const MarkedProcesses marked;

    // Nothing trusted: the command is announced; its finding's id is what the user trusts.
    const QString untrusted = driverWatch(arguments, 3);
    const WatchOutput first = parsedWatch(untrusted);
    ASSERT_EQ(first.alerts.size(), 1) << untrusted.toStdString();
    ASSERT_EQ(first.alerts.at(0).body, u"A command that downloads and runs code is running now"_s);
    const QString id = first.alerts.at(0).findingID;
    ASSERT_TRUE(id.startsWith(u"process:"_s)) << id.toStdString();

    const QString file = QString::fromLatin1(GetParam().file);
    if (file == u"trusted-hosts.json"_s) {
        ASSERT_TRUE(FixtureFiles::write(support + u"/trusted-hosts.json"_s, R"(["tools.example.org"])"));
    } else {
        const QJsonObject item{{u"id"_s, id}, {u"contentHash"_s, id.mid(8)}, {u"displayName"_s, u"live.sh"_s}};
        ASSERT_TRUE(FixtureFiles::write(support + u"/trusted.json"_s, QJsonDocument(QJsonArray{item}).toJson()));
    }
    const QString readable = driverWatch(arguments, 3);
    ASSERT_TRUE(parsedWatch(readable).alerts.isEmpty()) << readable.toStdString();

    const QString late = driverWatch(arguments, 7, file, 1500);
    const WatchOutput unread = parsedWatch(late);
    ASSERT_FALSE(unread.summary.isEmpty()) << late.toStdString();
    for (const WatchOutput::Alert& alert : unread.alerts) {
        ADD_FAILURE() << "announced after " << alert.atSeconds << " s: " << alert.body.toStdString();
    }
    // Judged once the file read: a trusted finding is the watch's, only never announced.
    if (file == u"trusted.json"_s) {
        EXPECT_EQ(unread.summary.value(u"processFindings"_s).toInt(), 1) << late.toStdString();
    }
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Watch, TrustUnreadableAtStart,
                         testing::Values(TrustCase{"TrustedHost", "trusted-hosts.json"},
                                         TrustCase{"TrustedFinding", "trusted.json"}),
                         trustCaseName);

// A program carrying a signature rule's marker is announced in one run and recorded; the
// next run is quiet; so is a run whose file of announced findings cannot be read (EIO) for
// its first 3 s: the signature watch waits for that file as the rest of the watch does, and
// then shows the file without announcing it. Before the mend it took the unread file's
// empty map and announced the program again.
TEST(AnnouncedFindingsUnreadableAtStart, AFlaggedProgramIsNotAnnouncedAgain)
{
    const WatchFolders folders;
    ASSERT_TRUE(folders.made);
    const QString& home = folders.home;
    const QString& root = folders.root;
    const QString program = home + u"/Downloads/update-helper"_s;
    ASSERT_TRUE(FixtureFiles::write(program, "#!/bin/sh\necho BRIMVEL-SIGNATURE-TEST-FILE-7F3A9C21-NOT-MALWARE\n"));
    ASSERT_TRUE(FixtureFiles::setMode(program, 0755));
    const QString store = folders.dir.filePath(u"support/protection-known.json"_s);
    const MarkedProcesses marked;

    const QString first = watchRun(home, root, store, 6);
    const WatchOutput announced = parsedWatch(first);
    if (announced.summary.value(u"signatureStatus"_s).toString().startsWith(u"off"_s))
        GTEST_SKIP() << "no signature helper: " << first.toStdString();
    ASSERT_EQ(announced.alerts.size(), 1) << first.toStdString();
    ASSERT_TRUE(announced.alerts.at(0).body.contains(u"update-helper"_s)) << first.toStdString();
    const QString second = watchRun(home, root, store, 4);
    ASSERT_TRUE(parsedWatch(second).alerts.isEmpty()) << second.toStdString();

    const QString late = watchRun(home, root, store, 9, 3000);
    const WatchOutput unread = parsedWatch(late);
    ASSERT_FALSE(unread.summary.isEmpty()) << late.toStdString();
    for (const WatchOutput::Alert& alert : unread.alerts) {
        ADD_FAILURE() << "announced again after " << alert.atSeconds << " s: " << alert.body.toStdString();
    }
    // Checked once the file read: the program is among the watch's files all the same.
    EXPECT_EQ(unread.summary.value(u"fileFindings"_s).toInt(), 1) << late.toStdString();
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
}

} // namespace
