/*
 * Checks the operation log's file naming, line format and behaviour when nothing can be written.
 * The fixture gives each logger a folder inside a temporary directory, a clock that reads the
 * fixture's own time, and a time zone, so file names and timestamps are predictable. Tests set the
 * time, log, then read the file back as text. Loggers read the clock through the fixture, so a
 * test can move time forward on a logger it already holds.
 */
#include "shared/OperationLogger.h"

#include "FixtureFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// The marker for a file that won't open keeps a missing log apart from an empty one when a
// comparison fails.
QString readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

class OperationLoggerTest : public testing::Test {
protected:
    QTemporaryDir dir;
    QDateTime now = utc("2024-03-09T14:05:33Z");

    // None of these nested folders exists at the start, so the logger has to create the whole
    // chain.
    QString logFolder() const { return dir.filePath(QStringLiteral("home/Library/Logs/Brimvel")); }

    OperationLogger makeLogger(QTimeZone zone = QTimeZone::utc())
    {
        // The clock captures the fixture and reads its time at each call, so the logger must not
        // outlive the fixture.
        return OperationLogger({logFolder(), [this] { return now; }, zone});
    }
};

TEST_F(OperationLoggerTest, FirstLineOfTheDayMakesTheFolderAndTheFile)
{
    OperationLogger logger = makeLogger();
    ASSERT_FALSE(QFileInfo::exists(logFolder()));

    logger.log(QStringLiteral("Optimize"), QStringLiteral("Flush DNS Cache"), 1, 0, QStringLiteral("Success"));

    const QString file = logFolder() + QStringLiteral("/brimvel-2024-03-09.log");
    EXPECT_EQ(logger.logFileURL(), file);
    EXPECT_EQ(readAll(file), QStringLiteral("[2024-03-09 14:05:33] [Optimize] Flush DNS Cache 1 item (Zero KB) "
                                            "\u2014 Success\n"));
}

TEST_F(OperationLoggerTest, LinesGoToTheDayOfTheLocalClockInCallOrder)
{
    // One hour east of UTC: 22:59:59 UTC is 23:59:59 local, 23:00:01 UTC is past midnight.
    OperationLogger logger = makeLogger(QTimeZone(3600));
    // The zone's offset is 3600 seconds, so this instant is stamped 23:00:00. The last one,
    // 23:00:01 UTC, becomes 00:00:01 on March 10 and opens a second file, though the UTC date is
    // still March 9.
    now = utc("2024-03-09T22:00:00Z");
    logger.log(QStringLiteral("Clean"), QStringLiteral("Cleaned"), 3, 3000, QStringLiteral("Success"));
    now = utc("2024-03-09T22:59:59Z");
    logger.log(QStringLiteral("Purge"), QStringLiteral("Purged"), 2, 0, QStringLiteral("Success"));
    now = utc("2024-03-09T23:00:01Z");
    logger.log(QStringLiteral("Installer"), QStringLiteral("Trashed"), 1, 0, QStringLiteral("Success"));

    EXPECT_EQ(readAll(logFolder() + QStringLiteral("/brimvel-2024-03-09.log")),
              QStringLiteral("[2024-03-09 23:00:00] [Clean] Cleaned 3 items (3 KB) \u2014 Success\n"
                             "[2024-03-09 23:59:59] [Purge] Purged 2 items (Zero KB) \u2014 Success\n"));
    EXPECT_EQ(readAll(logFolder() + QStringLiteral("/brimvel-2024-03-10.log")),
              QStringLiteral("[2024-03-10 00:00:01] [Installer] Trashed 1 item (Zero KB) \u2014 Success\n"));
    // The file name follows the current clock, not the day on which the logger was made.
    EXPECT_EQ(logger.logFileURL(), logFolder() + QStringLiteral("/brimvel-2024-03-10.log"));
}

struct LineCase {
    const char* label;
    QString category;
    QString action;
    quint64 count;
    quint64 bytes;
    QString result;
    QString expected;  // after the timestamp
};

void PrintTo(const LineCase& value, std::ostream* out)
{
    *out << value.label;
}

// Uses WithParamInterface because the fixture already derives from testing::Test; TestWithParam
// would bring in that base a second time.
class OperationLogLines : public OperationLoggerTest, public testing::WithParamInterface<LineCase> {};

TEST_P(OperationLogLines, WritesTheLineForm)
{
    // A locale with its own digits must not change the log.
    const QLocale previous;
    // The default locale is shared by the whole process, so it is put back before the check, and a
    // failing comparison can't leave it changed for later tests.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    OperationLogger logger = makeLogger();
    const LineCase& line = GetParam();
    logger.log(line.category, line.action, line.count, line.bytes, line.result);
    QLocale::setDefault(previous);

    EXPECT_EQ(readAll(logger.logFileURL()), QStringLiteral("[2024-03-09 14:05:33] ") + line.expected);
}

// Sizes use decimal units: 1'234'567 bytes reads 1.2 MB. Zero is spelt "Zero KB", and only a count
// of 1 takes the singular "item". Each line break character turns into one space, so "\r\n" leaves
// two, and outside text cannot start a log line of its own.
INSTANTIATE_TEST_SUITE_P(
    Table, OperationLogLines,
    testing::Values(
        LineCase{"uninstall", QStringLiteral("Uninstall"), QStringLiteral("Uninstalled Notes Pro"), 14, 1'234'567,
                 QStringLiteral("Success"),
                 QStringLiteral("[Uninstall] Uninstalled Notes Pro 14 items (1.2 MB) \u2014 Success\n")},
        LineCase{"zeroItems", QStringLiteral("Reminders"), QStringLiteral("Schedule"), 0, 0,
                 QStringLiteral("Unknown"), QStringLiteral("[Reminders] Schedule 0 items (Zero KB) \u2014 Unknown\n")},
        LineCase{"failure", QStringLiteral("Optimize"), QStringLiteral("Flush DNS Cache"), 1, 0,
                 QStringLiteral("Failed: exit code 1"),
                 QStringLiteral("[Optimize] Flush DNS Cache 1 item (Zero KB) \u2014 Failed: exit code 1\n")},
        // A total past the signed 64-bit range is written as it is, never as zero.
        LineCase{"totalPastTheSignedRange", QStringLiteral("Home"), QStringLiteral("Free safe junk"), 2,
                 10'000'000'000'000'000'000ULL, QStringLiteral("Success"),
                 QStringLiteral("[Home] Free safe junk 2 items (10 EB) \u2014 Success\n")},
        LineCase{"lineBreaksInOutsideText", QStringLiteral("Uninstall"), QStringLiteral("Uninstalled Evil\n[x] App"),
                 1, 2'000'000'000, QStringLiteral("Failed: one\r\ntwo"),
                 QStringLiteral("[Uninstall] Uninstalled Evil [x] App 1 item (2 GB) \u2014 Failed: one  two\n")}));

TEST_F(OperationLoggerTest, AnUnwritableFolderLosesTheLineQuietly)
{
    // The log folder's place is taken by a file, so neither folder nor file can be made.
    ASSERT_TRUE(FixtureFiles::write(logFolder(), QByteArray()));

    OperationLogger logger = makeLogger();
    logger.log(QStringLiteral("Clean"), QStringLiteral("Cleaned"), 1, 1, QStringLiteral("Success"));
    logger.appendToLogFile(QStringLiteral("text\n"));

    // The blocking file must survive untouched: neither replaced by a folder nor filled with log
    // text.
    EXPECT_TRUE(QFileInfo(logFolder()).isFile());
    EXPECT_EQ(QFileInfo(logFolder()).size(), 0);
}

TEST_F(OperationLoggerTest, AReadOnlyFolderLosesTheLineQuietly)
{
    QDir().mkpath(logFolder());
    // Read and execute without write lets the folder be listed but no file be created in it.
    QFile::setPermissions(logFolder(), QFile::ReadOwner | QFile::ExeOwner);
    {
        // Run as root, the test meets the folder's permissions like any user.
        FixtureFiles::NoAccessOverride asAUser;
        // Some users or file systems ignore the missing write permission. Trying a real write
        // detects that, and the test is skipped instead of failing.
        QFile probe(logFolder() + QStringLiteral("/probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            // GTEST_SKIP returns from the test at once, so the permissions are restored here as
            // well as after the block.
            QFile::setPermissions(logFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            GTEST_SKIP() << "this user may write into read-only folders";
        }

        OperationLogger logger = makeLogger();
        logger.log(QStringLiteral("Clean"), QStringLiteral("Cleaned"), 1, 1, QStringLiteral("Success"));
    }
    QFile::setPermissions(logFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_TRUE(QDir(logFolder()).isEmpty());
}

TEST_F(OperationLoggerTest, AskingForTheFileCreatesNothing)
{
    OperationLogger logger = makeLogger();
    // Asking for the path only works out the name from the clock; the folder appears with the
    // first write.
    EXPECT_EQ(logger.logFileURL(), logFolder() + QStringLiteral("/brimvel-2024-03-09.log"));
    EXPECT_FALSE(QFileInfo::exists(logFolder()));
}

TEST_F(OperationLoggerTest, AppendKeepsWhatTheFileHeld)
{
    OperationLogger logger = makeLogger();
    // The text goes in exactly as given, with no timestamp or added line break, and the second
    // call must append rather than truncate.
    logger.appendToLogFile(QStringLiteral("first\n"));
    logger.appendToLogFile(QStringLiteral("second\n"));
    EXPECT_EQ(readAll(logger.logFileURL()), QStringLiteral("first\nsecond\n"));
}

} // namespace
