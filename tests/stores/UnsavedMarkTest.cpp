#include "StoreKinds.h"

#include "ChildSteps.h"
#include "FixtureFiles.h"
#include "Waits.h"
#include "platform/LostChanges.h"
#include "platform/StoreEngine.h"
#include "platform/StoreLock.h"
#include "platform/WriteFaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
QStringList textsTaken(const ReadAnswer<StoreEngine::Mark>& taken)
{
    return taken.answer([](FileMissing) { return QStringList(); },
                        [](const StoreEngine::Mark& mark) {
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
    const QString mark = StoreEngine::markPath(file);
    StoreEngine::markUnsaved(file, what, changeNamed(u"first"_s));

    std::atomic<bool> added{false};
    bool raced = false;  // the second quit came while the mark was being taken
    std::thread second;
    atTakeMark() = [&] {
        second = std::thread([&] {
            StoreEngine::markUnsaved(file, what, changeNamed(u"second"_s));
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
    const QStringList taken = textsTaken(StoreEngine::takeUnsavedMark(file, what));
    WriteFaults::setHook(nullptr);
    ASSERT_TRUE(second.joinable()) << "the pause point was not reached";
    second.join();
    ASSERT_TRUE(raced) << "the second quit neither added its line nor waited to while the mark was taken";
    const QStringList takenNext = textsTaken(StoreEngine::takeUnsavedMark(file, what));

    EXPECT_EQ(taken.count(u"first"_s), 1) << taken.join(u", "_s).toStdString();
    EXPECT_EQ(taken.count(u"second"_s) + takenNext.count(u"second"_s), 1)
        << "now: " << taken.join(u", "_s).toStdString() << "; next start: " << takenNext.join(u", "_s).toStdString();
    EXPECT_FALSE(QFile::exists(mark));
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
    const QString mark = StoreEngine::markPath(file);
    {
        const StoreLock held(file, std::chrono::milliseconds(0));
        ASSERT_TRUE(held.held());
        QByteArray output;
        ASSERT_EQ(ChildSteps::run("quit-unsaved", {QString::fromLatin1(kind.label), path}, &output), 0)
            << output.toStdString();
    }
    ASSERT_TRUE(QFile::exists(mark));
    // Another copy saves the same change; the mark lies apart meanwhile, for the next start.
    if (savedSince) {
        ASSERT_TRUE(QDir().rename(mark, mark + u".apart"_s));
        kind.open(path)(u"lost"_s);
        ASSERT_TRUE(kind.holds(path, u"lost"_s));
        ASSERT_TRUE(QDir().rename(mark + u".apart"_s, mark));
    }
    LostChanges::shared().dismiss();

    kind.open(path);
    EXPECT_FALSE(QFile::exists(mark)) << "the mark was not read";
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

} // namespace
