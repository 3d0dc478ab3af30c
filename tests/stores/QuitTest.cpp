#include "StoreKinds.h"

#include "ChildSteps.h"
#include "FixtureFiles.h"
#include "MarkedProcesses.h"
#include "platform/StoreEngine.h"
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

#include <cstdio>
#include <ostream>
#include <string>

#include <signal.h>

namespace {

using namespace Qt::StringLiterals;

// The child: a copy of the program whose main thread is the window's, changing the store
// of the kind named as the application does while every sync in the store's folder takes
// the milliseconds given (a slow disk, or one that stopped answering), and quitting as the
// application does: a termination signal saves what is pending while the event loop goes
// on, then the loop ends and the run finishes (StoreEngine::finishRun). It prints "ready"
// once the change's save is under way.
const bool quitAdded = ChildSteps::add("quit-on-signal", [](const QStringList& arguments) {
    const StoreKind* kind = arguments.size() == 3 ? StoreKinds::named(arguments.at(0)) : nullptr;
    const auto slowSyncs = StoreKinds::faultLibrary<void (*)(const char*, int)>("brimvel_store_faults_slow_fsync");
    if (!kind || !slowSyncs)
        return 2;
    StoreEngine::setMainThreadWaits(false);
    const QString& path = arguments.at(1);
    const auto change = (kind->openAsTheApplication ? kind->openAsTheApplication : kind->open)(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    slowSyncs(folder.constData(), arguments.at(2).toInt());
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

struct Disk {
    const char* label;
    int syncMs;  // how long each sync in the store's folder takes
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
        for (const Disk& disk : {Disk{"DiskStopsAnswering", 600'000}, Disk{"SlowDisk", 20'000}})
            rows.append(QuitRow{kind, disk});
    }
    return rows;
}

// How long a quit may take from the signal on: the stores' budget, and the rest of the run's
// end on a machine whose every core is busy. Far below what either disk holds a save for
// (a sync takes 20 s on the slow one).
constexpr qint64 quitBarMs = StoreEngine::quitBudget.count() + 11'000;

class QuitWhileSaving : public testing::TestWithParam<QuitRow> {};

// A change whose save waits for the disk, and a termination signal 0.3 s later, as a
// log-out sends it: the program ends within the quit's budget whatever the disk does,
// says on its error output that the change is lost, and marks it beside the file for the
// next start. Before the mend the quit waited for the save under way without bound: a
// disk that stopped answering kept the program from ending at all (a log-out's kill then
// left nothing marked), and a slow one held it for two syncs and more (8 s at 4 s a sync).
TEST_P(QuitWhileSaving, EndsWithinItsBudgetAndMarksWhatIsNotOnDisk)
{
    const StoreKind& kind = GetParam().store;
    QTemporaryDir dir;
    const QString path = StoreKinds::madeIn(kind, dir);
    const MarkedProcesses marked;

    QProcess child;
    child.setProcessEnvironment(StoreKinds::withFaults());
    ChildSteps::start(child, "quit-on-signal",
                      {QString::fromLatin1(kind.label), path, QString::number(GetParam().disk.syncMs)});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    QElapsedTimer waited;
    waited.start();
    while (!output.contains("ready\n") && waited.elapsed() < 30'000 && child.state() == QProcess::Running) {
        child.waitForReadyRead(100);
        output += child.readAll();
    }
    ASSERT_TRUE(output.contains("ready\n")) << output.toStdString();
    QTest::qWait(300);
    ASSERT_EQ(::kill(pid_t(child.processId()), SIGTERM), 0);
    QElapsedTimer quitting;
    quitting.start();
    const bool ended = child.waitForFinished(40'000);
    const qint64 took = quitting.elapsed();
    output += child.readAll();
    if (!ended) {
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(5'000);
    }
    ASSERT_TRUE(ended) << "still running 40 s after the signal: " << output.toStdString();
    EXPECT_LT(took, quitBarMs) << "the quit took " << took << " ms";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_TRUE(output.contains("they are lost")) << output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(StoreEngine::markPath(StoreKinds::changedFile(kind, path))))
        << "nothing marked for the next start: " << output.toStdString();
    EXPECT_TRUE(kind.holds(path, u"before"_s));
}

INSTANTIATE_TEST_SUITE_P(Stores, QuitWhileSaving, testing::ValuesIn(quitRows()),
                         [](const testing::TestParamInfo<QuitRow>& param) {
                             return std::string(param.param.store.label) + param.param.disk.label;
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

} // namespace
