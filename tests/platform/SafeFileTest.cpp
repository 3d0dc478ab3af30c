#include "platform/SafeFile.h"

#include "FixtureFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

class SafeFileRefuses : public SafeFileTree, public testing::WithParamInterface<RefusedCase> {};

TEST_P(SafeFileRefuses, AnythingButARegularFile)
{
    const QString target = GetParam().path[0] == '/' ? QString::fromUtf8(GetParam().path) : path(GetParam().path);
    // A FIFO opened for reading without O_NONBLOCK would wait here for a writer forever.
    EXPECT_FALSE(SafeFile::forReadingRegularFileAtPath(target).has_value());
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
    EXPECT_EQ(file->size(), 11);
    EXPECT_EQ(file->read(5), QByteArray("hello"));
    EXPECT_EQ(file->read(100), QByteArray(" world"));
    EXPECT_EQ(file->read(100), QByteArray());

    // Moving hands over the descriptor; the moved-from file reads nothing.
    auto again = SafeFile::forReadingRegularFileAtPath(path("plain"));
    ASSERT_TRUE(again.has_value());
    SafeFile moved = std::move(*again);
    EXPECT_EQ(moved.read(5), QByteArray("hello"));
    EXPECT_FALSE(again->read(5).has_value());
}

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
    ASSERT_EQ(whole.has_value(), test.read);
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
