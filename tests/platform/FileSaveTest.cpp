#include "platform/FileSave.h"
#include "platform/ChildProcess.h"

#include "FixtureFiles.h"
#include "QtPrinters.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// What killed saves of the file left beside it goes with the next save; nothing else does:
// not another file's, not a name that only looks alike, not a folder, link or file with a
// second link, not another user's file, not the new file of a save under way.
TEST(FileSave, TheNextSaveRemovesOnlyWhatKilledSavesOfTheFileLeft)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.json"));
    ASSERT_TRUE(FixtureFiles::write(path, "old"));
    const auto at = [&dir](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    ASSERT_TRUE(FixtureFiles::write(at(".store.json.save-1a2b"), "left by a kill"));
    ASSERT_TRUE(FixtureFiles::write(at(".store.json.save-0"), ""));
    QStringList kept;
    const auto keep = [&kept](const char* name) { kept.append(QString::fromLatin1(name)); };
    for (const char* name : {".store.json.save-1a2b3c4d5e6f7a8b9", ".store.json.save-XYZ", ".store.json.save-",
                             ".other.json.save-abc", "store.json.save-abc", ".store.json.saves-abc"}) {
        ASSERT_TRUE(FixtureFiles::write(at(name), "not a leftover"));
        keep(name);
    }
    ASSERT_TRUE(QDir().mkpath(at(".store.json.save-dead")));
    keep(".store.json.save-dead");
    ASSERT_TRUE(QFile::link(QStringLiteral("store.json"), at(".store.json.save-beef")));
    keep(".store.json.save-beef");
    ASSERT_TRUE(FixtureFiles::write(at(".store.json.save-cafe"), "linked"));
    ASSERT_TRUE(FixtureFiles::makeHardLink(at(".store.json.save-cafe"), at("kept-link")));
    keep(".store.json.save-cafe");
    keep("kept-link");
    if (::geteuid() == 0) {
        ASSERT_TRUE(FixtureFiles::write(at(".store.json.save-f00d"), "another user's"));
        ASSERT_EQ(::chown(QFile::encodeName(at(".store.json.save-f00d")).constData(), 12345, 12345), 0);
        keep(".store.json.save-f00d");
    }
    // A save under way holds its new file's lock.
    ASSERT_TRUE(FixtureFiles::write(at(".store.json.save-abcd"), "being written"));
    const int held = ::open(QFile::encodeName(at(".store.json.save-abcd")).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    keep(".store.json.save-abcd");

    ASSERT_TRUE(FileSave::write(path, "new").ok());
    ::close(held);

    keep("store.json");
    kept.sort();
    QStringList left = entries(dir.path());
    left.sort();
    EXPECT_EQ(left, kept);
    EXPECT_EQ(FixtureFiles::read(path), "new");
}

// A program started while a new file is being written (another thread starts helpers all
// the time) is given no descriptor of it: one it kept would hold the file's lock for as
// long as it runs, and a new file a killed writer left would look written to meanwhile.
TEST(FileSave, AProgramStartedMeanwhileGetsNoDescriptorOfTheNewFile)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral(".store.json.save-1234")));
    Fallible<FileSave::SideFile> made = FileSave::SideFile::create(path, 0600);
    ASSERT_TRUE(made.ok()) << made.error().localizedDescription.toStdString();

    const auto descriptorsOfAChild = [] {
        const ChildProcess::Outcome listed = ChildProcess::run(
            QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("for fd in /proc/$$/fd/*; do readlink \"$fd\"; done")},
            {}, 10.0);
        EXPECT_EQ(listed.end, ChildProcess::End::exited);
        return listed.standardOutput;
    };
    EXPECT_FALSE(descriptorsOfAChild().contains(path)) << "while written";
    ASSERT_TRUE(made.value().closeWriting().ok());
    EXPECT_FALSE(descriptorsOfAChild().contains(path)) << "while its lock is held";
}

} // namespace
