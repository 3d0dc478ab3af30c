#include "StoreKinds.h"

#include "ChildSteps.h"
#include "FixtureFiles.h"
#include "MarkedProcesses.h"
#include "SmallDisk.h"
#include "platform/StoreEngine.h"
#include "platform/WriteFaults.h"
#include "shared/OperationLogger.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

#include <dlfcn.h>
#include <signal.h>

namespace {

using namespace Qt::StringLiterals;

template <typename Function>
Function faultLibrary(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_DEFAULT, name));
}

// The file the change goes to: the hosts are opened through the items' file and kept
// beside it.
QString storeFile(const StoreKind& kind, const QString& path)
{
    return QString::fromLatin1(kind.label) == u"TrustedHosts"_s ? QFileInfo(path).path() + u"/trusted-hosts.json"_s
                                                                 : path;
}

// The child: a second copy of the program whose system fails as the fault named says,
// changing the store of the kind named.
//   emfile: every open of the store's file fails with EMFILE while the store is opened
//           and changed ("during"); then the opens work again and it is changed once more
//           ("after").
//   enolck: every lock fails with ENOLCK; the store is opened and changed ("nolocks").
const bool faultedAdded = ChildSteps::add("faulted-change", [](const QStringList& arguments) {
    const StoreKind* kind = arguments.size() == 3 ? StoreKinds::named(arguments.at(0)) : nullptr;
    const auto emfile = faultLibrary<void (*)(const char*)>("brimvel_store_faults_emfile");
    const auto enolck = faultLibrary<void (*)(int)>("brimvel_store_faults_enolck");
    if (!kind || !emfile || !enolck)
        return 2;
    const QString& path = arguments.at(1);
    if (arguments.at(2) == u"emfile"_s) {
        const QByteArray name = '/' + QFileInfo(storeFile(*kind, path)).fileName().toLocal8Bit();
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

QProcessEnvironment withFaults()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LD_PRELOAD"_s, QStringLiteral(BRIMVEL_STORE_FAULTS));
    return environment;
}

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

// Whether the process is stopped (its state in /proc is "T").
bool isStopped(qint64 pid)
{
    const QByteArray stat = FixtureFiles::read(u"/proc/%1/stat"_s.arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.size() > close + 2 && stat.at(close + 2) == 'T';
}

bool logHolds(const QString& text)
{
    return QString::fromUtf8(FixtureFiles::read(OperationLogger::shared().logFileURL())).contains(text);
}

// The kinds whose sentences go to the operation log.
bool logsToTheOperationLog(const StoreKind& kind)
{
    return QString::fromLatin1(kind.label) != u"Settings"_s;
}

// The kinds every failed save of which is tried again by itself; the signature cache is
// saved again by the watch after each of its batches.
QList<StoreKind> retryingKinds()
{
    QList<StoreKind> kinds;
    for (const StoreKind& kind : StoreKinds::all()) {
        if (QString::fromLatin1(kind.label) != u"SignatureCache"_s)
            kinds.append(kind);
    }
    return kinds;
}

class FailedOpen : public testing::TestWithParam<StoreKind> {};

// A second copy out of descriptors while it opens and changes the store: a whole,
// readable file is never taken for a broken one (nothing is set aside, nothing it held is
// lost), and the change made meanwhile is saved with the next one.
TEST_P(FailedOpen, IsNoUnreadableFileAndLosesNothing)
{
    const StoreKind& kind = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Brimvel/"_s + QString::fromLatin1(kind.file));
    kind.open(path)(u"before"_s);
    const MarkedProcesses marked;

    QProcess child;
    child.setProcessEnvironment(withFaults());
    ChildSteps::start(child, "faulted-change", {QString::fromLatin1(kind.label), path, u"emfile"_s});
    ASSERT_TRUE(child.waitForFinished(30'000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();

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
    const QString path = dir.filePath(u"Brimvel/"_s + QString::fromLatin1(kind.file));
    kind.open(path)(u"before"_s);
    const MarkedProcesses marked;

    QProcess child;
    child.setProcessEnvironment(withFaults());
    ChildSteps::start(child, "faulted-change", {QString::fromLatin1(kind.label), path, u"enolck"_s});
    ASSERT_TRUE(child.waitForFinished(30'000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();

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
    QElapsedTimer waited;
    waited.start();
    while (!isStopped(pid) && waited.elapsed() < 20'000)
        QTest::qWait(10);
    ASSERT_TRUE(isStopped(pid)) << child.readAll().toStdString();

    QElapsedTimer timer;
    timer.start();
    change(u"mine"_s);
    EXPECT_LT(timer.elapsed(), 500) << "the change waited for the lock";

    // The holder stays: the waiting change is said.
    QTest::qWait(3'500);
    if (logsToTheOperationLog(kind)) {
        EXPECT_TRUE(logHolds(u"holds the lock of "_s + storeFile(kind, path))) << "the waiting change was not said";
    }

    ::kill(pid_t(pid), SIGCONT);
    ASSERT_TRUE(child.waitForFinished(30'000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return kind.holds(path, u"mine"_s); }, 15'000)) << "mine is not on disk";
    for (const QString& value : {u"before"_s, u"second"_s, u"mine"_s})
        EXPECT_TRUE(kind.holds(path, value)) << value.toStdString() << " is missing";
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Stores, StuckHolder, testing::ValuesIn(retryingKinds()), StoreKinds::caseName);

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

INSTANTIATE_TEST_SUITE_P(Stores, RoomReturns, testing::ValuesIn(retryingKinds()), StoreKinds::caseName);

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
    const QString file = storeFile(GetParam(), path);
    const QString mark = file + u".unsaved"_s;
    EXPECT_TRUE(QFileInfo::exists(mark));
    const QString quitting = u"Brimvel is quitting with changes to "_s;
    if (logsToTheOperationLog(GetParam())) {
        EXPECT_TRUE(logHolds(quitting)) << "not said at quit";
    }

    change = {};  // the store goes, as with the program
    disk.free();
    GetParam().open(path);
    EXPECT_FALSE(QFileInfo::exists(mark));
    if (logsToTheOperationLog(GetParam())) {
        EXPECT_TRUE(logHolds(u"could not be saved to "_s + file + u", and they were lost."_s)) << "not said at start";
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, AtQuit, testing::ValuesIn(retryingKinds()), StoreKinds::caseName);

} // namespace
