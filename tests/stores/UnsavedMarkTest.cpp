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

// The stores whose next start's window names the changes their quit lost.
QList<StoreKind> namingKinds()
{
    QList<StoreKind> kinds;
    for (const StoreKind& kind : StoreKinds::all()) {
        const std::string label = kind.label;
        if (label != "AnnouncedFindings" && label != "SignatureCache")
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

} // namespace
