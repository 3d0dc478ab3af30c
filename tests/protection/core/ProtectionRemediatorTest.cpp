#include "FixtureFiles.h"
#include "QtPrinters.h"
#include "platform/FileIdentity.h"
#include "protection/core/ProtectionRemediator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// Records what it was asked to move and moves it into a folder of its own, after the
// same identity check the removal step makes.
class FolderTrasher : public SafeRemoving {
public:
    explicit FolderTrasher(QString folder) : m_folder(std::move(folder)) { QDir().mkpath(m_folder); }
    Fallible<QString> moveToTrash(const RemovalTarget& removal) override
    {
        if (failing)
            return Failure{u"test"_s, 1, u"refused"_s};
        const QString path = QFile::decodeName(removal.pathBytes());
        if (FileIdentity::of(path) != removal.identity)
            return Failure{u"test"_s, 3, u"not the scanned item"_s};
        const QString target = m_folder + u'/' + QFileInfo(path).fileName();
        if (!QFile::rename(path, target))
            return Failure{u"test"_s, 2, u"rename failed"_s};
        moved.append(target);
        return target;
    }
    Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget&) override
    {
        return Failure{u"test"_s, 4, u"never deletes"_s};
    }
    QStringList moved;
    bool failing = false;

private:
    QString m_folder;
};

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

TEST(RemediatorLines, SplitAtEveryLineFeedKeepingEmptyPieces)
{
    EXPECT_EQ(ProtectionRemediator::splitLines(""), QList<QByteArray>{""});
    EXPECT_EQ(ProtectionRemediator::splitLines("a\n"), (QList<QByteArray>{"a", ""}));
    EXPECT_EQ(ProtectionRemediator::splitLines("a\r\n\nb"), (QList<QByteArray>{"a\r", "", "b"}));
    EXPECT_EQ(ProtectionRemediator::splitLines("\n\n"), (QList<QByteArray>{"", "", ""}));
}

TEST(RemediatorStamp, FormatsTheDayInTheGivenTimeZone)
{
    const QDateTime late = QDateTime(QDate(2026, 3, 1), QTime(23, 30), Qt::UTC);
    EXPECT_EQ(ProtectionRemediator::stamp(late, QTimeZone::utc()), u"2026-03-01"_s);
    EXPECT_EQ(ProtectionRemediator::stamp(late, QTimeZone(3600)), u"2026-03-02"_s);
}

TEST(RemediatorBackup, PutsAPrivateCopyInTheTrashAndLeavesNoStagingFolder)
{
    QTemporaryDir dir;
    FolderTrasher trasher(dir.filePath(u"Trash"_s));
    const QString staging = dir.filePath(u"support"_s);
    const Removal<quint64> result =
        ProtectionRemediator::backUp("export A=1\n", u"zshrc (Brimvel backup 2026-03-01)"_s, trasher, staging);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), 11u);
    ASSERT_EQ(trasher.moved.size(), 1);
    EXPECT_EQ(QFileInfo(trasher.moved[0]).fileName(), u"zshrc (Brimvel backup 2026-03-01)"_s);
    EXPECT_EQ(contents(trasher.moved[0]), QByteArray("export A=1\n"));
    EXPECT_EQ(QFile::permissions(trasher.moved[0]) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(QDir(staging).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());

    trasher.failing = true;
    const Removal<quint64> refused = ProtectionRemediator::backUp("x", u"x"_s, trasher, staging);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), RemovalError::backupFailed());
    EXPECT_TRUE(QDir(staging).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST(RemediatorReplace, KeepsModeAndHardLinks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u".zshrc"_s);
    ASSERT_TRUE(FixtureFiles::write(path, "old\n"));
    ASSERT_TRUE(FixtureFiles::setMode(path, 0640));
    const std::optional<FileIdentity> before = FileIdentity::of(path);
    ASSERT_TRUE(ProtectionRemediator::replaceContents(path, "new\n", u"~/.zshrc"_s).ok());
    EXPECT_EQ(contents(path), QByteArray("new\n"));
    EXPECT_EQ(QFileInfo(path).permissions() & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    EXPECT_NE(FileIdentity::of(path), before);  // replaced in one step
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u".zshrc"_s});

    const QString linked = dir.filePath(u"dotfiles-zshrc"_s);
    ASSERT_TRUE(FixtureFiles::makeHardLink(path, linked));
    ASSERT_TRUE(ProtectionRemediator::replaceContents(path, "newer\n", u"~/.zshrc"_s).ok());
    EXPECT_EQ(contents(linked), QByteArray("newer\n"));
}

TEST(RemediatorReplace, RefusesALinkAndReportsItsDisplayPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(FixtureFiles::write(dir.filePath(u"real"_s), "old\n"));
    ASSERT_TRUE(QFile::link(dir.filePath(u"real"_s), dir.filePath(u"link"_s)));
    const Removal<Done> result = ProtectionRemediator::replaceContents(dir.filePath(u"link"_s), "x", u"~/.zshrc"_s);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), RemovalError::commandFailed(u"Could not rewrite ~/.zshrc"_s));
    EXPECT_EQ(contents(dir.filePath(u"real"_s)), QByteArray("old\n"));
}

TEST(RemediatorWritable, NeedsTheFileAndItsFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"locked"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + u"/.zshrc"_s;
    ASSERT_TRUE(FixtureFiles::write(path, "x"));
    EXPECT_TRUE(ProtectionRemediator::ensureWritable(path, u"~/.zshrc"_s).ok());
    ASSERT_TRUE(FixtureFiles::setMode(folder, 0555));
    {
        FixtureFiles::NoAccessOverride asUser;
        const Removal<Done> result = ProtectionRemediator::ensureWritable(path, u"~/.zshrc"_s);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), RemovalError::commandFailed(u"Brimvel can't write ~/.zshrc"_s));
    }
    FixtureFiles::setMode(folder, 0755);
}

} // namespace
