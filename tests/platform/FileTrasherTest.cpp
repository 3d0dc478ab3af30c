#include "platform/FileTrasher.h"
#include "platform/FreedesktopTrash.h"
#include "platform/SafeRemoval.h"
#include "shared/TrashOperationResult.h"

#include "platform/WriteFaults.h"

#include "ChildSteps.h"
#include "FixtureFiles.h"
#include "MarkedProcesses.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <ostream>

#include <unistd.h>
#include <utime.h>

namespace {

using namespace Qt::Literals::StringLiterals;

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Items to trash live in a temporary folder beside the test's home, on the same device
// as the home trash ($XDG_DATA_HOME/Trash, set up by the test main).
class FileTrasherTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
        // Never the real Trash: the test main points XDG_DATA_HOME into its temporary home.
        ASSERT_TRUE(!TestEnvironment::home().isEmpty() && trash.startsWith(TestEnvironment::home() + u'/'));
    }

    QString path(const QString& name) const { return m_dir.path() + u'/' + name; }
    QString infoFor(const QString& location) const
    {
        return trash + QStringLiteral("/info/") + QFileInfo(location).fileName() + QStringLiteral(".trashinfo");
    }

    QTemporaryDir m_dir;
    QString trash;
};

TEST_F(FileTrasherTest, MovesAFileIntoTheHomeTrashWithItsInfo)
{
    const QString original = path(QStringLiteral("report.txt"));
    ASSERT_TRUE(FixtureFiles::write(original, QByteArray("quarterly")));

    const TrashResult result = FileTrasher::moveToTrash(original);
    ASSERT_TRUE(result.ok()) << qPrintable(result.error().localizedDescription);
    ASSERT_TRUE(result.value().has_value());
    const QString location = *result.value();
    EXPECT_EQ(QFileInfo(location).absolutePath(), trash + QStringLiteral("/files"));
    EXPECT_FALSE(QFileInfo::exists(original));
    EXPECT_EQ(readText(location), QStringLiteral("quarterly"));

    const QString info = readText(infoFor(location));
    EXPECT_TRUE(info.startsWith(QStringLiteral("[Trash Info]\nPath=") + original + u'\n')) << qPrintable(info);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$"))
                    .match(info)
                    .hasMatch())
        << qPrintable(info);
}

TEST_F(FileTrasherTest, MissingPathFailsWithTheSystemError)
{
    const QStringList before = QDir(trash + QStringLiteral("/files")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    const TrashResult result = FileTrasher::moveToTrash(path(QStringLiteral("not-there")));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, ENOENT);
    EXPECT_FALSE(result.error().localizedDescription.isEmpty());
    EXPECT_EQ(QDir(trash + QStringLiteral("/files")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
    EXPECT_EQ(QDir(trash + QStringLiteral("/info")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(),
              before.size());
}

TEST_F(FileTrasherTest, EmptyPathIsRefusedAndTheCurrentFolderStays)
{
    const TrashResult result = FileTrasher::moveToTrash(QString());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, ENOENT);
    EXPECT_TRUE(QFileInfo(QDir::currentPath()).isDir());
}

TEST_F(FileTrasherTest, SameNamesGetDistinctPlaces)
{
    QStringList locations;
    for (const QString& folder : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}) {
        const QString original = path(folder + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(FixtureFiles::write(original, folder.toUtf8()));
        const TrashResult result = FileTrasher::moveToTrash(original);
        ASSERT_TRUE(result.ok()) << qPrintable(result.error().localizedDescription);
        locations.append(*result.value());
        EXPECT_EQ(readText(locations.last()), folder);
        EXPECT_TRUE(readText(infoFor(locations.last())).contains(QStringLiteral("Path=") + original));
    }
    EXPECT_EQ(QSet<QString>(locations.begin(), locations.end()).size(), 3);
}

TEST_F(FileTrasherTest, LinksAreMovedThemselvesNeverTheirTargets)
{
    const QString folder = path(QStringLiteral("kept"));
    ASSERT_TRUE(FixtureFiles::write(folder + QStringLiteral("/inside"), QByteArray("stay")));
    const QString folderLink = path(QStringLiteral("folder-link"));
    const QString dangling = path(QStringLiteral("dangling"));
    ASSERT_TRUE(QFile::link(folder, folderLink));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("gone")), dangling));

    // A trailing slash would make the system look through the link; it is dropped.
    for (const QString& link : {folderLink + u'/', dangling}) {
        const TrashResult result = FileTrasher::moveToTrash(link);
        ASSERT_TRUE(result.ok()) << qPrintable(link) << ": " << qPrintable(result.error().localizedDescription);
        EXPECT_TRUE(QFileInfo(*result.value()).isSymLink()) << qPrintable(*result.value());
        EXPECT_FALSE(QFileInfo(link).isSymLink());
    }
    EXPECT_EQ(readText(folder + QStringLiteral("/inside")), QStringLiteral("stay"));
}

TEST_F(FileTrasherTest, FoldersMoveWholeAndOddNamesArePercentEncoded)
{
    const QString folder = path(QStringLiteral("a b%c ü"));
    ASSERT_TRUE(FixtureFiles::write(folder + QStringLiteral("/deep/file"), QByteArray("x")));
    const TrashResult result = FileTrasher::moveToTrash(folder);
    ASSERT_TRUE(result.ok()) << qPrintable(result.error().localizedDescription);
    EXPECT_EQ(readText(*result.value() + QStringLiteral("/deep/file")), QStringLiteral("x"));
    EXPECT_TRUE(readText(infoFor(*result.value())).contains(QStringLiteral("/a%20b%25c%20%C3%BC\n")));
}

TEST_F(FileTrasherTest, RelativePathsAreTakenFromTheCurrentFolder)
{
    ASSERT_TRUE(FixtureFiles::write(path(QStringLiteral("relative.txt")), QByteArray("r")));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    const TrashResult result = FileTrasher::moveToTrash(QStringLiteral("relative.txt"));
    QDir::setCurrent(previous);
    ASSERT_TRUE(result.ok()) << qPrintable(result.error().localizedDescription);
    EXPECT_TRUE(readText(infoFor(*result.value()))
                    .contains(QStringLiteral("Path=") + QFileInfo(m_dir.path()).canonicalFilePath()
                              + QStringLiteral("/relative.txt\n")));
}

TEST_F(FileTrasherTest, VeryLongNamesStillFitTheInfoFile)
{
    const QString name = QString(250, u'n') + QStringLiteral(".txt");
    ASSERT_TRUE(FixtureFiles::write(path(name), QByteArray("long")));
    ASSERT_TRUE(FixtureFiles::write(path(QStringLiteral("second/") + name), QByteArray("again")));
    for (const QString& original : {path(name), path(QStringLiteral("second/") + name)}) {
        const TrashResult result = FileTrasher::moveToTrash(original);
        ASSERT_TRUE(result.ok()) << qPrintable(result.error().localizedDescription);
        EXPECT_TRUE(QFileInfo::exists(infoFor(*result.value())));
        EXPECT_LE(QFileInfo(infoFor(*result.value())).fileName().toUtf8().size(), 255);
    }
}

TEST_F(FileTrasherTest, UnusableHomeTrashIsAnErrorAndTheItemStays)
{
    // Where the home trash should be there is a plain file: the move must fail rather
    // than put the item anywhere else.
    const QString blocked = path(QStringLiteral("data/Trash"));
    ASSERT_TRUE(FixtureFiles::write(blocked, QByteArray("not a folder")));
    const QString item = path(QStringLiteral("keep-me"));
    ASSERT_TRUE(FixtureFiles::write(item, QByteArray("k")));

    const Fallible<QString> result = FreedesktopTrash::moveToTrash(item, {blocked, FreedesktopTrash::Locations::current().userID});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, ENOTDIR);
    EXPECT_EQ(readText(item), QStringLiteral("k"));
}

TEST_F(FileTrasherTest, TopFolderTrashFollowsTheFreedesktopRules)
{
    const quint32 uid = FreedesktopTrash::Locations::current().userID;
    const QString uidText = QString::number(uid);

    // No shared .Trash: a private .Trash-$uid is made, with files and info.
    const QString plain = path(QStringLiteral("volume1"));
    ASSERT_TRUE(QDir().mkpath(plain));
    EXPECT_EQ(FreedesktopTrash::topFolderTrash(plain, uid), plain + QStringLiteral("/.Trash-") + uidText);
    EXPECT_TRUE(QFileInfo(plain + QStringLiteral("/.Trash-") + uidText + QStringLiteral("/info")).isDir());
    EXPECT_EQ(QFileInfo(plain + QStringLiteral("/.Trash-") + uidText).permissions() & 0x0077, 0);

    // A shared .Trash with the sticky bit: the user's folder inside it.
    const QString sticky = path(QStringLiteral("volume2"));
    ASSERT_TRUE(QDir().mkpath(sticky + QStringLiteral("/.Trash")));
    ASSERT_TRUE(FixtureFiles::setMode(sticky + QStringLiteral("/.Trash"), 01777));
    EXPECT_EQ(FreedesktopTrash::topFolderTrash(sticky, uid), sticky + QStringLiteral("/.Trash/") + uidText);

    // A .Trash without the sticky bit is not trusted.
    const QString loose = path(QStringLiteral("volume3"));
    ASSERT_TRUE(QDir().mkpath(loose + QStringLiteral("/.Trash")));
    EXPECT_EQ(FreedesktopTrash::topFolderTrash(loose, uid), loose + QStringLiteral("/.Trash-") + uidText);
    EXPECT_FALSE(QFileInfo::exists(loose + QStringLiteral("/.Trash/") + uidText));

    // A trash folder that is a link to somewhere else is never used.
    const QString planted = path(QStringLiteral("volume4"));
    ASSERT_TRUE(QDir().mkpath(planted));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere")), planted + QStringLiteral("/.Trash-") + uidText));
    EXPECT_FALSE(FreedesktopTrash::topFolderTrash(planted, uid).has_value());
    EXPECT_TRUE(QDir(path(QStringLiteral("elsewhere"))).isEmpty());
}

TEST(FreedesktopTrashInfo, WritesThePathEncodedAndTheLocalDate)
{
    const QDateTime date(QDate(2024, 3, 9), QTime(7, 5, 1));
    EXPECT_EQ(FreedesktopTrash::trashInfo(QStringLiteral("/home/u/My File#1.txt"), date),
              QByteArray("[Trash Info]\nPath=/home/u/My%20File%231.txt\nDeletionDate=2024-03-09T07:05:01\n"));
    EXPECT_EQ(FreedesktopTrash::trashInfo(QStringLiteral("media/a"), date),
              QByteArray("[Trash Info]\nPath=media/a\nDeletionDate=2024-03-09T07:05:01\n"));
}

// A move whose bytes the activity history counts as lying in the Trash says so in its info
// file, on a line of its own between the standard's two keys (so that a reader that wants
// "Path=" on the second line and "DeletionDate=" on the last still finds them), and the
// deletion of that entry from the Trash that asks for them tells the bytes back; a move the
// history does not count writes no such line, and its deletion tells nothing.
TEST_F(FileTrasherTest, AMoveTheHistoryCountsSaysSoAndItsDeletionTellsItBack)
{
    for (const quint64 counted : {quint64(2'500'000), quint64(0)}) {
        const QString name = u"moved-%1.dmg"_s.arg(counted);
        const QString original = path(name);
        ASSERT_TRUE(FixtureFiles::write(original, QByteArray(4096, 'd')));
        RemovalTarget target = RemovalTarget::forPath(m_dir.path(), original, FileIdentity::of(original).value());
        target.trashedBytes = counted;
        const Fallible<QString> moved = SafeRemoval::moveToTrash(target);
        ASSERT_TRUE(moved.ok()) << qPrintable(moved.error().localizedDescription);
        const QString info = readText(infoFor(moved.value()));
        const QStringList lines = info.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), counted > 0 ? 5 : 4) << qPrintable(info);
        EXPECT_EQ(lines.at(1), u"Path="_s + original);
        EXPECT_TRUE(lines.last().startsWith(u"DeletionDate="_s)) << qPrintable(info);
        EXPECT_EQ(info.contains(u"\nX-Brimvel-Trashed-Bytes=2500000\n"_s), counted > 0) << qPrintable(info);

        RemovalTarget inTrash =
            RemovalTarget::forPath(trash + u"/files"_s, moved.value(), FileIdentity::of(moved.value()).value())
                .withTrashInfo();
        inTrash.readsTrashedBytes = true;
        const Fallible<TrashEmptying::Removed> deleted = SafeRemoval::deleteForGood(inTrash);
        ASSERT_TRUE(deleted.ok()) << qPrintable(deleted.error().localizedDescription);
        EXPECT_EQ(deleted.value().trashedBytes, counted);
        EXPECT_FALSE(QFileInfo::exists(moved.value()));
        EXPECT_FALSE(QFileInfo::exists(infoFor(moved.value())));
    }
}

struct TrashedBytesCase {
    const char* name;
    const char* text;
    quint64 bytes;
};

void PrintTo(const TrashedBytesCase& row, std::ostream* os)
{
    *os << row.name;
}

class TrashedBytesInInfo : public testing::TestWithParam<TrashedBytesCase> {};

// What an info file says of the bytes counted as lying in the Trash is read only from a line
// of its own holding a whole count; anything else counts nothing (an info file is the
// user's, and any program may have written it).
TEST_P(TrashedBytesInInfo, ReadsOnlyAWholeCountOnALineOfItsOwn)
{
    EXPECT_EQ(FreedesktopTrash::trashedBytesIn(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TrashedBytesInInfo,
    testing::Values(
        TrashedBytesCase{"Written", "[Trash Info]\nPath=/a\nX-Brimvel-Move=1\nX-Brimvel-Trashed-Bytes=2500000\n"
                                    "DeletionDate=2024-03-09T07:05:01\n", 2'500'000},
        TrashedBytesCase{"LastLineWithoutItsEnd", "[Trash Info]\nPath=/a\nX-Brimvel-Trashed-Bytes=7", 7},
        TrashedBytesCase{"None", "[Trash Info]\nPath=/a\nX-Brimvel-Move=1\nDeletionDate=2024-03-09T07:05:01\n", 0},
        TrashedBytesCase{"NotAWholeCount", "[Trash Info]\nPath=/a\nX-Brimvel-Trashed-Bytes=12x\n", 0},
        TrashedBytesCase{"Negative", "[Trash Info]\nPath=/a\nX-Brimvel-Trashed-Bytes=-5\n", 0},
        TrashedBytesCase{"Empty", "[Trash Info]\nPath=/a\nX-Brimvel-Trashed-Bytes=\n", 0},
        TrashedBytesCase{"Spaced", "[Trash Info]\nPath=/a\nX-Brimvel-Trashed-Bytes= 5\n", 0},
        TrashedBytesCase{"BeyondTheRange", "[Trash Info]\nPath=/a\nX-Brimvel-Trashed-Bytes=99999999999999999999999\n", 0},
        TrashedBytesCase{"InsideAnotherLine", "[Trash Info]\nPath=/tmp/X-Brimvel-Trashed-Bytes=9\n", 0}),
    [](const testing::TestParamInfo<TrashedBytesCase>& param) { return std::string(param.param.name); });

TEST_F(FileTrasherTest, BatchResultCountsOnlyTheMovedItems)
{
    const std::unique_ptr<Trashing> trasher = std::make_unique<SystemTrasher>();
    ASSERT_TRUE(FixtureFiles::write(path(QStringLiteral("first")), 10));
    ASSERT_TRUE(FixtureFiles::write(path(QStringLiteral("third")), 30));
    const QList<std::pair<QString, quint64>> batch{{path(QStringLiteral("first")), 4096},
                                                   {path(QStringLiteral("second-missing")), 8192},
                                                   {path(QStringLiteral("third")), 12288}};
    TrashOperationResult outcome;
    int failures = 0;
    for (const auto& [item, bytes] : batch) {
        const TrashResult result = trasher->moveToTrash(item);
        if (result)
            outcome.addMoved(bytes, result.value());
        else
            ++failures;
    }
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(outcome.bytesFreed, 4096u + 12288u);
    ASSERT_EQ(outcome.trashedURLs.size(), 2);
    EXPECT_EQ(readText(outcome.trashedURLs[0]).size(), 10);
    EXPECT_EQ(readText(outcome.trashedURLs[1]).size(), 30);
}

} // namespace

namespace {

// The step of a move into the Trash at which the child below stands still.
char stopAt[32] = {};

// The child: a move into the Trash that stands still (SIGSTOP) at the step named, until
// it is told to go on, and then ends its move.
const bool stoppedMoveAdded = ChildSteps::add("stopped-trash-move", [](const QStringList& arguments) {
    if (arguments.size() != 3)
        return 2;
    std::strncpy(stopAt, arguments.at(2).toLatin1().constData(), sizeof stopAt - 1);
    WriteFaults::setHook([](const char* step) {
        if (std::strcmp(step, stopAt) == 0)
            ::raise(SIGSTOP);
    });
    const Fallible<QString> moved =
        FreedesktopTrash::moveToTrash(arguments.at(0), FreedesktopTrash::Locations{arguments.at(1), quint32(::getuid())});
    return moved ? 0 : 3;
});

// Sets the times of the file `minutes` back: as if that long had passed since it was
// written, or the clock had been set forward as much.
bool age(const QString& path, int minutes)
{
    const time_t then = ::time(nullptr) - minutes * 60;
    const struct utimbuf times {then, then};
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

struct SlowMove {
    const char* step;  // where the move stands still
    bool written;      // whether its info file is written by then
};

void PrintTo(const SlowMove& move, std::ostream* out)
{
    *out << move.step;
}

class SlowTrashMove : public testing::TestWithParam<SlowMove> {};

// A move into the Trash stands still between making its info file and moving its item (a
// stopped process) for longer than the five minutes after which an info file without its
// item counts as a killed move's. Another copy moves an item into that Trash meanwhile
// and removes what killed moves left, but never the info file of the move still under
// way: once it goes on, its item sits in the Trash with the info file that can put it
// back.
TEST_P(SlowTrashMove, KeepsItsInfoFileWhileAnotherCopyMovesAnItem)
{
    QTemporaryDir dir;
    const QString trash = dir.filePath(QStringLiteral("Trash"));
    const QString info = trash + QStringLiteral("/info");
    const QString slow = dir.filePath(QStringLiteral("slow"));
    ASSERT_TRUE(FixtureFiles::write(slow, "slow"));
    const MarkedProcesses marked;

    QProcess child;
    ChildSteps::start(child, "stopped-trash-move", {slow, trash, QString::fromLatin1(GetParam().step)});
    ASSERT_TRUE(child.waitForStarted(10'000));
    const qint64 pid = child.processId();
    ASSERT_TRUE(ChildSteps::waitUntilStopped(pid)) << child.readAll().toStdString();
    const QString slowInfo = info + QStringLiteral("/slow.trashinfo");
    const QByteArray slowText = FixtureFiles::read(slowInfo);
    ASSERT_EQ(!slowText.isEmpty(), GetParam().written) << slowText.toStdString();
    ASSERT_TRUE(age(slowInfo, 10));

    // What a killed move left beside it, as old: it still goes.
    const QByteArray ownMark = "X-Brimvel-Move=1\n";
    ASSERT_TRUE(FixtureFiles::write(info + QStringLiteral("/killed.trashinfo"),
                                    "[Trash Info]\nPath=/killed\n" + ownMark + "DeletionDate=2024-03-09T07:05:01\n"));
    ASSERT_TRUE(age(info + QStringLiteral("/killed.trashinfo"), 10));

    const QString quick = dir.filePath(QStringLiteral("quick"));
    ASSERT_TRUE(FixtureFiles::write(quick, "quick"));
    const Fallible<QString> moved = FreedesktopTrash::moveToTrash(quick, {trash, quint32(::getuid())});
    ASSERT_TRUE(moved.ok()) << moved.error().localizedDescription.toStdString();
    EXPECT_FALSE(QFile::exists(info + QStringLiteral("/killed.trashinfo")));
    EXPECT_TRUE(QFile::exists(slowInfo)) << "the info file of a move under way was taken for a killed move's";
    EXPECT_EQ(FixtureFiles::read(slowInfo), slowText);

    ::kill(pid_t(pid), SIGCONT);
    ASSERT_TRUE(child.waitForFinished(30'000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    EXPECT_EQ(QDir(trash + QStringLiteral("/files")).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("quick"), QStringLiteral("slow")}));
    EXPECT_EQ(QDir(info).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("quick.trashinfo"), QStringLiteral("slow.trashinfo")}));
    const QByteArray written = FixtureFiles::read(slowInfo);
    EXPECT_TRUE(written.startsWith("[Trash Info]\nPath=" + QFile::encodeName(slow).toPercentEncoding("/") + '\n'))
        << written.toStdString();
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Steps, SlowTrashMove,
                         testing::Values(SlowMove{"write info", false}, SlowMove{"close", true},
                                         SlowMove{"move", true}),
                         [](const testing::TestParamInfo<SlowMove>& param) {
                             QString name = QString::fromLatin1(param.param.step);
                             name.replace(u' ', u'_');
                             return name.toStdString();
                         });

} // namespace
