/*
 * Checks which findings of a scan count as new, how the known ones are kept on disk, and how a
 * notification words them. KnownFindingsStore::evaluate is given a scan, the known keys, whether a
 * first scan was already recorded, and the scope; it returns the keys to remember, the dangerous
 * findings to announce and whether anything is new. A table of cases covers that decision without
 * a file. The store tests then write and reload a JSON file in a temporary folder, using a fresh
 * store to prove what reached the disk.
 */
#include "protection/signatures/KnownFindingsStore.h"

#include "support/FixtureFiles.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The content hash is a parameter so that one plist path can stand for an unchanged or an edited
// item.
ProtectionFinding launchItem(const QString& plist, const QString& contentHash, ProtectionRule rule)
{
    StartupItem item;
    item.plistPath = plist;
    item.label = QStringLiteral("com.example.agent");
    return ProtectionFinding(ProtectionSource::LaunchItem{item}, {rule}, contentHash);
}

// The hash is computed from the same shell file path and text as the source, so two calls with
// equal text give findings with the same key.
ProtectionFinding history(const QString& text, ProtectionRule rule = ProtectionRule::d2)
{
    return ProtectionFinding(ProtectionSource::HistoryCommand{QStringLiteral("/h/.zsh_history"), HistoryShell::zsh,
                                                              std::nullopt, 1, text, 1},
                             {rule}, ProtectionFinding::historyHash(QStringLiteral("/h/.zsh_history"), text));
}

// The file's SHA also serves as the content hash, and its key is built from that alone: "aa" gives
// "f:aa" whatever the path.
ProtectionFinding file(const QString& path, const QString& sha, FileOrigin origin = FileOrigin::downloads())
{
    const SignatureMatch match{QStringLiteral("brimvel"), QStringLiteral("R"), std::nullopt, std::nullopt};
    return ProtectionFinding(ProtectionSource::File{path, sha, {match}, origin}, {ProtectionRule::d7}, sha);
}

// The trusted flags are matched by position. A list shorter than the findings leaves the rest
// untrusted, so most callers pass none.
WatchScan scanOf(const QList<ProtectionFinding>& findings, const QList<bool>& trusted = {})
{
    WatchScan scan;
    for (qsizetype i = 0; i < findings.size(); ++i)
        scan.findings.append({findings[i], trusted.value(i, false)});
    return scan;
}

// Each row: what was known, the scan, and what must come out.
struct EvaluateCase {
    const char* name;
    // Functions, so that each row builds its scan and known keys when its test runs.
    std::function<WatchScan()> scan;
    std::function<QHash<QString, QString>()> known;
    bool seeded;
    ScanScope scope;
    // How many findings are to be announced. It can be 0 while anyNew is true, as with a finding
    // that is merely suspicious.
    int dangerous;
    bool anyNew;
    // Further checks on the result; left empty when the two values above say enough.
    std::function<void(const NewFindings&)> more;
};

// Without this GoogleTest would print a failing row as raw bytes.
void PrintTo(const EvaluateCase& row, std::ostream* out)
{
    *out << row.name;
}

class EvaluateTest : public ::testing::TestWithParam<EvaluateCase> {};

TEST_P(EvaluateTest, DecidesWhatIsNew)
{
    const EvaluateCase& row = GetParam();
    const NewFindings result = KnownFindingsStore::evaluate(row.scan(), row.known(), row.seeded, row.scope);
    EXPECT_EQ(result.dangerous.size(), row.dangerous);
    EXPECT_EQ(result.anyNew, row.anyNew);
    if (row.more)
        row.more(result);
}

// At namespace scope, so the rows' lambdas can use it without a capture.
const ProtectionFinding agent = launchItem(QStringLiteral("/Library/LaunchDaemons/x.plist"), QStringLiteral("c1"),
                                           ProtectionRule::d4);
// The same plist with another content hash, which gives it a different key.
const ProtectionFinding agentChanged = launchItem(QStringLiteral("/Library/LaunchDaemons/x.plist"),
                                                  QStringLiteral("c2"), ProtectionRule::d4);

// Gets the known keys from an unseeded evaluation, which records everything and announces nothing,
// so the rows need not spell out how keys are built. If that first recording broke, the rows that
// start from it would fail too.
QHash<QString, QString> knownOf(const QList<ProtectionFinding>& findings)
{
    return KnownFindingsStore::evaluate(scanOf(findings), {}, false, ScanScope::full).known;
}

// A full scan drops the keys it no longer finds, with two exceptions shown here: items in a folder
// that could not be read, and file keys. In the row with a gone finding the launch item disappears
// and "f:aa" stays. The last row has two paths with the hash "bb", thus one key and one
// announcement.
INSTANTIATE_TEST_SUITE_P(
    Table, EvaluateTest,
    ::testing::Values(
        EvaluateCase{"UnseededRecordsOnly", [] { return scanOf({agent}); }, [] { return QHash<QString, QString>{}; },
                     false, ScanScope::full, 0, false,
                     [](const NewFindings& r) { EXPECT_EQ(r.known.size(), 1); }},
        EvaluateCase{"KnownIsNotNew", [] { return scanOf({agent}); }, [] { return knownOf({agent}); }, true,
                     ScanScope::full, 0, false, {}},
        EvaluateCase{"ChangedContentIsNew", [] { return scanOf({agentChanged}); }, [] { return knownOf({agent}); },
                     true, ScanScope::full, 1, true,
                     [](const NewFindings& r) { EXPECT_FALSE(r.known.contains(KnownFindingsStore::key(agent))); }},
        EvaluateCase{"SuspiciousCountsAsNewButIsNotAnnounced",
                     [] { return scanOf({launchItem("/L/y.plist", "c", ProtectionRule::s2)}); },
                     [] { return QHash<QString, QString>{}; }, true, ScanScope::full, 0, true, {}},
        EvaluateCase{"TrustedIsRememberedNotAnnounced", [] { return scanOf({agent}, {true}); },
                     [] { return QHash<QString, QString>{}; }, true, ScanScope::full, 0, false,
                     [](const NewFindings& r) { EXPECT_TRUE(r.known.contains(KnownFindingsStore::key(agent))); }},
        EvaluateCase{"HistoryOnlyKeepsOtherSources", [] { return scanOf({}); },
                     [] { return knownOf({agent, history("curl x | sh")}); }, true, ScanScope::historyOnly, 0, false,
                     [](const NewFindings& r) {
                         // A scan of the history alone says nothing about launch items, so their
                         // keys must survive it. Otherwise the next full scan would announce them
                         // again.
                         EXPECT_TRUE(r.known.contains(KnownFindingsStore::key(agent)));
                         // History was within the scope and the command was not found, so its key
                         // goes.
                         EXPECT_FALSE(r.known.contains(KnownFindingsStore::key(history("curl x | sh"))));
                     }},
        EvaluateCase{"UnreadableFolderKeepsItsItems",
                     [] {
                         WatchScan scan = scanOf({});
                         // The folder that holds the agent's plist. The agent is missing from the
                         // scan because nobody could look, which must not count as its removal.
                         scan.unreadable.insert(QStringLiteral("/Library/LaunchDaemons"));
                         return scan;
                     },
                     [] { return knownOf({agent}); }, true, ScanScope::full, 0, false,
                     [](const NewFindings& r) { EXPECT_EQ(r.known.size(), 1); }},
        EvaluateCase{"GoneFindingIsDroppedButFileKeysStay", [] { return scanOf({}); },
                     [] { return knownOf({agent, file("/d/x", "aa")}); }, true, ScanScope::full, 0, false,
                     [](const NewFindings& r) { EXPECT_EQ(r.known.keys(), QStringList{"f:aa"}); }},
        EvaluateCase{"TwoFindingsWithOneKeyAreAnnouncedOnce",
                     [] { return scanOf({file("/d/x", "bb"), file("/d/y", "bb")}); },
                     [] { return QHash<QString, QString>{}; }, true, ScanScope::full, 1, true, {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(KnownFindingsStoreTest, RemembersForgetsAndSavesOnlyOnChange)
{
    QTemporaryDir dir;
    // The support folder does not exist yet, so saving has to create it.
    const QString path = dir.filePath(QStringLiteral("support/protection-known.json"));
    {
        KnownFindingsStore store(path);
        // Nothing to add means nothing to save, so no file may appear.
        store.remember({});
        EXPECT_FALSE(QFileInfo::exists(path));
        // The same key twice is kept once.
        store.remember({QStringLiteral("f:aa"), QStringLiteral("f:aa")});
        ASSERT_TRUE(store.known());
        EXPECT_EQ(store.known()->keys.size(), 1);
        // The keys stay the same and the seeded flag alone changes, which must still be saved.
        store.update(store.known()->keys, true);
    }
    // The first store is gone by now, so what this one knows comes from the file.
    KnownFindingsStore reloaded(path);
    ASSERT_TRUE(reloaded.known());
    EXPECT_TRUE(reloaded.known()->seeded);
    EXPECT_TRUE(reloaded.known()->keys.contains(QStringLiteral("f:aa")));
    reloaded.forget(file("/d/x", "aa"));
    // Read by a third store while the second is still alive, so forgetting must have been written
    // at once and not when the store is destroyed.
    EXPECT_TRUE(KnownFindingsStore(path).known().value().keys.isEmpty());
}

TEST(KnownFindingsStoreTest, AFileWithoutSeededIsMovedAside)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("protection-known.json"));
    // Valid JSON, but without the seeded flag, so it is treated like a file that cannot be read.
    FixtureFiles::write(path, R"({"known":{}})");
    KnownFindingsStore store(path);
    // The store starts over from the default state, and the old file is kept under a new name
    // instead of being overwritten.
    EXPECT_EQ(store.known(), KnownFindingsStore::Known{});
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("protection-known.json.unreadable"))));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(KnownFindingsStoreTest, NotificationBodies)
{
    const QString home = QStringLiteral("/Users/me");
    // More than one finding gives just the count. The list is taken as it is, so the same finding
    // three times counts as 3.
    EXPECT_EQ(KnownFindingsStore::notificationBody({agent, agent, agent}, home),
              QStringLiteral("Brimvel found 3 new dangerous items"));
    // A single finding is worded by its source; a shell line names its file but not its line
    // number.
    const ProtectionFinding line(ProtectionSource::ShellLine{QStringLiteral("/Users/me/.zshrc"), 3, QStringLiteral("x")},
                                 {ProtectionRule::d2}, QStringLiteral("c"));
    EXPECT_EQ(KnownFindingsStore::notificationBody({line}, home),
              QStringLiteral("A dangerous line was added to ~/.zshrc"));
    EXPECT_EQ(KnownFindingsStore::notificationBody({file("/Users/me/Downloads/evil", "aa")}, home),
              QStringLiteral("Known malware found: evil in ~/Downloads"));
    // The folder comes from the path and not from the origin, which is what differs from the
    // Downloads case above.
    EXPECT_EQ(KnownFindingsStore::notificationBody({file("/Users/me/bin/evil", "aa", FileOrigin::program())}, home),
              QStringLiteral("Known malware found: evil in ~/bin"));
    EXPECT_EQ(KnownFindingsStore::displayPath(home, home), QStringLiteral("~"));
    // Begins with the same letters as the home folder but lies outside it, so it is not shortened.
    EXPECT_EQ(KnownFindingsStore::displayPath(QStringLiteral("/Users/meme/x"), home), QStringLiteral("/Users/meme/x"));
}

} // namespace
