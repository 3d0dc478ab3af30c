#include "platform/BundleInfo.h"
#include "shared/RelaunchLog.h"

#include "FixtureFiles.h"
#include "SmallDisk.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

const QDateTime at = QDateTime::fromString(QStringLiteral("2025-03-04T05:06:07Z"), Qt::ISODate);

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(RelaunchLog, FirstLineCreatesTheFolderAndTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Library/Logs/Brimvel/fda-relaunch.log"));
    RelaunchLog::at(path).write(QStringLiteral("first"));
    EXPECT_EQ(readAll(path), QByteArray("first\n"));
    RelaunchLog::at(path).write(QStringLiteral("second"));
    EXPECT_EQ(readAll(path), QByteArray("first\nsecond\n"));
}

struct CutCase {
    const char* label;
    QByteArray before;  // file content before the append
    qint64 maxBytes;
    qint64 keep;
    QByteArray after;
};

void PrintTo(const CutCase& value, std::ostream* out)
{
    *out << value.label;
}

class RelaunchLogCutBack : public testing::TestWithParam<CutCase> {};

TEST_P(RelaunchLogCutBack, KeepsTheNewestWholeLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fda-relaunch.log"));
    ASSERT_TRUE(FixtureFiles::write(path, GetParam().before));
    RelaunchLog::append(QStringLiteral("new"), path, GetParam().maxBytes, GetParam().keep);
    EXPECT_EQ(readAll(path), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RelaunchLogCutBack,
    testing::Values(
        // Exactly at the cap: left alone.
        CutCase{"atCap", "aaaa\nbbbb\n", 10, 5, "aaaa\nbbbb\nnew\n"},
        // One byte over: the last 5 bytes "bbb\n" plus one start mid-line; the kept part starts
        // after the first line feed.
        CutCase{"overCapMidLine", "aaaa\nbbbbbb\nc\n", 13, 5, "c\nnew\n"},
        // The kept bytes begin exactly at a line start: that first line goes as well.
        CutCase{"keptStartsAtLine", "aaaa\nbb\ncc\n", 10, 6, "cc\nnew\n"},
        // No line feed in the kept bytes: all are kept, the file starts mid-line, and the new
        // line starts a line of its own after them (never joins them).
        CutCase{"noLineFeedKept", "aaaaaaaaaaaa", 10, 4, "aaaa\nnew\n"},
        // The production caps: 65,536 bytes stay, 65,537 are cut to the last 32,768.
        CutCase{"productionAtCap", QByteArray(65535, 'x') + '\n', RelaunchLog::maxBytes, RelaunchLog::keepBytes,
                QByteArray(65535, 'x') + "\nnew\n"},
        CutCase{"productionOverCap", QByteArray(40000, 'a') + '\n' + QByteArray(20000, 'b') + '\n'
                                         + QByteArray(5535, 'c') + "\nd\n",
                RelaunchLog::maxBytes, RelaunchLog::keepBytes,
                QByteArray(20000, 'b') + '\n' + QByteArray(5535, 'c') + "\nd\nnew\n"}));

TEST(RelaunchLog, LinesJoinFieldsAndFlattenLineFeeds)
{
    EXPECT_EQ(RelaunchLog::line(at, QStringLiteral("settings_opened"),
                                {{QStringLiteral("had_access"), QStringLiteral("false")},
                                 {QStringLiteral("bundle"), QStringLiteral("/Applications/My Apps/Brimvel.app")}}),
              QStringLiteral("2025-03-04T05:06:07Z settings_opened had_access=false "
                             "bundle=/Applications/My Apps/Brimvel.app"));
    EXPECT_EQ(RelaunchLog::relaunchScheduled(true, 0, std::nullopt, at),
              QStringLiteral("2025-03-04T05:06:07Z relaunch_scheduled ok=true watcher_exit=0"));
    EXPECT_EQ(RelaunchLog::relaunchScheduled(false, std::nullopt, QStringLiteral("No such file\nor folder"), at),
              QStringLiteral("2025-03-04T05:06:07Z relaunch_scheduled ok=false watcher_exit=nil "
                             "error=No such file or folder"));
    // A local time is written in UTC.
    EXPECT_TRUE(RelaunchLog::line(at.toOffsetFromUtc(3600), QStringLiteral("t"), {})
                    .startsWith(QStringLiteral("2025-03-04T05:06:07Z")));
}

TEST(RelaunchLog, AppVersionMarksMissingValues)
{
    EXPECT_EQ(RelaunchLog::appVersion(BundleInfo({{BundleInfo::shortVersionKey, QStringLiteral("1.4")},
                                                   {BundleInfo::buildVersionKey, QStringLiteral("210")}})),
              QStringLiteral("1.4(210)"));
    EXPECT_EQ(RelaunchLog::appVersion(BundleInfo({{BundleInfo::shortVersionKey, QStringLiteral("1.4")}})),
              QStringLiteral("1.4(?)"));
    EXPECT_EQ(RelaunchLog::appVersion(BundleInfo({{BundleInfo::buildVersionKey, 210}})), QStringLiteral("?(?)"));
}

TEST(RelaunchLog, UnwritableFolderCostsOnlyTheLine)
{
    QTemporaryDir dir;
    // The folder's place is taken by a file: nothing can be written, nothing is thrown.
    ASSERT_TRUE(FixtureFiles::write(dir.filePath(QStringLiteral("Logs")), "a file"));
    RelaunchLog::at(dir.filePath(QStringLiteral("Logs/fda-relaunch.log"))).write(QStringLiteral("lost"));
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("Logs"))), QByteArray("a file"));
}

// A log over its cap on a full disk: the cut-back copy cannot be written, so the log keeps
// every line it held (the new line goes after them where the disk has room for it).
TEST(RelaunchLog, AFullDiskKeepsTheWholeLog)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString path = disk.filePath(QStringLiteral("fda-relaunch.log"));
    QByteArray before;
    for (int line = 0; line < 250; ++line)
        before += QByteArray(39, 'a') + '\n';
    ASSERT_TRUE(FixtureFiles::write(path, before));
    ASSERT_TRUE(disk.fill());
    RelaunchLog::append(QStringLiteral("new"), path, 8000, 4000);
    const QByteArray after = readAll(path);
    EXPECT_TRUE(after == before || after == before + "new\n") << after.size() << " bytes";
}

} // namespace
