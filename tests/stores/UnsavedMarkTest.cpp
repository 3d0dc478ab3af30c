#include "StoreKinds.h"

#include "ChildSteps.h"
#include "FixtureFiles.h"
#include "Waits.h"
#include "MarkedProcesses.h"
#include "platform/LostChanges.h"
#include "platform/PathRoots.h"
#include "platform/StoreEngine.h"
#include "platform/StoreMarks.h"
#include "platform/StoreLock.h"
#include "platform/TerminationSignals.h"
#include "platform/UserDefaults.h"
#include "platform/WriteFaults.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include <sys/stat.h>

namespace {

using namespace Qt::StringLiterals;

// What the pause point "take mark" runs, once, on the thread that takes the mark.
std::function<void()>& atTakeMark()
{
    static std::function<void()> action;
    return action;
}

void onStep(const char* step)
{
    if (std::strcmp(step, "take mark") == 0 && atTakeMark())
        std::exchange(atTakeMark(), {})();
}

// Whether something waits for a lock on the file at the path (a "->" line of /proc/locks
// naming its inode).
bool lockWaitedFor(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    const QByteArray inode = ':' + QByteArray::number(quint64(info.st_ino)) + ' ';
    for (const QByteArray& line : FixtureFiles::read(u"/proc/locks"_s).split('\n')) {
        if (line.contains("->") && line.contains(inode))
            return true;
    }
    return false;
}

// The changes' texts of a mark taken; nothing when there was none or it could not be read.
QStringList textsTaken(const ReadAnswer<StoreMarks::Taken>& taken)
{
    return taken.answer([](FileMissing) { return QStringList(); },
                        [](const StoreMarks::Taken& mark) {
                            QStringList texts;
                            for (const LostAtQuit& lost : mark.lost) {
                                for (const QJsonValue& change : lost.changes)
                                    texts.append(change.toObject().value(u"text"_s).toString());
                            }
                            return texts;
                        },
                        [](const FileUnreadable& unread) { return QStringList{u"unreadable: "_s + unread.why}; });
}

QJsonArray changeNamed(const QString& text)
{
    return QJsonArray{QJsonObject{{u"text"_s, text}}};
}

// A second copy of the program quits, with a change it could not save, just as a start has
// read the mark and is about to remove it: its line is taken now or left for the next
// start, never removed unread. Before the mend it was added to the file about to go.
TEST(UnsavedMark, ALineAddedWhileAStartTakesTheMarkIsNeverRemovedUnread)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"trusted-hosts.json"_s);
    const QString what = u"the trusted download hosts"_s;
    const QString mark = StoreMarks::oneFileMark(file);
    StoreMarks::leave(file, what, changeNamed(u"first"_s));

    std::atomic<bool> added{false};
    bool raced = false;  // the second quit came while the mark was being taken
    std::thread second;
    atTakeMark() = [&] {
        second = std::thread([&] {
            StoreMarks::leave(file, what, changeNamed(u"second"_s));
            added = true;
        });
        // Its line is added, or it waits to add it.
        QElapsedTimer waited;
        waited.start();
        while (!added && !lockWaitedFor(mark) && waited.elapsed() < Waits::patient)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        raced = added || lockWaitedFor(mark);
    };
    WriteFaults::setHook(onStep);
    const QStringList taken = textsTaken(StoreMarks::take(file, what));
    WriteFaults::setHook(nullptr);
    ASSERT_TRUE(second.joinable()) << "the pause point was not reached";
    second.join();
    ASSERT_TRUE(raced) << "the second quit neither added its line nor waited to while the mark was taken";
    const QStringList takenNext = textsTaken(StoreMarks::take(file, what));

    EXPECT_EQ(taken.count(u"first"_s), 1) << taken.join(u", "_s).toStdString();
    EXPECT_EQ(taken.count(u"second"_s) + takenNext.count(u"second"_s), 1)
        << "now: " << taken.join(u", "_s).toStdString() << "; next start: " << takenNext.join(u", "_s).toStdString();
    EXPECT_FALSE(QFile::exists(mark));
    EXPECT_EQ(StoreMarks::inPlace(file), QStringList());
}

// Whether the next start's window names the changes the store's quit lost.
bool namesItsChanges(const StoreKind& kind)
{
    const std::string label = kind.label;
    return label != "AnnouncedFindings" && label != "SignatureCache";
}

// The stores whose next start's window names the changes their quit lost.
QList<StoreKind> namingKinds()
{
    QList<StoreKind> kinds;
    for (const StoreKind& kind : StoreKinds::all()) {
        if (namesItsChanges(kind))
            kinds.append(kind);
    }
    return kinds;
}

// A store, and whether another copy saved the change its quit lost before the next start.
struct SinceRow {
    StoreKind kind;
    bool savedSince;
};

void PrintTo(const SinceRow& row, std::ostream* out)
{
    *out << row.kind.label << (row.savedSince ? " saved since" : " not saved since");
}

QList<SinceRow> sinceRows()
{
    QList<SinceRow> rows;
    for (const StoreKind& kind : namingKinds())
        rows << SinceRow{kind, true} << SinceRow{kind, false};
    return rows;
}

class MarkOfAChange : public testing::TestWithParam<SinceRow> {};

// A quit could not save a change (the test held the store's lock). When another copy saved
// the same change before the next start, that start does not tell the window it lost;
// otherwise it does, naming it. Before the mend it was said lost either way.
TEST_P(MarkOfAChange, IsSaidLostOnlyWhenTheStoreLacksIt)
{
    const StoreKind& kind = GetParam().kind;
    const bool savedSince = GetParam().savedSince;
    QTemporaryDir dir;
    const QString path = StoreKinds::madeIn(kind, dir);
    const QString file = StoreKinds::changedFile(kind, path);
    {
        const StoreLock held(file, std::chrono::milliseconds(0));
        ASSERT_TRUE(held.held());
        QByteArray output;
        ASSERT_EQ(ChildSteps::run("quit-unsaved", {QString::fromLatin1(kind.label), path}, &output), 0)
            << output.toStdString();
    }
    const QStringList marks = StoreMarks::inPlace(file);
    ASSERT_EQ(marks.size(), 1);
    // Another copy saves the same change; the mark lies apart meanwhile, for the next start.
    if (savedSince) {
        ASSERT_TRUE(QDir().rename(marks.first(), dir.filePath(u"apart"_s)));
        kind.open(path)(u"lost"_s);
        ASSERT_TRUE(kind.holds(path, u"lost"_s));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(marks.first()).path()));
        ASSERT_TRUE(QDir().rename(dir.filePath(u"apart"_s), marks.first()));
    }
    LostChanges::shared().dismiss();

    kind.open(path);
    EXPECT_EQ(StoreMarks::inPlace(file), QStringList()) << "the mark was not read";
    QStringList said;
    for (const LostAtQuit& lost : LostChanges::shared().all()) {
        for (const QJsonValue& change : lost.changes)
            said.append(QString::fromUtf8(QJsonDocument(change.toObject()).toJson(QJsonDocument::Compact)));
    }
    if (savedSince) {
        EXPECT_TRUE(LostChanges::shared().all().isEmpty()) << said.join(u", "_s).toStdString();
    } else {
        // The one change the quit could not save, in the store's own words.
        EXPECT_EQ(said.size(), 1) << said.join(u", "_s).toStdString();
    }
    LostChanges::shared().dismiss();
}

INSTANTIATE_TEST_SUITE_P(Stores, MarkOfAChange, testing::ValuesIn(sinceRows()),
                         [](const testing::TestParamInfo<SinceRow>& row) {
                             return std::string(row.param.kind.label)
                                    + (row.param.savedSince ? "SavedSince" : "NotSavedSince");
                         });

// The protected paths a change of the settings the window was told of adds, and those it
// removes ("no longer protecting"), each as "+path" or "-path".
QStringList protectedSaid()
{
    QStringList said;
    for (const LostAtQuit& lost : LostChanges::shared().all()) {
        for (const QJsonValue& value : lost.changes) {
            const QJsonObject change = value.toObject();
            if (change.value(u"key"_s).toString() != UserDefaults::protectedListKey)
                continue;
            for (const QJsonValue& path : change.value(u"added"_s).toArray())
                said.append(u'+' + path.toString());
            for (const QJsonValue& path : change.value(u"removed"_s).toArray())
                said.append(u'-' + path.toString());
        }
    }
    return said;
}

// A change of the protected paths as the settings mark it at quit.
QJsonArray protecting(const QStringList& added, const QStringList& removed = {})
{
    return QJsonArray{QJsonObject{{u"key"_s, UserDefaults::protectedListKey},
                                  {u"added"_s, QJsonArray::fromStringList(added)},
                                  {u"removed"_s, QJsonArray::fromStringList(removed)}}};
}

// The child: a second copy of the program that protects the path given and quits while the
// settings file cannot be read (every open of it fails with EIO), so that the change is
// lost and marked; with "enolck", every lock fails as on a file system without locks.
// Exits 0 once its marks are made within its budget, 4 when its quit ended with a mark
// still waiting, 3 when it lost nothing.
const bool quitProtectingAdded = ChildSteps::add("quit-protecting", [](const QStringList& arguments) {
    const auto eio = StoreKinds::faultLibrary<void (*)(const char*)>("brimvel_store_faults_eio");
    const auto enolck = StoreKinds::faultLibrary<void (*)(int)>("brimvel_store_faults_enolck");
    if (arguments.size() != 3 || !eio || !enolck)
        return 2;
    const QString& file = arguments.at(0);
    if (arguments.at(2) == u"enolck"_s)
        enolck(1);
    // Never destroyed: a quit that left a mark waiting ends the process without it.
    auto* const defaults = new UserDefaults(file, [](const QString&) {});
    const QByteArray name = '/' + QFile::encodeName(QFileInfo(file).fileName());
    eio(name.constData());
    defaults->set(UserDefaults::protectedListKey, QStringList{arguments.at(1)});
    const int lost = StoreEngine::saveAllAtQuit();
    TerminationSignals::endNow(lost < 1 ? 3 : StoreEngine::savesStuckAtQuit() ? 4 : 0);
});

// What the other copy's quit meets while a start takes the marks.
struct SecondQuit {
    const char* label;
    const char* faults;  // the child's: "enolck" or nothing
};

void PrintTo(const SecondQuit& row, std::ostream* out)
{
    *out << row.label;
}

class MarksOfTwoCopies : public testing::TestWithParam<SecondQuit> {};

// A start reads the mark of an earlier quit ("protecting /p/FromA") and its removal of it
// hangs (a network home slow to remove a file; the pause point holds it) while another copy
// of the program quits with "protecting /p/FromB" unsaved, its locks working or failing
// (ENOLCK, a network home without its lock manager). That copy marks its change at once,
// within its budget, the start removes only what it read, and the next start names
// /p/FromB. Before the mend the quit waited for the start's lock on the mark past its
// budget and marked nothing, or, without locks, added its line to the mark the start then
// removed unread: no start named it.
TEST_P(MarksOfTwoCopies, AQuitWhileAStartTakesTheMarksIsSaidByTheNextStart)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"Brimvel/defaults.json"_s);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    StoreMarks::leave(file, u"the settings"_s, protecting({u"/p/FromA"_s}));
    const MarkedProcesses marked;

    QProcess quit;
    bool ended = false;
    quit.setProcessEnvironment(StoreKinds::withFaults());
    atTakeMark() = [&] {
        ChildSteps::start(quit, "quit-protecting", {file, u"/p/FromB"_s, QString::fromLatin1(GetParam().faults)});
        ended = quit.waitForFinished(Waits::patient);
    };
    LostChanges::shared().dismiss();
    WriteFaults::setHook(onStep);
    {
        const UserDefaults start(file, [](const QString&) {});
    }
    WriteFaults::setHook(nullptr);
    atTakeMark() = {};
    ASSERT_TRUE(ended) << "the other copy's quit never ended";
    EXPECT_EQ(quit.exitCode(), 0) << "4: its quit ended with its mark still waiting; "
                                  << quit.readAll().toStdString();
    const QStringList first = protectedSaid();
    EXPECT_TRUE(first.contains(u"+/p/FromA"_s)) << first.join(u", "_s).toStdString();

    LostChanges::shared().dismiss();
    {
        const UserDefaults next(file, [](const QString&) {});
    }
    const QStringList second = protectedSaid();
    LostChanges::shared().dismiss();
    EXPECT_EQ(second, QStringList{u"+/p/FromB"_s}) << "the start before said: " << first.join(u", "_s).toStdString();
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Settings, MarksOfTwoCopies,
                         testing::Values(SecondQuit{"WhileAStartsRemovalHangs", ""},
                                         SecondQuit{"WhereLocksFail", "enolck"}),
                         [](const testing::TestParamInfo<SecondQuit>& row) { return std::string(row.param.label); });

// A protected path a quit lost, and the settings as the next start reads them.
struct HeldRow {
    const char* label;
    const char* lost;    // "+path": its protection added; "-path": removed ("@": the fixture's folder)
    const char* stored;  // the protected paths the file holds then, as JSON
    bool said;           // the start tells the window it was lost
};

void PrintTo(const HeldRow& row, std::ostream* out)
{
    *out << row.label;
}

class LostProtection : public testing::TestWithParam<HeldRow> {};

// A lost change of the protected paths counts as held when the settings hold the same
// folder as the rooms match it (a slash at its end, "~" for the home, which is /p here,
// links resolved), whatever its spelling. Before the mend the text decided: "no longer
// protecting /p/Old" went unsaid while "/p/Old/" kept it protected, and "protecting
// /p/Taxes" was said lost while "/p/Taxes/" or "~/Taxes" protected it.
TEST_P(LostProtection, IsSaidUnlessTheSettingsHoldTheSameFolder)
{
    const HeldRow& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"Real/Taxes"_s)));
    ASSERT_TRUE(QFile::link(dir.filePath(u"Real"_s), dir.filePath(u"Linked"_s)));
    const auto fixture = [&dir](const char* text) { return QString::fromUtf8(text).replace(u'@', dir.path()); };
    const PathRoots before = PathRoots::current();
    PathRoots::setCurrent({u"/p"_s, before.root, before.temp, before.ownHome});
    const auto restore = qScopeGuard([&before] { PathRoots::setCurrent(before); });
    const QString file = dir.filePath(u"defaults.json"_s);
    ASSERT_TRUE(FixtureFiles::write(file, (u"{\"settings.whitelist\": "_s + fixture(row.stored) + u"}"_s).toUtf8()));
    const QString lost = fixture(row.lost);
    const QString path = lost.mid(1);
    StoreMarks::leave(file, u"the settings"_s,
                             lost.startsWith(u'+') ? protecting({path}) : protecting({}, {path}));
    LostChanges::shared().dismiss();

    {
        const UserDefaults start(file, [](const QString&) {});
    }
    const QStringList said = protectedSaid();
    LostChanges::shared().dismiss();
    EXPECT_EQ(said, row.said ? QStringList{lost} : QStringList()) << said.join(u", "_s).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LostProtection,
    testing::Values(HeldRow{"RemovalWhileTheFileProtectsItWithASlash", "-/p/Old", R"(["/p/Old/"])", true},
                    HeldRow{"RemovalWhileTheFileProtectsItNoMore", "-/p/Old", R"(["/p/Older"])", false},
                    HeldRow{"AdditionTheFileHoldsWithASlash", "+/p/Taxes", R"(["/p/Taxes/"])", false},
                    HeldRow{"AdditionTheFileHoldsUnderTheHome", "+/p/Taxes", R"(["~/Taxes"])", false},
                    HeldRow{"AdditionTheFileHoldsWithADoubleSlash", "+/p/Taxes", R"(["/p//Taxes"])", false},
                    HeldRow{"AdditionTheFileHoldsThroughALink", "+@/Linked/Taxes", R"(["@/Real/Taxes"])", false},
                    HeldRow{"AdditionTheFileLacks", "+/p/Taxes", R"(["/p/Tax", "/p/Taxes/Sub"])", true}),
    [](const testing::TestParamInfo<HeldRow>& row) { return std::string(row.param.label); });

// The child: a copy of the program that changes the store of the kind named while the test
// holds the store's lock, and quits as the program does with the disk of its marks' folder
// faulted: "rename-refused", every rename there fails with EIO (a network home refusing
// it); "write-never-ends", every write to a file there waits ten minutes (a disk that stops
// answering while the mark is written). It ends as the program's quit ends it: 0 once its
// marks are made within the budget, 4 with a mark or a save still waiting, 3 when it lost
// nothing.
const bool quitMarkingAdded = ChildSteps::add("quit-with-the-marks-disk-faulted", [](const QStringList& arguments) {
    const StoreKind* kind = arguments.size() == 3 ? StoreKinds::named(arguments.at(0)) : nullptr;
    const auto renames = StoreKinds::faultLibrary<void (*)(const char*)>("brimvel_store_faults_rename_eio");
    const auto writes = StoreKinds::faultLibrary<void (*)(const char*, int)>("brimvel_store_faults_slow_write");
    if (!kind || !renames || !writes)
        return 2;
    const QString& path = arguments.at(1);
    const QByteArray marks = QFile::encodeName(StoreMarks::folder(StoreKinds::changedFile(*kind, path)));
    if (arguments.at(2) == u"rename-refused"_s)
        renames(marks.constData());
    else
        writes(marks.constData(), 600'000);
    // Never destroyed: a quit that left a mark waiting ends the process without it.
    const auto change = kind->open(path);
    change(u"lost"_s);
    const int lost = StoreEngine::saveAllAtQuit();
    TerminationSignals::endNow(lost < 1 ? 3 : StoreEngine::savesStuckAtQuit() ? 4 : 0);
});

// What the disk of the marks' folder did to a quit's mark, and what the next start says.
struct FaultedMark {
    const char* label;
    const char* fault;  // the child's
    bool inPlace;       // the quit's mark lies under its own name once the quit ended
    bool clockSetBack;  // the clock was set back an hour after the quit
    bool named;         // the start names the change (else: changes it couldn't name)
};

struct FaultedMarkRow {
    StoreKind kind;
    FaultedMark mark;
};

void PrintTo(const FaultedMarkRow& row, std::ostream* out)
{
    *out << row.kind.label << " " << row.mark.label;
}

QList<FaultedMarkRow> faultedMarkRows()
{
    QList<FaultedMarkRow> rows;
    for (const StoreKind& kind : StoreKinds::all()) {
        for (const FaultedMark& mark : {FaultedMark{"RenameRefused", "rename-refused", true, false, true},
                                        FaultedMark{"WriteNeverEnds", "write-never-ends", false, false, false},
                                        FaultedMark{"WriteNeverEndsAndTheClockIsSetBack", "write-never-ends", false,
                                                    true, false}})
            rows.append(FaultedMarkRow{kind, mark});
    }
    return rows;
}

// The marks still under their temporary names.
QStringList temporaryMarks(const QString& file)
{
    return QDir(StoreMarks::folder(file)).entryList({u"*.tmp"_s}, QDir::Files | QDir::System | QDir::Hidden);
}

class MarkOfAFaultedQuit : public testing::TestWithParam<FaultedMarkRow> {};

// A quit loses a change (the test holds the store's lock) while the disk of its marks'
// folder refuses the mark's rename (an input-output error, as on a network home) or stops
// answering in its write, and a start comes right after the quit ended (with the clock set
// back an hour meanwhile, in one row). The start reads the mark, and the window or the log
// says the loss: the change named where the rename was refused, changes it couldn't name
// where the write never ended. Before the mend the mark stayed under its temporary name,
// which a start read only a minute after it was written (under a clock set back, only once
// the clock caught up): a start right after said nothing.
TEST_P(MarkOfAFaultedQuit, IsReadByTheNextStartRightAfter)
{
    const StoreKind& kind = GetParam().kind;
    const FaultedMark& fault = GetParam().mark;
    QTemporaryDir dir;
    const QString path = StoreKinds::madeIn(kind, dir);
    const QString file = StoreKinds::changedFile(kind, path);
    const MarkedProcesses marked;
    {
        const StoreLock held(file, std::chrono::milliseconds(0));
        ASSERT_TRUE(held.held());
        QProcess quit;
        quit.setProcessEnvironment(StoreKinds::withFaults());
        ChildSteps::start(quit, "quit-with-the-marks-disk-faulted",
                          {QString::fromLatin1(kind.label), path, QString::fromLatin1(fault.fault)});
        ASSERT_TRUE(quit.waitForFinished(Waits::patient)) << "the quit never ended";
        // It lost the change (the lock was held all through), and its quit ended.
        ASSERT_TRUE(quit.exitCode() == 0 || quit.exitCode() == 4) << quit.readAll().toStdString();
    }
    // One mark: in place where its rename was refused, under its temporary name where its
    // write never ended (its process gone, what it wrote is all it ever writes there).
    const QStringList left = temporaryMarks(file);
    EXPECT_EQ(StoreMarks::inPlace(file).size(), fault.inPlace ? 1 : 0);
    ASSERT_EQ(left.size(), fault.inPlace ? 0 : 1) << left.join(u' ').toStdString();
    if (fault.clockSetBack) {
        for (const QString& name : left) {
            QFile mark(StoreMarks::folder(file) + u'/' + name);
            ASSERT_TRUE(mark.open(QIODevice::ReadWrite));
            ASSERT_TRUE(mark.setFileTime(QDateTime::currentDateTimeUtc().addSecs(3600), QFileDevice::FileModificationTime));
        }
    }
    LostChanges::shared().dismiss();

    kind.open(path);
    EXPECT_EQ(StoreMarks::inPlace(file), QStringList()) << "the start left a mark in place";
    EXPECT_EQ(temporaryMarks(file), QStringList()) << "the start left a mark under its temporary name";
    if (StoreKinds::logsToTheOperationLog(kind)) {
        EXPECT_TRUE(StoreKinds::logHolds(u"could not be saved to "_s + file + u", and they were lost."_s))
            << "not said at start";
    }
    const QList<LostAtQuit> said = LostChanges::shared().all();
    LostChanges::shared().dismiss();
    if (!namesItsChanges(kind))
        return;
    ASSERT_EQ(said.size(), 1) << "the window was told of " << said.size() << " losses";
    EXPECT_EQ(said.first().untold, !fault.named);
    EXPECT_EQ(said.first().changes.size(), fault.named ? 1 : 0)
        << QJsonDocument(said.first().changes).toJson().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stores, MarkOfAFaultedQuit, testing::ValuesIn(faultedMarkRows()),
                         [](const testing::TestParamInfo<FaultedMarkRow>& row) {
                             return std::string(row.param.kind.label) + row.param.mark.label;
                         });

// A mark still under its temporary name, as a quit of this machine or another one leaves
// it: who wrote it, and when it was last written.
struct TemporaryMark {
    const char* label;
    enum class Writer {
        endedHere,         // a process of this machine that has ended
        underWayHere,      // this very process, as a quit under way
        numberTakenSince,  // this process's number, with the start of another process
        elsewhere,         // another machine (or pid namespace): its place is not this one's
    } writer;
    int writtenSecondsAgo;  // negative: ahead of the clock
    bool taken;             // a start takes it now
};

void PrintTo(const TemporaryMark& row, std::ostream* out)
{
    *out << row.label;
}

class TemporaryMarkOfAQuit : public testing::TestWithParam<TemporaryMark> {};

// A start takes a mark still under its temporary name as soon as the quit that wrote it is
// over, whatever its time says, and leaves one whose quit may still be writing it: over
// when its process, named in its name, runs no more on this machine (or another process
// carries its number since), under way while it runs; a mark of another machine sharing the
// home (or of another pid namespace), whose process cannot be looked at, is judged by its
// time: over a minute after it was written, or a minute ahead of the clock (set back since).
// The names here are made from a mark this process left, which carries this process's
// number, start and place. Before the mend a temporary mark was judged by its time alone:
// one a minute ahead of the clock, or an ended quit's, or one whose number another process
// carries since, waited for the clock.
TEST_P(TemporaryMarkOfAQuit, IsTakenOnceItsQuitIsOver)
{
    const TemporaryMark& row = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(u"Brimvel/defaults.json"_s);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    StoreMarks::leave(file, u"the settings"_s, changeNamed(u"left"_s));
    const QStringList left = StoreMarks::inPlace(file);
    ASSERT_EQ(left.size(), 1);
    // This process's number, the time, a random number, its start and its place (a name
    // that says only the number, as the version before gives it, gets a start and a place
    // made up, and is judged by its time).
    const QList<QByteArray> fields = QFile::encodeName(QFileInfo(left.first()).fileName()).split('-');
    ASSERT_GE(fields.size(), 3) << QFileInfo(left.first()).fileName().toStdString();
    ASSERT_EQ(textsTaken(StoreMarks::take(file, u"the settings"_s)), QStringList{u"left"_s});

    QByteArray pid = fields.at(0);
    QByteArray started = fields.value(3, "1");
    QByteArray place = fields.value(4, "1");
    switch (row.writer) {
    case TemporaryMark::Writer::endedHere: {
        QProcess ended;
        ended.start(u"sleep"_s, {u"600"_s});
        ASSERT_TRUE(ended.waitForStarted(Waits::patient));
        pid = QByteArray::number(ended.processId(), 16);
        ended.kill();
        ASSERT_TRUE(ended.waitForFinished(Waits::patient));
        break;
    }
    case TemporaryMark::Writer::underWayHere:
        break;
    case TemporaryMark::Writer::numberTakenSince:
        started = QByteArray::number(started.toULongLong(nullptr, 16) + 1, 16);
        break;
    case TemporaryMark::Writer::elsewhere:
        place = QByteArray::number(place.toULongLong(nullptr, 16) ^ 0x5a5a5a5a, 16);
        break;
    }
    const QString name = QString::fromLatin1(pid + '-' + fields.at(1) + '-' + fields.at(2) + '-' + started + '-' + place)
                         + u".tmp"_s;
    const QString mark = StoreMarks::folder(file) + u'/' + name;
    ASSERT_TRUE(QDir().mkpath(StoreMarks::folder(file)));
    ASSERT_TRUE(FixtureFiles::write(mark, R"({"at":"2025-03-01T10:00:00Z","what":"the settings","changes":[{"text":"pending"}]})"
                                          "\n"));
    {
        QFile written(mark);
        ASSERT_TRUE(written.open(QIODevice::ReadWrite));
        ASSERT_TRUE(written.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-row.writtenSecondsAgo),
                                        QFileDevice::FileModificationTime));
    }

    const QStringList taken = textsTaken(StoreMarks::take(file, u"the settings"_s));
    EXPECT_EQ(taken, row.taken ? QStringList{u"pending"_s} : QStringList()) << name.toStdString();
    EXPECT_EQ(QFileInfo::exists(mark), !row.taken);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, TemporaryMarkOfAQuit,
    testing::Values(TemporaryMark{"OfAQuitThatEndedHere", TemporaryMark::Writer::endedHere, 0, true},
                    TemporaryMark{"OfAQuitThatEndedHereAheadOfTheClock", TemporaryMark::Writer::endedHere, -3600, true},
                    TemporaryMark{"WhoseNumberAnotherProcessCarriesNow", TemporaryMark::Writer::numberTakenSince, 0,
                                  true},
                    TemporaryMark{"OfAQuitUnderWayHere", TemporaryMark::Writer::underWayHere, 0, false},
                    TemporaryMark{"OfAQuitUnderWayElsewhere", TemporaryMark::Writer::elsewhere, 0, false},
                    TemporaryMark{"OfAQuitElsewhereAMinuteAgo", TemporaryMark::Writer::elsewhere, 90, true},
                    TemporaryMark{"OfAQuitElsewhereBeforeTheClockWasSetBack", TemporaryMark::Writer::elsewhere, -90,
                                  true}),
    [](const testing::TestParamInfo<TemporaryMark>& row) { return std::string(row.param.label); });

} // namespace
