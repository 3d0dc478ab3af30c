#include "StoreKinds.h"

#include "FixtureFiles.h"
#include "platform/SystemLoginItems.h"
#include "shared/OperationLogger.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

class StoreFolderIsAFile : public testing::TestWithParam<StoreKind> {};

// A file where the store's folder belongs: the failure, in the operation log, gives the
// system's reason for it, not another one.
TEST_P(StoreFolderIsAFile, TheFailureSaysNotADirectory)
{
    const StoreKind& kind = GetParam();
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"Brimvel"_s);
    ASSERT_TRUE(FixtureFiles::write(folder, "a file where the folder belongs"));
    const QString log = OperationLogger::shared().logFileURL();
    const QByteArray before = FixtureFiles::read(log);

    kind.open(folder + u'/' + QString::fromLatin1(kind.file))(u"change"_s);

    const QString added = QString::fromUtf8(FixtureFiles::read(log).mid(before.size()));
    EXPECT_TRUE(added.contains(u"Not a directory"_s)) << added.toStdString();
    EXPECT_FALSE(added.contains(u"Permission denied"_s)) << added.toStdString();
    EXPECT_EQ(FixtureFiles::read(folder), "a file where the folder belongs");
}

// The settings say their failures in the window, and are left out here.
QList<StoreKind> loggingStores()
{
    QList<StoreKind> kinds = StoreKinds::all();
    kinds.removeIf([](const StoreKind& kind) { return QByteArray(kind.label) == "Settings"; });
    return kinds;
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreFolderIsAFile, testing::ValuesIn(loggingStores()), StoreKinds::caseName);

// The login entry's folder is a file: the sentence gives the reason.
TEST(LoginEntryFolderIsAFile, TheSentenceSaysNotADirectory)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"autostart"_s);
    ASSERT_TRUE(FixtureFiles::write(folder, "x"));
    SystemLoginItems items(SystemLoginItems::Entry{folder, u"/usr/bin/brimvel"_s});
    const std::optional<QString> failure = items.registerItem();
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(u"Not a directory"_s)) << failure->toStdString();
}

} // namespace
