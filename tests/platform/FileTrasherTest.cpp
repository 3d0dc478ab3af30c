#include "platform/FileTrasher.h"
#include "platform/FreedesktopTrash.h"
#include "shared/TrashOperationResult.h"

#include "FixtureFiles.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

namespace {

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
