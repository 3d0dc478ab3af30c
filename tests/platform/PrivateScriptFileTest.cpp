/*
 * Creates a script file inside a private folder of its own and follows it through the life of the
 * owning object: content, names and modes while it exists, and an empty parent folder once it is
 * destroyed. The other tests cover refusals, where create returns an error in place of an object.
 */
#include "platform/PrivateScriptFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The mode of the path itself, with no link followed; a failed lstat gives 0, which cannot pass
// for the 0700 expected below.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

TEST(PrivateScriptFile, WritesTheContentPrivatelyAndRemovesItWithItsFolder)
{
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    // Under this mask a requested 0700 comes out as 0700 & ~0177 = 0600. The mask belongs to the
    // whole process, so it is put back before an assertion can leave the test.
    const mode_t oldMask = ::umask(0177);  // a mask that would strip the execute bit
    auto created = PrivateScriptFile::create(parent.path(), QStringLiteral("brimvel-opt-X.sh"), "echo hi\n");
    ::umask(oldMask);
    ASSERT_TRUE(created.ok()) << created.error().localizedDescription.toStdString();
    QString path;
    QString folder;
    {
        // Ownership moves into this block, so its end is the moment of removal; path and folder
        // are copied out for the checks after it.
        const std::unique_ptr<PrivateScriptFile> file = std::move(created).value();
        path = file->path();
        folder = file->folder();
        EXPECT_EQ(QFileInfo(folder).dir().path(), parent.path());
        EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("brimvel-")));
        EXPECT_EQ(path, folder + QStringLiteral("/brimvel-opt-X.sh"));
        EXPECT_EQ(modeOf(folder), 0700u);
        EXPECT_EQ(modeOf(path), 0700u);
        QFile read(path);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        EXPECT_EQ(read.readAll(), "echo hi\n");
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QDir(parent.path()).isEmpty());
}

TEST(PrivateScriptFile, MissingParentFolderFailsWithTheSystemError)
{
    QTemporaryDir parent;
    auto created = PrivateScriptFile::create(parent.path() + QStringLiteral("/missing"),
                                             QStringLiteral("brimvel-opt-X.sh"), "true\n");
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().domain, QStringLiteral("POSIX"));
    EXPECT_EQ(created.error().code, ENOENT);
    EXPECT_FALSE(created.error().localizedDescription.isEmpty());
}

TEST(PrivateScriptFile, NameWithAFolderPartIsRefusedAndLeavesNothing)
{
    QTemporaryDir parent;
    for (const QString& name : {QStringLiteral("../escape.sh"), QStringLiteral("a/b.sh"), QString(),
                                QStringLiteral(".."), QStringLiteral(".")}) {
        auto created = PrivateScriptFile::create(parent.path(), name, "true\n");
        EXPECT_FALSE(created.ok()) << name.toStdString();
    }
    EXPECT_TRUE(QDir(parent.path()).isEmpty());
}

} // namespace
