#include "platform/LogAppend.h"
#include "platform/WriteFaults.h"

#include "FixtureFiles.h"
#include "SmallDisk.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another copy of the program, as the writer under test meets it: a descriptor of its own
// on the log, which appends its line at the first step named `at`.
struct OtherWriter {
    int fd = -1;
    const char* at = nullptr;
    QByteArray line;
    bool wrote = false;
};
OtherWriter other;

void otherWritesAt(const char* step)
{
    if (other.wrote || !other.at || std::strcmp(step, other.at) != 0)
        return;
    other.wrote = ::write(other.fd, other.line.constData(), size_t(other.line.size())) == other.line.size();
}

struct HookedOther {
    HookedOther(const QString& path, const char* at, bool holdsLock)
    {
        other = OtherWriter{::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC), at,
                            "other copy's line\n", false};
        if (holdsLock && other.fd >= 0)
            locked = ::flock(other.fd, LOCK_EX | LOCK_NB) == 0;
        WriteFaults::setHook(&otherWritesAt);
    }
    ~HookedOther()
    {
        WriteFaults::setHook(nullptr);
        if (other.fd >= 0)
            ::close(other.fd);
        other = OtherWriter{};
    }
    bool locked = false;
};

struct CutCase {
    const char* label;
    bool otherHoldsLock;  // the writer under test waits out the lock and writes without it
};

void PrintTo(const CutCase& value, std::ostream* out)
{
    *out << value.label;
}

class LogAppendFailedWrite : public testing::TestWithParam<CutCase> {};

// A line that does not fit (a full disk) is undone, while another copy's line lands between
// the measure of the file and the failed write: that line stays whole, on a line of its
// own, and nothing of this writer's line is left for the next line to join.
TEST_P(LogAppendFailedWrite, UndoesOnlyItsOwnBytes)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString path = disk.filePath(QStringLiteral("brimvel.log"));
    ASSERT_TRUE(FixtureFiles::write(path, "old line\n"));
    ASSERT_TRUE(disk.fillLeaving(4096));
    HookedOther hooked(path, "write log", GetParam().otherHoldsLock);
    ASSERT_EQ(hooked.locked, GetParam().otherHoldsLock);

    const Fallible<> appended = LogAppend::append(path, QByteArray(3 * 4096, 'n') + '\n');

    EXPECT_FALSE(appended);
    ASSERT_TRUE(other.wrote);
    const QByteArray after = readAll(path);
    ASSERT_TRUE(after.startsWith("old line\nother copy's line\n")) << after.left(200).toStdString();
    // What follows is at most a blank line of the same length as what was written.
    EXPECT_TRUE(after.mid(27).trimmed().isEmpty()) << after.mid(27, 80).toStdString();
    EXPECT_TRUE(after.endsWith('\n'));
    if (!GetParam().otherHoldsLock) {
        EXPECT_EQ(after, QByteArray("old line\nother copy's line\n"));  // cut back under the lock
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LogAppendFailedWrite,
                         testing::Values(CutCase{"anotherCopyHoldsTheLock", true},
                                         CutCase{"anotherCopyWritesWithoutIt", false}),
                         [](const testing::TestParamInfo<CutCase>& param) { return std::string(param.param.label); });

// A writer that could not get the lock does not replace the file to cut it back: the
// holder's line appended meanwhile would go with the old file.
TEST(LogAppend, ACutBackIsNotMadeWithoutTheLock)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fda-relaunch.log"));
    QByteArray before;
    for (int line = 0; line < 100; ++line)
        before += QByteArray(39, 'a') + '\n';
    ASSERT_TRUE(FixtureFiles::write(path, before));
    HookedOther hooked(path, "create", true);
    ASSERT_TRUE(hooked.locked);
    const LogAppend::CutBack cutBack{1000, [](const QByteArray& whole) { return whole.right(400); }};

    // The holder writes its line as this writer starts its new file, if it makes one.
    const QByteArray otherLine = other.line;
    const Fallible<> appended = LogAppend::append(path, "new\n", cutBack);
    if (!other.wrote) {
        ASSERT_EQ(::write(other.fd, otherLine.constData(), size_t(otherLine.size())), otherLine.size());
    }

    EXPECT_TRUE(appended);
    const QByteArray after = readAll(path);
    EXPECT_TRUE(after.contains("\n" + otherLine)) << after.right(200).toStdString();
    EXPECT_TRUE(after.contains("\nnew\n")) << after.right(200).toStdString();
    EXPECT_TRUE(after.startsWith(before)) << after.size() << " bytes";
}

// Under the lock the cut-back is made as before.
TEST(LogAppend, ACutBackUnderTheLockReplacesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fda-relaunch.log"));
    ASSERT_TRUE(FixtureFiles::write(path, QByteArray(2000, 'a') + "\nkept\n"));
    const LogAppend::CutBack cutBack{1000, [](const QByteArray& whole) { return whole.right(5); }};
    EXPECT_TRUE(LogAppend::append(path, "new\n", cutBack));
    EXPECT_EQ(readAll(path), QByteArray("kept\nnew\n"));
}

} // namespace
