/*
 * Checks that trusted findings and trusted hosts are kept in two JSON files in one folder and come
 * back when a new store opens the same path. A finding is held under an id with its content hash
 * beside it, and both have to match for it to stay trusted. The tests change a store, then read
 * the files directly or open a second store, so they see what reached the disk. A file that cannot
 * be used is renamed, and its list starts empty.
 */
#include "FixtureFiles.h"
#include "QtPrinters.h"
#include "protection/scan/TrustStore.h"
#include "shared/OperationLogger.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

ProtectionFinding cronFinding(int line, const QString& hash)
{
    return ProtectionFinding(ProtectionSource::CronLine{line, u"curl x | sh"_s}, {ProtectionRule::d2}, hash);
}

QByteArray contents(const QString& path)
{
    // A missing file gives the same empty result as an empty one. The contents expected below are
    // not empty, so a missing file fails the comparison.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TrustStoreFiles : public testing::Test {
protected:
    QTemporaryDir dir;
    QString folder() const { return dir.path() + u"/Application Support/Brimvel"_s; }
    QString itemsFile() const { return folder() + u"/trusted.json"_s; }
    QString hostsFile() const { return folder() + u"/trusted-hosts.json"_s; }
};

TEST_F(TrustStoreFiles, TrustSurvivesARestartAndLapsesWhenTheContentChanges)
{
    const ProtectionFinding finding = cronFinding(3, u"aaa"_s);
    {
        // The inner block destroys this store before the next one opens the file, so the second
        // can only know what was written.
        TrustStore store(itemsFile());  // the folder does not exist yet
        store.trust(finding, u"crontab line 3"_s);
        EXPECT_TRUE(TrustStore::isTrusted(finding, store.items().value()));
    }
    TrustStore reopened(itemsFile());
    EXPECT_EQ(reopened.items().value(), (QList<TrustedItem>{{u"crontab#3"_s, u"aaa"_s, u"crontab line 3"_s}}));
    EXPECT_TRUE(TrustStore::isTrusted(finding, reopened.items().value()));
    // Another hash on the same line, then the same hash on another line: either difference alone
    // ends the trust.
    EXPECT_FALSE(TrustStore::isTrusted(cronFinding(3, u"bbb"_s), reopened.items().value()));
    EXPECT_FALSE(TrustStore::isTrusted(cronFinding(4, u"aaa"_s), reopened.items().value()));
}

TEST_F(TrustStoreFiles, TrustingAgainReplacesTheItemAtTheEnd)
{
    TrustStore store(itemsFile());
    store.trust(cronFinding(1, u"a"_s), u"one"_s);
    store.trust(cronFinding(2, u"b"_s), u"two"_s);
    // Shares the id crontab#1 with the first item, so that entry goes and the new one lands after
    // crontab#2.
    store.trust(cronFinding(1, u"c"_s), u"one again"_s);
    EXPECT_EQ(store.items().value(), (QList<TrustedItem>{{u"crontab#2"_s, u"b"_s, u"two"_s},
                                                 {u"crontab#1"_s, u"c"_s, u"one again"_s}}));
    store.stopTrusting(u"crontab#2"_s);
    EXPECT_EQ(TrustStore(itemsFile()).items().value(), (QList<TrustedItem>{{u"crontab#1"_s, u"c"_s, u"one again"_s}}));
}

TEST_F(TrustStoreFiles, HostsAreLowerCasedOnceAndRewrittenOnRemoval)
{
    TrustStore store(itemsFile());
    store.trustHost(u"Get.Example.COM"_s);
    const QByteArray written = contents(hostsFile());
    EXPECT_EQ(written, QByteArray("[\"get.example.com\"]"));
    // With the file gone, its presence later shows whether a call wrote.
    ASSERT_TRUE(QFile::remove(hostsFile()));
    store.trustHost(u"GET.example.com"_s);  // already there: nothing is written
    EXPECT_FALSE(QFile::exists(hostsFile()));
    store.stopTrustingHost(u"other.example"_s);  // nothing removed, still written
    EXPECT_EQ(contents(hostsFile()), written);
    store.stopTrustingHost(u"GET.EXAMPLE.COM"_s);
    EXPECT_EQ(contents(hostsFile()), QByteArray("[]"));
}

TEST_F(TrustStoreFiles, AnUnreadableFileIsMovedAsideAndTheOtherStillLoads)
{
    // Valid JSON, but an object where an array of items is expected.
    ASSERT_TRUE(FixtureFiles::write(itemsFile(), "{\"id\": \"x\"}"));
    // Takes the first set-aside name, which forces the suffix -2 on the next copy.
    ASSERT_TRUE(FixtureFiles::write(folder() + u"/trusted.json.unreadable"_s, "older"));
    ASSERT_TRUE(FixtureFiles::write(hostsFile(), "[\"get.example.com\"]"));
    TrustStore store(itemsFile());
    EXPECT_TRUE(store.items().value().isEmpty());
    EXPECT_EQ(store.trustedHosts().value(), QStringList{u"get.example.com"_s});
    EXPECT_FALSE(QFile::exists(itemsFile()));
    // Never over an earlier set-aside copy.
    EXPECT_EQ(contents(folder() + u"/trusted.json.unreadable"_s), QByteArray("older"));
    EXPECT_EQ(contents(folder() + u"/trusted.json.unreadable-2"_s), QByteArray("{\"id\": \"x\"}"));

    // The log says the reading failed (the test's own home holds the log), with the count
    // and size every line of the log has.
    const QString logged = QString::fromUtf8(contents(OperationLogger::shared().logFileURL()));
    EXPECT_TRUE(logged.contains(u"] [Protection] Read 0 items (Zero KB) \u2014 Failed: "_s)) << logged.toStdString();

    ASSERT_TRUE(FixtureFiles::write(itemsFile(), "[{\"id\": \"x\", \"contentHash\": \"h\"}]"));
    TrustStore missingMember(itemsFile());
    EXPECT_TRUE(missingMember.items().value().isEmpty());
    EXPECT_TRUE(QFile::exists(folder() + u"/trusted.json.unreadable"_s));
}

TEST_F(TrustStoreFiles, APipeInPlaceOfTheFileIsMovedAsideNotWaitedFor)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Opening a pipe for reading normally waits for a writer; with none here, a plain read would
    // hang the test.
    ASSERT_TRUE(FixtureFiles::makeFifo(itemsFile()));
    TrustStore store(itemsFile());
    EXPECT_TRUE(store.items().value().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(folder() + u"/trusted.json.unreadable"_s));
}

} // namespace
