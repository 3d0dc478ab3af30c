/*
 * Opens files through SafeFile and checks what it refuses, how it reads, and whether it notices
 * changes made after the open. SafeFileTree builds a fresh folder for each test with a plain file,
 * an empty file, a folder, two links and a FIFO; the table tests add their rows to that fixture.
 * Results are optionals: no value means refused or failed, whereas an empty array is a good read
 * at the end of the file.
 */
#include "platform/SafeFile.h"

#include "FixtureFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>

namespace {

class SafeFileTree : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(FixtureFiles::write(path("plain"), QByteArray("hello world")));
        ASSERT_TRUE(FixtureFiles::write(path("empty"), QByteArray()));
        ASSERT_TRUE(QDir().mkpath(path("folder")));
        ASSERT_TRUE(QFile::link(path("plain"), path("link")));
        // Nothing is made at "nowhere", so this link has no target.
        ASSERT_TRUE(QFile::link(path("nowhere"), path("dangling")));
        ASSERT_TRUE(FixtureFiles::makeFifo(path("pipe")));
    }
    QString path(const char* name) const { return m_dir.path() + u'/' + QString::fromUtf8(name); }

    QTemporaryDir m_dir;
};

struct RefusedCase {
    const char* name;
    const char* path;  // under the fixture folder; absolute when it starts with "/"
};

void PrintTo(const RefusedCase& value, std::ostream* out)
{
    *out << value.name;
}

// WithParamInterface adds the table row without bringing in a second testing::Test, which the
// fixture already is.
class SafeFileRefuses : public SafeFileTree, public testing::WithParamInterface<RefusedCase> {};

TEST_P(SafeFileRefuses, AnythingButARegularFile)
{
    const QString target = GetParam().path[0] == '/' ? QString::fromUtf8(GetParam().path) : path(GetParam().path);
    // A FIFO opened for reading without O_NONBLOCK would wait here for a writer forever.
    EXPECT_FALSE(SafeFile::forReadingRegularFileAtPath(target).has_value());
    // The cap of 1 MiB is far above what the fixture files hold, so the refusal comes from the
    // kind of file and not its size.
    EXPECT_FALSE(SafeFile::readWhole(target, 1 << 20).has_value());
}

INSTANTIATE_TEST_SUITE_P(Table, SafeFileRefuses,
                         testing::Values(RefusedCase{"link to a file", "link"},
                                         RefusedCase{"dangling link", "dangling"},
                                         RefusedCase{"folder", "folder"}, RefusedCase{"fifo", "pipe"},
                                         RefusedCase{"missing", "missing"},
                                         RefusedCase{"character device", "/dev/null"},
                                         RefusedCase{"empty path", ""}));

TEST_F(SafeFileTree, ReadsARegularFileInChunks)
{
    auto file = SafeFile::forReadingRegularFileAtPath(path("plain"));
    ASSERT_TRUE(file.has_value());
    // "hello world" has 11 bytes: the first read takes 5, and the second gets the remaining 6
    // although it asks for 100.
    EXPECT_EQ(file->size(), 11);
    EXPECT_EQ(file->read(5), QByteArray("hello"));
    EXPECT_EQ(file->read(100), QByteArray(" world"));
    EXPECT_EQ(file->read(100), QByteArray());

    // Moving hands over the descriptor; the moved-from file reads nothing.
    auto again = SafeFile::forReadingRegularFileAtPath(path("plain"));
    ASSERT_TRUE(again.has_value());
    SafeFile moved = std::move(*again);
    EXPECT_EQ(moved.read(5), QByteArray("hello"));
    // No value at all, unlike the empty array at the end of a file: there is no descriptor left to
    // read from.
    EXPECT_FALSE(again->read(5).has_value());
}

TEST_F(SafeFileTree, FillsPiecesFromThePositionOrAnOffset)
{
    auto file = SafeFile::forReadingRegularFileAtPath(path("plain"));
    ASSERT_TRUE(file.has_value());
    char buffer[16] = {};
    // The arguments are buffer, length and offset: 5 bytes from offset 6 of "hello world" are
    // "world". From offset 9 there are just 2 left, and that short count is returned without an
    // error.
    EXPECT_EQ(file->fillAt(buffer, 5, 6), 5);
    EXPECT_EQ(QByteArray(buffer, 5), QByteArray("world"));
    EXPECT_EQ(file->fillAt(buffer, 16, 9), 2);  // only to the end
    EXPECT_EQ(file->fill(buffer, 5), 5);         // the position did not move
    EXPECT_EQ(QByteArray(buffer, 5), QByteArray("hello"));
    // 5 of the 11 bytes are used up, so 6 remain; after them 0 marks the end, while -1 below marks
    // a failure.
    EXPECT_EQ(file->fill(buffer, 16), 6);
    EXPECT_EQ(file->fill(buffer, 16), 0);
    EXPECT_EQ(file->fillAt(buffer, 4, -1), -1);
}

// A change made to the file after it was opened, and whether the open file still
// counts as unchanged and as the file at its path.
struct ChangeCase {
    const char* name;
    std::function<bool(const QString& path)> change;
    bool unchanged;
    bool stillAtPath;
};

void PrintTo(const ChangeCase& value, std::ostream* out)
{
    *out << value.name;
}

class SafeFileChange : public SafeFileTree, public testing::WithParamInterface<ChangeCase> {};

TEST_P(SafeFileChange, TellsAChangeSinceItWasOpened)
{
    const QString target = path("watched");
    ASSERT_TRUE(FixtureFiles::write(target, QByteArray(4096, 'w')));
    // An old modification time, so a write in the same clock tick still shows.
    QFile setter(target);
    ASSERT_TRUE(setter.open(QIODevice::ReadWrite));
    ASSERT_TRUE(setter.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1), QFileDevice::FileModificationTime));
    setter.close();

    // Opened after the time was set back, as the state at opening is the baseline for the later
    // checks. The two assertions before the change rule out a file that counts as changed from the
    // start.
    auto file = SafeFile::forReadingRegularFileAtPath(target);
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(file->isUnchanged());
    ASSERT_TRUE(file->isAt(target));
    ASSERT_TRUE(GetParam().change(target));
    EXPECT_EQ(file->isUnchanged(), GetParam().unchanged);
    EXPECT_EQ(file->isAt(target), GetParam().stillAtPath);
}

// ReadWrite keeps the old content, while WriteOnly alone would empty the file. The size stays
// 4096, so it cannot give the change away.
bool rewriteFirstByte(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.write("v", 1) == 1;
}

// The rename puts another file at the path in one step. Name, size and bytes are the same, so the
// file's identity has to show that the open one is no longer there.
bool replaceBySameBytes(const QString& path)
{
    const QString other = path + QStringLiteral(".new");
    return FixtureFiles::write(other, FixtureFiles::read(path)) && ::rename(QFile::encodeName(other).constData(),
                                                                            QFile::encodeName(path).constData()) == 0;
}

// Reading alone must not count as a change, even where it moves the access time. Taking away the
// permissions does count: the content is the same and the file is still at its path, but its
// metadata differs.
INSTANTIATE_TEST_SUITE_P(
    Table, SafeFileChange,
    testing::Values(ChangeCase{"only read", [](const QString& p) { return FixtureFiles::read(p).size() == 4096; }, true, true},
                    ChangeCase{"a byte rewritten in place", rewriteFirstByte, false, true},
                    ChangeCase{"grown", [](const QString& p) {
                                   QFile file(p);
                                   return file.open(QIODevice::Append) && file.write("more") == 4;
                               }, false, true},
                    ChangeCase{"truncated", [](const QString& p) { return QFile::resize(p, 10); }, false, true},
                    ChangeCase{"made unreadable", [](const QString& p) { return FixtureFiles::setMode(p, 0); }, false, true},
                    ChangeCase{"replaced by a file of the same bytes", replaceBySameBytes, false, false},
                    ChangeCase{"removed", [](const QString& p) { return QFile::remove(p); }, false, false}));

struct CapCase {
    const char* name;
    qint64 size;
    qint64 cap;
    bool read;
};

void PrintTo(const CapCase& value, std::ostream* out)
{
    *out << value.name;
}

class SafeFileCap : public SafeFileTree, public testing::WithParamInterface<CapCase> {};

TEST_P(SafeFileCap, ReadsWholeOnlyUpToTheCap)
{
    const CapCase& test = GetParam();
    const QByteArray content(qsizetype(test.size), 'q');
    ASSERT_TRUE(FixtureFiles::write(path("sized"), content));
    const auto whole = SafeFile::readWhole(path("sized"), test.cap);
    // The cap is inclusive: 10 bytes pass under a cap of 10, and 11 are refused outright, not cut
    // to 10.
    ASSERT_EQ(whole.has_value(), test.read);
    // In the refused rows there is no content to dereference.
    if (test.read) {
        EXPECT_EQ(*whole, content);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SafeFileCap,
                         testing::Values(CapCase{"empty file", 0, 10, true}, CapCase{"below the cap", 9, 10, true},
                                         CapCase{"at the cap", 10, 10, true},
                                         CapCase{"one byte over", 11, 10, false},
                                         CapCase{"large file under a large cap", 3'000'000, 4'000'000, true},
                                         CapCase{"zero cap", 1, 0, false}));

} // namespace
