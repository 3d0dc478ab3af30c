#include "StoreKinds.h"

#include "ChildSteps.h"
#include "FixtureFiles.h"
#include "MarkedProcesses.h"
#include "platform/StoreEngine.h"
#include "platform/StoreMarks.h"
#include "platform/StoreLock.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <latch>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include <signal.h>

namespace {

using namespace Qt::StringLiterals;

// The child: a copy of the program whose main thread is the window's, changing the store
// of the kind named as the application does while the disk of the store's folder is as slow
// as given ("<sync ms>,<creating open ms>,<folder sync ms>": every sync of a file or the
// folder, every open that may create a file, every sync of the folder itself; 0: at its
// own pace), and quitting as the application does: a termination signal saves what is
// pending while the event loop goes on, then the loop ends and the run finishes
// (StoreEngine::finishRun). It prints "ready" once the change's save is under way.
const bool quitAdded = ChildSteps::add("quit-on-signal", [](const QStringList& arguments) {
    const StoreKind* kind = arguments.size() == 3 ? StoreKinds::named(arguments.at(0)) : nullptr;
    using Slow = void (*)(const char*, int);
    const auto slowSyncs = StoreKinds::faultLibrary<Slow>("brimvel_store_faults_slow_fsync");
    const auto slowCreates = StoreKinds::faultLibrary<Slow>("brimvel_store_faults_slow_create");
    const auto slowFolderSyncs = StoreKinds::faultLibrary<Slow>("brimvel_store_faults_slow_folder_sync");
    const QStringList disk = arguments.value(2).split(u',');
    if (!kind || !slowSyncs || !slowCreates || !slowFolderSyncs || disk.size() != 3)
        return 2;
    StoreEngine::setMainThreadWaits(false);
    const QString& path = arguments.at(1);
    const auto change = (kind->openAsTheApplication ? kind->openAsTheApplication : kind->open)(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    slowSyncs(folder.constData(), disk.at(0).toInt());
    slowCreates(folder.constData(), disk.at(1).toInt());
    slowFolderSyncs(folder.constData(), disk.at(2).toInt());
    TerminationSignals::install([] {
        StoreEngine::saveAllAtQuit(QCoreApplication::instance(), [](int) { QCoreApplication::quit(); });
    });
    change(u"unsaved"_s);
    QTimer::singleShot(100, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return StoreEngine::finishRun(QCoreApplication::exec());
});

// Starts the quit-on-signal child over the store of `kind` at `path` with the disk given,
// waits for it to be ready, lets `beforeSignal` pass, sends it SIGTERM and runs
// `afterSignal`; then waits for it to end. What it printed, and how long it took from the
// signal to its end (-1: still running 40 s after the signal, and killed).
struct Quit {
    QByteArray output;
    qint64 tookMs = -1;
    bool normalExit = false;
};

Quit quitWhile(const StoreKind& kind, const QString& path, const QString& disk, int beforeSignalMs = 300,
               const std::function<void()>& afterSignal = {})
{
    Quit quit;
    QProcess child;
    child.setProcessEnvironment(StoreKinds::withFaults());
    ChildSteps::start(child, "quit-on-signal", {QString::fromLatin1(kind.label), path, disk});
    if (!child.waitForStarted())
        return quit;
    QElapsedTimer waited;
    waited.start();
    while (!quit.output.contains("ready\n") && waited.elapsed() < 30'000 && child.state() == QProcess::Running) {
        child.waitForReadyRead(100);
        quit.output += child.readAll();
    }
    if (!quit.output.contains("ready\n"))
        return quit;
    QTest::qWait(beforeSignalMs);
    // A child that ended already has no process to signal (and 0 would signal this group).
    const qint64 pid = child.processId();
    if (child.state() != QProcess::Running || pid <= 0) {
        child.waitForFinished(5'000);
        quit.output += child.readAll() + "\nended before the signal";
        return quit;
    }
    QElapsedTimer quitting;
    qint64 took = -1;
    QObject::connect(&child, &QProcess::finished, [&] { took = quitting.elapsed(); });
    ::kill(pid_t(pid), SIGTERM);
    quitting.start();
    if (afterSignal)
        afterSignal();
    const bool ended = child.state() == QProcess::NotRunning || child.waitForFinished(40'000);
    quit.output += child.readAll();
    if (!ended) {
        ::kill(pid_t(pid), SIGKILL);
        child.waitForFinished(5'000);
        return quit;
    }
    quit.tookMs = took;
    quit.normalExit = child.exitStatus() == QProcess::NormalExit;
    return quit;
}

// How long a quit may take from the signal on: the stores' budget, marks included, and the
// rest of the run's end on a machine whose every core is busy. Far below what the disks that
// lose a change hold a save for (a sync takes 20 s on the slow one; the others never answer).
constexpr qint64 quitBarMs = StoreEngine::quitBudget.count() + 11'000;

// What a quit leaves of the change.
enum class Left {
    onDisk,         // in its file, neither said nor marked as lost
    lostAndMarked,  // said lost once, and marked beside the file
    lost,           // said lost once; the disk may take no mark (a creating open waits)
};

// The quit ended within its budget and left the change as `left` says.
void expectQuit(const StoreKind& kind, const QString& path, const Quit& quit, Left left)
{
    const QString file = StoreKinds::changedFile(kind, path);
    ASSERT_TRUE(quit.output.contains("ready\n")) << quit.output.toStdString();
    ASSERT_GE(quit.tookMs, 0) << "not ended 40 s after the signal: " << quit.output.toStdString();
    EXPECT_LT(quit.tookMs, quitBarMs) << "the quit took " << quit.tookMs << " ms";
    EXPECT_TRUE(quit.normalExit) << quit.output.toStdString();
    if (left == Left::onDisk) {
        EXPECT_TRUE(kind.holds(path, u"unsaved"_s)) << quit.output.toStdString();
        EXPECT_FALSE(quit.output.contains("they are lost")) << quit.output.toStdString();
        EXPECT_EQ(StoreMarks::inPlace(file), QStringList()) << "marked though on disk";
    } else {
        EXPECT_EQ(quit.output.count("they are lost"), 1) << quit.output.toStdString();
        if (left == Left::lostAndMarked) {
            EXPECT_EQ(StoreMarks::inPlace(file).size(), 1)
                << "nothing marked for the next start: " << quit.output.toStdString();
        }
    }
    EXPECT_TRUE(kind.holds(path, u"before"_s));
}

struct Disk {
    const char* label;
    const char* slowness;  // as the child takes it: sync, creating open, folder sync (ms)
    Left left;
};

struct QuitRow {
    StoreKind store;
    Disk disk;
};

void PrintTo(const QuitRow& row, std::ostream* out)
{
    *out << row.store.label << " " << row.disk.label;
}

QList<QuitRow> quitRows()
{
    QList<QuitRow> rows;
    for (const StoreKind& kind : StoreKinds::all()) {
        for (const Disk& disk : {Disk{"DiskStopsAnswering", "600000,0,0", Left::lostAndMarked},
                                 Disk{"SlowDisk", "20000,0,0", Left::lostAndMarked},
                                 Disk{"NetworkHomeStops", "600000,600000,0", Left::lost},
                                 Disk{"FolderSyncStops", "0,0,600000", Left::onDisk},
                                 Disk{"SyncsOfTwoSeconds", "2000,0,0", Left::onDisk}})
            rows.append(QuitRow{kind, disk});
    }
    return rows;
}

class QuitWhileSaving : public testing::TestWithParam<QuitRow> {};

// A change whose save waits for the disk, and a termination signal 0.3 s later, as a
// log-out sends it: the program ends within the quit's one budget whatever the disk does
// (nothing of the quit waits for the disk on the window's thread); what is not in the file
// at the end of the quit is said on the error output as lost and marked beside the file
// for the next start, and what is (renamed into place, its folder's sync still running) is
// neither said nor marked as lost. Before the mend the quit waited for the save under way
// without bound (a disk that stopped answering kept the program from ending at all); then,
// once the quit had a budget, its mark of a lost change was created on the window's thread
// (a network home whose creating opens wait held the window and the quit until the disk
// answered), a save renamed into place and waiting in its folder's sync was marked lost,
// and on syncs of two seconds the settings wrote their last good copy before their file,
// which reached the disk only after the quit.
TEST_P(QuitWhileSaving, EndsWithinItsBudgetAndMarksWhatIsNotOnDisk)
{
    const StoreKind& kind = GetParam().store;
    QTemporaryDir dir;
    const QString path = StoreKinds::madeIn(kind, dir);
    const MarkedProcesses marked;

    expectQuit(kind, path, quitWhile(kind, path, QString::fromLatin1(GetParam().disk.slowness)), GetParam().disk.left);
}

INSTANTIATE_TEST_SUITE_P(Stores, QuitWhileSaving, testing::ValuesIn(quitRows()),
                         [](const testing::TestParamInfo<QuitRow>& param) {
                             return std::string(param.param.store.label) + param.param.disk.label;
                         });

struct Holder {
    const char* label;
    int letsGoAfterMs;  // after the signal; -1: never
    Left left;
};

struct HolderRow {
    StoreKind store;
    Holder holder;
};

void PrintTo(const HolderRow& row, std::ostream* out)
{
    *out << row.store.label << " " << row.holder.label;
}

QList<HolderRow> holderRows()
{
    QList<HolderRow> rows;
    for (const StoreKind& kind : StoreKinds::all()) {
        for (const Holder& holder :
             {Holder{"LetsGoSoon", 500, Left::onDisk}, Holder{"LetsGoLate", 2'500, Left::onDisk},
              Holder{"LetsGoPastTheBudget", int(StoreEngine::quitBudget.count()) + 1'500, Left::lostAndMarked},
              Holder{"NeverLetsGo", -1, Left::lostAndMarked}})
            rows.append(HolderRow{kind, holder});
    }
    return rows;
}

class QuitWhileAnotherCopyHoldsTheLock : public testing::TestWithParam<HolderRow> {};

// Another copy holds the store's lock from before the change until after the signal (for
// longer than a save waits, so that the settings' later waits are short ones): the quit
// waits for the lock as long as its one budget allows, so a holder that lets go 0.5 s or
// 2.5 s after the signal leaves the change saved, neither said nor marked as lost; one
// that never lets go, or only 1.5 s past the budget, leaves it said once and marked, and
// the change is not saved after the quit decided it lost: the quit, marks included, is
// over within one budget by its own clock, and says that the lock was held. Before the mend the settings waited 0.1 s at quit and said at once
// that their change was lost; every store whose holder let go after the window's pass
// saved the change in the run's end and left the mark saying it was lost; a lock held
// throughout cost two passes, each with a wait of its own; and a save still waiting for
// the lock at the quit's end was said as a disk that did not answer.
TEST_P(QuitWhileAnotherCopyHoldsTheLock, WaitsWithinItsBudgetAndMarksOnlyWhatIsLost)
{
    const StoreKind& kind = GetParam().store;
    const Holder& holder = GetParam().holder;
    QTemporaryDir dir;
    const QString path = StoreKinds::madeIn(kind, dir);
    const QString file = StoreKinds::changedFile(kind, path);
    const MarkedProcesses marked;

    auto lock = std::make_unique<StoreLock>(file, std::chrono::milliseconds(0));
    ASSERT_TRUE(lock->held());
    const Quit quit = quitWhile(kind, path, u"0,0,0"_s, 2'500, [&] {
        if (holder.letsGoAfterMs < 0)
            return;
        QTest::qWait(holder.letsGoAfterMs);
        lock.reset();
    });
    lock.reset();
    expectQuit(kind, path, quit, holder.left);
    if (holder.left != Left::onDisk) {
        EXPECT_FALSE(kind.holds(path, u"unsaved"_s)) << "saved after the quit said it was lost";
        // Said as it was: the lock was held, not a disk that did not answer.
        EXPECT_FALSE(quit.output.contains("did not answer")) << quit.output.toStdString();
        EXPECT_TRUE(quit.output.contains("lock")) << quit.output.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, QuitWhileAnotherCopyHoldsTheLock, testing::ValuesIn(holderRows()),
                         [](const testing::TestParamInfo<HolderRow>& param) {
                             return std::string(param.param.store.label) + param.param.holder.label;
                         });

// The child: a copy of the program whose main thread is the window's, opening the store
// of the kind named while its file cannot be read (EIO) and changing it six times, 0.1 s
// apart; the file reads again 1 s after the store was opened. It waits (at most 60 s) for
// the last change to reach the disk by itself, and prints "saved <ms>": how long after the
// file could be read again.
const bool retryAdded = ChildSteps::add("retry-after-read", [](const QStringList& arguments) {
    const StoreKind* kind = arguments.size() == 2 ? StoreKinds::named(arguments.at(0)) : nullptr;
    const auto eio = StoreKinds::faultLibrary<void (*)(const char*)>("brimvel_store_faults_eio");
    if (!kind || !eio)
        return 2;
    StoreEngine::setMainThreadWaits(false);
    const QString& path = arguments.at(1);
    const QByteArray name = '/' + QFileInfo(StoreKinds::changedFile(*kind, path)).fileName().toLocal8Bit();
    eio(name.constData());
    const auto change = (kind->openAsTheApplication ? kind->openAsTheApplication : kind->open)(path);
    for (const QString& value : {u"one"_s, u"two"_s, u"three"_s, u"four"_s, u"five"_s, u"six"_s}) {
        change(value);
        QTest::qWait(100);
    }
    QTest::qWait(400);
    eio(nullptr);
    QElapsedTimer readable;
    readable.start();
    while (!kind->holds(path, u"six"_s) && readable.elapsed() < 60'000)
        QTest::qWait(20);
    std::printf("saved %lld\n", static_cast<long long>(readable.elapsed()));
    std::fflush(stdout);
    return kind->holds(path, u"one"_s) && kind->holds(path, u"six"_s) ? 0 : 3;
});

class RetryAfterFailedRead : public testing::TestWithParam<StoreKind> {};

// A store whose file cannot be read at start, changed six times meanwhile: once the file
// reads again, what waits is on disk within the first pause of the retry (0.5 s, then
// 1 s), not after a pause that grew with every failed save. Before the mend each change's
// failed save made the next pause longer while the retry was already due: with three
// changes the entries landed 7.5 s after the file could be read (with six, the pause
// reaches its cap of 30 s), and a kill meanwhile lost them.
TEST_P(RetryAfterFailedRead, SavesWhatWaitsWithinTheFirstPause)
{
    const StoreKind& kind = GetParam();
    QTemporaryDir dir;
    const QString path = StoreKinds::madeIn(kind, dir);
    const MarkedProcesses marked;

    QProcess child;
    child.setProcessEnvironment(StoreKinds::withFaults());
    ChildSteps::start(child, "retry-after-read", {QString::fromLatin1(kind.label), path});
    ASSERT_TRUE(child.waitForFinished(90'000));
    const QString output = QString::fromUtf8(child.readAll());
    ASSERT_NE(child.exitCode(), 2) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << "the changes never reached the disk: " << output.toStdString();
    const QRegularExpressionMatch saved = QRegularExpression(u"saved (\\d+)"_s).match(output);
    ASSERT_TRUE(saved.hasMatch()) << output.toStdString();
    EXPECT_LT(saved.captured(1).toLongLong(), 6'000) << "on disk " << saved.captured(1).toStdString()
                                                      << " ms after the file could be read";
    EXPECT_TRUE(kind.holds(path, u"before"_s));
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Stores, RetryAfterFailedRead, testing::ValuesIn(StoreKinds::all()), StoreKinds::caseName);

// Set while a store of the kind below is being made, and how often the engine looked at what
// such a store holds meanwhile.
std::atomic<bool> inItsMaking{false};
std::atomic<int> lookedAtInItsMaking{0};

// A store whose making stands still once its engine part is made (a start's store made while
// a quit begins on another thread: a log-out's signal), until the test lets it go.
class StoreHeldInItsMaking : public FileStore {
public:
    StoreHeldInItsMaking(Options options, std::latch& standing, std::latch& letGo)
        : FileStore(std::move(options)), m_hold(standing, letGo)
    {
        inItsMaking = false;
        enlist();
    }
    ~StoreHeldInItsMaking() override { retire(); }

private:
    struct Hold {
        Hold(std::latch& standing, std::latch& letGo)
        {
            inItsMaking = true;
            standing.count_down();
            letGo.wait();
        }
    };

    bool adoptRead(const QByteArray&) override { return true; }
    QByteArray replayed(std::size_t) override { return {}; }
    void committed(std::size_t) override {}
    std::size_t operationCount() const override
    {
        if (inItsMaking)
            ++lookedAtInItsMaking;
        return 0;
    }

    Hold m_hold;
};

// A quit that begins on another thread than the one making a store (a termination signal's,
// which begins the quit at once, wherever the start is) counts the stores with changes while
// one is half made: it looks at none before its making ended. Before the mend a store was
// among the process's stores from its engine part on, and the quit asked a half-made store
// what it held (a call of a function its making had not reached yet: "pure virtual method
// called", or its list of changes before it existed).
TEST(QuitFromAnotherThread, LooksAtNoStoreStillBeingMade)
{
    QTemporaryDir dir;
    StoreEngine::Options options;
    options.path = dir.filePath(u"held.json"_s);
    options.what = u"the held store"_s;
    std::latch standing(1);
    std::latch letGo(1);
    std::unique_ptr<StoreHeldInItsMaking> store;
    std::thread maker([&] { store = std::make_unique<StoreHeldInItsMaking>(options, standing, letGo); });
    standing.wait();
    const int pending = StoreEngine::pendingStores();
    letGo.count_down();
    maker.join();
    EXPECT_EQ(lookedAtInItsMaking.load(), 0) << "the quit looked at a store still being made";
    EXPECT_EQ(pending, 0);
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(store->pending());
}

} // namespace
