#include "platform/FileSave.h"

#include "FixtureFiles.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <sys/stat.h>

namespace {

// Everything in the folder but the disk's own filler: what a write left behind.
QStringList entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral(".filler"));
    return names;
}

unsigned modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0;
}

TEST(FileSave, ReplacesTheWholeFileAndKeepsItsMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.json"));
    ASSERT_TRUE(FixtureFiles::write(path, "{\"old\": true, \"longer than the new content\": 1}"));
    ASSERT_TRUE(FixtureFiles::setMode(path, 0640));

    const Fallible<> written = FileSave::write(path, "{\"new\": 2}");
    ASSERT_TRUE(written.ok()) << written.error().localizedDescription.toStdString();
    EXPECT_EQ(FixtureFiles::read(path), "{\"new\": 2}");
    EXPECT_EQ(modeOf(path), 0640u);
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("store.json")});
}

// A settings file kept elsewhere through a link (a dotfiles folder) is written there; the
// link stays a link.
TEST(FileSave, WritesTheFileALinkNames)
{
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("dotfiles/defaults.json"));
    ASSERT_TRUE(FixtureFiles::write(kept, "{}"));
    const QString link = dir.filePath(QStringLiteral("config/defaults.json"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("config"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("../dotfiles/defaults.json"), link));

    ASSERT_TRUE(FileSave::write(link, "{\"a\": 1}").ok());
    EXPECT_EQ(FixtureFiles::read(kept), "{\"a\": 1}");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// Staged content is not in place until committed, and gone when dropped.
TEST(FileSave, StagedContentGoesInOnlyWhenCommitted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.json"));
    ASSERT_TRUE(FixtureFiles::write(path, "old"));
    {
        Fallible<FileSave::Staged> dropped = FileSave::stage(path, "dropped");
        ASSERT_TRUE(dropped.ok());
        EXPECT_EQ(FixtureFiles::read(path), "old");
    }
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("store.json")});

    Fallible<FileSave::Staged> kept = FileSave::stage(path, "kept");
    ASSERT_TRUE(kept.ok());
    ASSERT_TRUE(kept.value().commit().ok());
    EXPECT_EQ(FixtureFiles::read(path), "kept");
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("store.json")});
}

struct FullDiskCase {
    const char* label;
    QByteArray old;  // empty: no file before
    QByteArray next;
};

void PrintTo(const FullDiskCase& value, std::ostream* out)
{
    *out << value.label;
}

class FileSaveOnAFullDisk : public testing::TestWithParam<FullDiskCase> {};

// On a full disk the write fails with the system's words for it, and the file holds what
// it held (or stays absent); nothing of the new content is left beside it.
TEST_P(FileSaveOnAFullDisk, FailsAndLeavesTheFileAsItWas)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString path = disk.filePath(QStringLiteral("store.json"));
    if (!GetParam().old.isEmpty()) {
        ASSERT_TRUE(FixtureFiles::write(path, GetParam().old));
    }
    ASSERT_TRUE(disk.fill());

    const Fallible<> written = FileSave::write(path, GetParam().next);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().code, ENOSPC);
    EXPECT_FALSE(written.error().localizedDescription.isEmpty());
    if (GetParam().old.isEmpty()) {
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(entries(disk.path()).isEmpty()) << entries(disk.path()).join(u' ').toStdString();
    } else {
        EXPECT_EQ(FixtureFiles::read(path), GetParam().old);
        EXPECT_EQ(entries(disk.path()), QStringList{QStringLiteral("store.json")});
    }

    disk.free();
    ASSERT_TRUE(FileSave::write(path, GetParam().next).ok());
    EXPECT_EQ(FixtureFiles::read(path), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileSaveOnAFullDisk,
    testing::Values(FullDiskCase{"SmallerThanOld", QByteArray(9000, 'o'), QByteArray(100, 'n')},
                    FullDiskCase{"LargerThanOld", QByteArray(100, 'o'), QByteArray(70000, 'n')},
                    FullDiskCase{"NoFileBefore", QByteArray(), QByteArray("{\"a\": 1}")}),
    [](const testing::TestParamInfo<FullDiskCase>& param) { return std::string(param.param.label); });

} // namespace
