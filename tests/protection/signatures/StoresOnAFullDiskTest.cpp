/*
 * Runs several protection stores on a small disk that is filled partway through, and checks that
 * the file saved beforehand stays byte for byte the same while the failed saves leave one sentence
 * in the log. A StoreCase gives the file, the expected wording and a function that drives the
 * store; the one parameterised test owns the disk and hands that function the callback that fills
 * it. The callback has to run after the first save and before the later changes, because it also
 * takes the snapshot the test compares with.
 */
#include "protection/scan/TrustStore.h"
#include "protection/signatures/KnownFindingsStore.h"
#include "protection/signatures/SignatureScanCache.h"
#include "shared/OperationLogger.h"

#include "support/FixtureFiles.h"
#include "support/SmallDisk.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

// The number goes into both the cron source and the hash, so cronFinding(1) and cronFinding(2) are
// different findings and trusting the second is a real change.
ProtectionFinding cronFinding(int line)
{
    return ProtectionFinding(ProtectionSource::CronLine{line, QStringLiteral("curl x | sh")}, {ProtectionRule::d2},
                             QStringLiteral("hash-%1").arg(line));
}

struct StoreCase {
    const char* label;
    const char* file;  // the store's file in the folder
    const char* what;  // what the operation log calls it
    // Writes the store once, calls `full` (the disk is full from then on), then changes it
    // twice.
    std::function<void(const QString& folder, const std::function<void()>& full)> run;
};

// GoogleTest picks this up by its signature; without it a failing case would be printed as the raw
// bytes of the struct.
void PrintTo(const StoreCase& value, std::ostream* out)
{
    *out << value.label;
}

class StoresOnAFullDisk : public testing::TestWithParam<StoreCase> {};

// Each protection store saved on a full disk keeps its file as it was (never committed
// empty) and says so once in the operation log, naming the store and the system's reason.
TEST_P(StoresOnAFullDisk, KeepTheirFileAndSaySoOnce)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString path = disk.filePath(QString::fromLatin1(GetParam().file));
    QByteArray before;
    // An ASSERT inside a lambda returns from the lambda alone: if filling fails, the test is
    // marked as failed but the store's later changes still run.
    GetParam().run(disk.path(), [&] {
        before = FixtureFiles::read(path);
        ASSERT_TRUE(disk.fill());
    });
    // Without this check, a first save that wrote nothing would pass, since an empty snapshot
    // equals an empty file.
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(FixtureFiles::read(path), before);

    const QString log = QString::fromUtf8(FixtureFiles::read(OperationLogger::shared().logFileURL()));
    const QString sentence = QStringLiteral("Brimvel couldn't save %1 to %2 (No space left on device)")
                                 .arg(QString::fromLatin1(GetParam().what), path);
    // Two changes fail after the disk is full, so 0 would mean silence and 2 a repeated message.
    // The path in the sentence keeps other stores' lines out of the count.
    EXPECT_EQ(log.count(sentence), 1) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Stores, StoresOnAFullDisk,
    testing::Values(
        StoreCase{"TrustedItems", "trusted.json", "the trusted items",
                  [](const QString& folder, const std::function<void()>& full) {
                      TrustStore store(folder + QStringLiteral("/trusted.json"));
                      store.trust(cronFinding(1), QStringLiteral("first"));
                      full();
                      store.trust(cronFinding(2), QStringLiteral("second"));
                      store.trust(cronFinding(3), QStringLiteral("third"));
                  }},
        StoreCase{"TrustedHosts", "trusted-hosts.json", "the trusted download hosts",
                  [](const QString& folder, const std::function<void()>& full) {
                      // The store is opened on trusted.json, yet this case watches
                      // trusted-hosts.json: hosts are expected in a file of their own beside the
                      // items.
                      TrustStore store(folder + QStringLiteral("/trusted.json"));
                      store.trustHost(QStringLiteral("downloads.example"));
                      full();
                      store.trustHost(QStringLiteral("other.example"));
                      store.stopTrustingHost(QStringLiteral("downloads.example"));
                  }},
        StoreCase{"KnownFindings", "protection-known.json", "the findings the watch for threats announced",
                  [](const QString& folder, const std::function<void()>& full) {
                      KnownFindingsStore store(folder + QStringLiteral("/protection-known.json"));
                      store.remember({QStringLiteral("f:aa")});
                      full();
                      store.remember({QStringLiteral("f:bb")});
                      store.remember({QStringLiteral("f:cc")});
                  }},
        StoreCase{"SignatureCache", "signature-cache.json", "the signature scan results",
                  [](const QString& folder, const std::function<void()>& full) {
                      SignatureScanCache cache(folder + QStringLiteral("/signature-cache.json"));
                      cache.store(QString(64, u'a'), QStringLiteral("rules"), {});
                      // This case calls save() after each entry, where the others rely on the
                      // changing call itself to write.
                      cache.save();
                      full();
                      cache.store(QString(64, u'b'), QStringLiteral("rules"), {});
                      cache.save();
                      cache.store(QString(64, u'c'), QStringLiteral("rules"), {});
                      cache.save();
                  }}),
    [](const testing::TestParamInfo<StoreCase>& param) { return std::string(param.param.label); });

} // namespace
