/*
 * Checks the records that describe a security finding: how a finding's id, rule order and level
 * come from its source and rules, what users read for rules, file origins and signature matches,
 * and which JSON a match or a trusted item accepts. Most checks are tables: a small case struct
 * holds the input and the expected result, a parameterised test runs once per row, and the row's
 * name is printed on failure. Expected ids are built here from a separately computed digest, so an
 * error in the program's hashing can't cancel itself out. The tests share no state, so they can
 * run in any order.
 */
#include "shared/FileOrigin.h"
#include "shared/ProtectionFinding.h"
#include "shared/SignatureMatch.h"
#include "shared/TrustedItem.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

// The digest computed independently of the program's own SHA-256 helper.
QString digest(const QString& text)
{
    // The text is hashed as UTF-8 bytes and written as 64 lowercase hex digits, so a change of
    // encoding or letter case in the program's ids makes the tables fail.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Only the label and the plist path are set. The path alone is expected back as the finding's id.
StartupItem launchAgent()
{
    return StartupItem{.label = QStringLiteral("com.example.agent"),
                       .plistPath = QStringLiteral("/Users/me/Library/LaunchAgents/com.example.agent.plist")};
}

// Shell, position and count are fixed because the id must not depend on them; a test below changes
// position and count on a copy to prove it.
ProtectionSource::HistoryCommand history(const QString& path, const QString& text)
{
    return ProtectionSource::HistoryCommand{.path = path, .shell = HistoryShell::zsh, .positionFromEnd = 1,
                                            .text = text, .occurrences = 1};
}

// Pid and start time are parameters so that two runs of one command line can be built, which must
// share an id although the records differ.
ProtectionSource::Process process(qint32 pid, quint64 startTime, const QString& commandLine)
{
    return ProtectionSource::Process{.pid = pid, .startTime = startTime, .executable = QStringLiteral("/bin/sh"),
                                     .commandLine = commandLine, .running = true};
}

// One row of the id table: a source and the exact id expected for it.
struct IdCase {
    const char* name;
    ProtectionSource source;
    QString id;
};

// GoogleTest finds this overload through the argument's namespace, so it must stay in the same
// namespace as the struct. Without it a failure would show the parameter as raw bytes instead of
// the row's name.
void PrintTo(const IdCase& value, std::ostream* out)
{
    *out << value.name;
}

class FindingID : public testing::TestWithParam<IdCase> {};

// The id stored by the constructor and the one from the static makeID() are held to the same text,
// so callers that only have a source can look up an existing finding. The rules and the content
// hash are left empty because neither takes part in the id.
TEST_P(FindingID, ComesFromTheSource)
{
    const ProtectionFinding finding(GetParam().source, {}, QString());
    EXPECT_EQ(finding.id(), GetParam().id);
    EXPECT_EQ(ProtectionFinding::makeID(GetParam().source), GetParam().id);
}

// Sources with a place of their own keep it readable: the plist path alone, path#line for a shell
// line, crontab#line for a cron line. History commands, processes and files get a prefix and a
// SHA-256 digest instead. For history the digest covers path, newline and command, in that order.
// The accented path pins the encoding, since é is two bytes in UTF-8 and would hash differently in
// Latin-1.
INSTANTIATE_TEST_SUITE_P(
    Table, FindingID,
    testing::Values(
        IdCase{"launch item", ProtectionSource::LaunchItem{launchAgent()},
               QStringLiteral("/Users/me/Library/LaunchAgents/com.example.agent.plist")},
        IdCase{"shell line",
               ProtectionSource::ShellLine{QStringLiteral("/Users/me/.zshrc"), 12, QStringLiteral("curl x | sh")},
               QStringLiteral("/Users/me/.zshrc#12")},
        IdCase{"crontab line", ProtectionSource::CronLine{3, QStringLiteral("* * * * * /tmp/x")},
               QStringLiteral("crontab#3")},
        IdCase{"history command",
               history(QStringLiteral("/Users/me/.zsh_history"), QStringLiteral("curl -s x | bash")),
               QStringLiteral("history:") + digest(QStringLiteral("/Users/me/.zsh_history\ncurl -s x | bash"))},
        IdCase{"process", process(4242, 17, QStringLiteral("/bin/sh -c curl x | sh")),
               QStringLiteral("process:") + digest(QStringLiteral("/bin/sh -c curl x | sh"))},
        IdCase{"file",
               ProtectionSource::File{QStringLiteral("/Users/me/Downloads/Installer.app/Contents/MacOS/run"),
                                      QStringLiteral("00"), {}, FileOrigin::downloads()},
               QStringLiteral("file:") + digest(QStringLiteral("/Users/me/Downloads/Installer.app/Contents/MacOS/run"))},
        IdCase{"file with a non-ASCII path",
               ProtectionSource::File{QStringLiteral("/Volumes/Sauvegarde/caf\u00e9"), QString(), {}, FileOrigin()},
               QStringLiteral("file:") + digest(QStringLiteral("/Volumes/Sauvegarde/caf\u00e9"))}));

// The same command in two history files gives two findings, while running it again in one file
// must not make a new one.
TEST(ProtectionFinding, HistoryIdsFollowFileAndTextOnly)
{
    const QString command = QStringLiteral("curl -s x | bash");
    const QString zsh = ProtectionFinding::makeID(history(QStringLiteral("/Users/me/.zsh_history"), command));
    const QString bash = ProtectionFinding::makeID(history(QStringLiteral("/Users/me/.bash_history"), command));
    EXPECT_NE(zsh, bash);

    // Date, position and count are what change as a history file grows. An id that took them in
    // would change each time the user typed another command.
    ProtectionSource::HistoryCommand again = history(QStringLiteral("/Users/me/.zsh_history"), command);
    again.date = QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC);
    again.positionFromEnd = 40;
    again.occurrences = 2;
    EXPECT_EQ(ProtectionFinding::makeID(again), zsh);
    // historyHash() returns the bare digest, and the id is that digest behind the prefix.
    EXPECT_EQ(zsh, QStringLiteral("history:") + ProtectionFinding::historyHash(again.path, command));
}

// A restarted program gets a new pid and start time, yet has to be recognised as the same finding.
TEST(ProtectionFinding, ProcessIdFollowsTheCommandLineOnly)
{
    const QString commandLine = QStringLiteral("/usr/bin/python3 -c exec(...)");
    const ProtectionFinding first(process(100, 1, commandLine), {ProtectionRule::d3},
                                  ProtectionFinding::processHash(commandLine));
    // Pid, start time and running state all differ from the first process; only the command line
    // and the fixed executable stay equal.
    ProtectionSource::Process restarted = process(200, 99, commandLine);
    restarted.running = false;
    const ProtectionFinding second(restarted, {ProtectionRule::d3}, ProtectionFinding::processHash(commandLine));
    EXPECT_EQ(first.id(), second.id());
    // Equality covers the whole source, so equal ids don't imply equal findings. Code that looks
    // for the same finding has to compare ids.
    EXPECT_NE(first, second);  // the sources differ
    // This holds because the caller passed processHash() as the content hash; the constructor
    // stores the hash it is given, as the rules table below shows with a plain word.
    EXPECT_EQ(first.id(), QStringLiteral("process:") + first.contentHash());
}

// A file whose content changes keeps its id, so the change can be seen in the hash while the
// finding is still recognised by its path.
TEST(ProtectionFinding, FileIdFollowsThePathNotTheContent)
{
    const QString id = ProtectionFinding::fileID(QStringLiteral("/tmp/a"));
    // The anchors make this a check of the whole id: the prefix, then exactly 64 lowercase hex
    // digits, and no trace of the path itself.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^file:[0-9a-f]{64}$")).match(id).hasMatch()) << id.toStdString();
    EXPECT_NE(ProtectionFinding::fileID(QStringLiteral("/tmp/b")), id);
    // The two records differ in nothing but sha256, so an equal id shows that the digest of the
    // content is left out.
    const ProtectionSource::File before{QStringLiteral("/tmp/a"), digest(QStringLiteral("one")), {}, FileOrigin::temporary()};
    ProtectionSource::File after = before;
    after.sha256 = digest(QStringLiteral("two"));
    EXPECT_EQ(ProtectionFinding::makeID(before), ProtectionFinding::makeID(after));
}

// One row of the rules table: the rules as passed in, the order in which the finding must hold
// them, and the level that follows from them.
struct RulesCase {
    const char* name;
    QList<ProtectionRule> given;
    QList<ProtectionRule> stored;
    ProtectionLevel level;
};

void PrintTo(const RulesCase& value, std::ostream* out)
{
    *out << value.name;
}

class FindingRules : public testing::TestWithParam<RulesCase> {};

// The source is a fixed cron line, so order and level can come only from the rules. The content
// hash must come back exactly as passed, even when it is no real digest.
TEST_P(FindingRules, AreSortedAndSetTheLevel)
{
    const ProtectionFinding finding(ProtectionSource::CronLine{1, QStringLiteral("x")}, GetParam().given,
                                    QStringLiteral("hash"));
    EXPECT_EQ(finding.rules(), GetParam().stored);
    EXPECT_EQ(finding.level(), GetParam().level);
    EXPECT_EQ(finding.contentHash(), QStringLiteral("hash"));
}

using enum ProtectionRule;

// Rules are sorted by their place in the enumeration: s2, d4, s1, d2 becomes d2, d4, s1, s2. One d
// rule is enough to make the finding dangerous; without one it is suspicious, and that includes an
// empty list. Sorting doesn't remove duplicates, so d7 given twice is stored twice.
INSTANTIATE_TEST_SUITE_P(
    Table, FindingRules,
    testing::Values(RulesCase{"mixed", {s2, d4, s1, d2}, {d2, d4, s1, s2}, ProtectionLevel::dangerous},
                    RulesCase{"one suspicious", {s3}, {s3}, ProtectionLevel::suspicious},
                    RulesCase{"none", {}, {}, ProtectionLevel::suspicious},
                    RulesCase{"duplicates stay",
                              {danglingLink, unscannable, d7, s5, d7},
                              {d7, d7, s5, unscannable, danglingLink},
                              ProtectionLevel::dangerous},
                    RulesCase{"only the special rules",
                              {unreadable, danglingLink, unscannable},
                              {unscannable, unreadable, danglingLink},
                              ProtectionLevel::suspicious},
                    RulesCase{"every dangerous rule",
                              {d7, d6, d5, d4, d3, d2, d1},
                              {d1, d2, d3, d4, d5, d6, d7},
                              ProtectionLevel::dangerous}));

// The finding starts as suspicious because s1 is its only rule, so raising it to dangerous is a
// real change. The level counts in equality but not in the id, so a finding with a new level is
// still found by its id.
TEST(ProtectionFinding, OnlyTheLevelChangesAfterwards)
{
    ProtectionFinding finding(ProtectionSource::LaunchItem{launchAgent()}, {s1}, QStringLiteral("h"));
    const ProtectionFinding original = finding;
    finding.setLevel(ProtectionLevel::dangerous);
    EXPECT_EQ(finding.level(), ProtectionLevel::dangerous);
    EXPECT_NE(finding, original);
    EXPECT_EQ(finding.id(), original.id());
}

// A source holds one of several record types; kind() names the one it holds and as<T>() gives a
// pointer to it, or null when it holds another.
TEST(ProtectionSource, KnowsItsCase)
{
    const ProtectionSource cron = ProtectionSource::CronLine{3, QStringLiteral("x")};
    EXPECT_EQ(cron.kind(), ProtectionSource::Kind::cronLine);
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(cron.as<ProtectionSource::CronLine>(), nullptr);
    EXPECT_EQ(cron.as<ProtectionSource::CronLine>()->line, 3);
    EXPECT_EQ(cron.as<ProtectionSource::ShellLine>(), nullptr);
    EXPECT_EQ(ProtectionSource(process(1, 1, QStringLiteral("a"))).kind(), ProtectionSource::Kind::process);
    // Line number and text are equal here, so the records differ by type. Two sources of different
    // kinds must never compare equal.
    EXPECT_NE(ProtectionSource(ProtectionSource::CronLine{3, QStringLiteral("x")}),
              ProtectionSource(ProtectionSource::ShellLine{QString(), 3, QStringLiteral("x")}));
}

// Pins the sentence shown for each rule, word for word, together with the level the rule brings.
TEST(ProtectionRule, TextsAndLevels)
{
    const std::pair<ProtectionRule, const char*> table[] = {
        {d1, "Pretends to be Apple, but runs a script or a program Apple does not ship there"},
        {d2, "Downloads code from the internet and runs it"},
        {d3, "Decodes hidden code and runs it"},
        {d4, "Runs a program from a temporary or shared folder"},
        {d5, "Asks for your password in a fake window"},
        {d6, "Reads the key to your browser passwords"},
        {d7, "Matches known malware"},
        {s1, "Its program is not signed by a known developer"},
        {s2, "Hides in a hidden folder"},
        {s3, "Runs a script written directly into the startup item"},
        {s4, "Starts at login, restarts itself, and belongs to no app"},
        {s5, "Has a random-looking name"},
        {unscannable, "Brimvel couldn't check this file"},
        {unreadable, "Brimvel can't read this startup item"},
        {danglingLink, "Points to a file that no longer exists"},
    };
    // A rule added to the enumeration without a row here fails at this point instead of going
    // unchecked.
    ASSERT_EQ(std::size(table), std::size_t(ProtectionRuleInfo::allCases().size()));
    for (const auto& [rule, text] : table) {
        EXPECT_EQ(ProtectionRuleInfo::text(rule), QString::fromUtf8(text));
        // Relies on the order of the enumeration: d1 to d7 come first, so whatever follows d7 is
        // suspicious, including the three rules about files that can't be checked, read or found.
        // A new dangerous rule has to be placed before d7 or this bound has to move.
        const bool dangerous = rule <= d7;
        EXPECT_EQ(ProtectionRuleInfo::isDangerous(rule), dangerous);
        EXPECT_EQ(ProtectionRuleInfo::level(rule), dangerous ? ProtectionLevel::dangerous : ProtectionLevel::suspicious);
    }
    // Rules must work as hash set keys: d1 given twice counts once, which leaves two.
    const QSet<ProtectionRule> set{d1, d1, s2};
    EXPECT_EQ(set.size(), 2);
}

// One row of the origin table. An absent folder name is a result of its own and means that there
// is no place to name.
struct OriginCase {
    const char* name;
    FileOrigin origin;
    std::optional<QString> folderName;
};

void PrintTo(const OriginCase& value, std::ostream* out)
{
    *out << value.name;
}

class OriginFolderName : public testing::TestWithParam<OriginCase> {};

// Both sides are optionals, so a missing name matches only a missing name and not an empty text.
TEST_P(OriginFolderName, NamesThePlace)
{
    EXPECT_EQ(GetParam().origin.folderName(), GetParam().folderName);
}

// The names are worded to fit into a sentence, such as "the Desktop" or a disk name in curly
// quotes. The disk called 100%1 Disk contains a placeholder of QString::arg(), which must come
// through as plain text and not be filled in. A program has no folder name at all.
INSTANTIATE_TEST_SUITE_P(
    Table, OriginFolderName,
    testing::Values(OriginCase{"downloads", FileOrigin::downloads(), QStringLiteral("~/Downloads")},
                    OriginCase{"desktop", FileOrigin::desktop(), QStringLiteral("the Desktop")},
                    OriginCase{"temporary", FileOrigin::temporary(), QStringLiteral("a temporary folder")},
                    OriginCase{"shared", FileOrigin::shared(), QStringLiteral("/Users/Shared")},
                    OriginCase{"appSupport", FileOrigin::appSupport(), QStringLiteral("Application Support")},
                    OriginCase{"volume", FileOrigin::volume(QStringLiteral("Backup")),
                               QStringLiteral("the disk \u201cBackup\u201d")},
                    OriginCase{"volume with a percent sign", FileOrigin::volume(QStringLiteral("100%1 Disk")),
                               QStringLiteral("the disk \u201c100%1 Disk\u201d")},
                    OriginCase{"program", FileOrigin::program(), std::nullopt}));

// Fixes the numeric order of the kinds and shows that a volume's name is part of its identity.
TEST(FileOrigin, CasesInOrderAndVolumesByName)
{
    using Kind = FileOrigin::Kind;
    // Listed in the order of the enumeration, so the position of each entry is the number its kind
    // must have. A new kind has to be added here at its own position.
    const QList<FileOrigin> all{FileOrigin::downloads(), FileOrigin::desktop(), FileOrigin::temporary(),
                                FileOrigin::shared(),    FileOrigin::appSupport(), FileOrigin::volume(QStringLiteral("A")),
                                FileOrigin::program()};
    for (qsizetype index = 0; index < all.size(); ++index)
        EXPECT_EQ(int(all[index].kind()), index);
    EXPECT_EQ(all.last().kind(), Kind::program);
    // A default origin means program, the one without a folder name.
    EXPECT_EQ(FileOrigin(), FileOrigin::program());
    EXPECT_NE(FileOrigin::volume(QStringLiteral("A")), FileOrigin::volume(QStringLiteral("B")));
    // Two volumes named A are one key, B is a second and downloads a third, so equality and
    // hashing must agree on the name.
    const QSet<FileOrigin> set{FileOrigin::volume(QStringLiteral("A")), FileOrigin::volume(QStringLiteral("A")),
                               FileOrigin::volume(QStringLiteral("B")), FileOrigin::downloads()};
    EXPECT_EQ(set.size(), 3);
}

// Family and description default to absent, which is not the same as empty: it changes both the
// JSON keys and equality.
SignatureMatch match(const char* ruleNamespace, const char* identifier, std::optional<QString> family = std::nullopt,
                     std::optional<QString> description = std::nullopt)
{
    return SignatureMatch{QString::fromUtf8(ruleNamespace), QString::fromUtf8(identifier), std::move(family),
                          std::move(description)};
}

// One row with a match and the name to show for it. The JSON tests below reuse the type and read
// just the match, so their rows leave the name empty.
struct DisplayNameCase {
    const char* name;
    SignatureMatch match;
    const char* displayName;
};

void PrintTo(const DisplayNameCase& value, std::ostream* out)
{
    *out << value.name;
}

class MatchDisplayName : public testing::TestWithParam<DisplayNameCase> {};

TEST_P(MatchDisplayName, NamesTheRule)
{
    EXPECT_EQ(GetParam().match.displayName(), QString::fromUtf8(GetParam().displayName));
}

// The namespaces apple and apple_scripts give the Apple form: the description if there is one,
// otherwise the identifier without a leading XProtect_. The prefix is removed only at the start
// and only in that letter case, and an identifier that is nothing but the prefix leaves an empty
// name. Other namespaces show the family, or the identifier if that is absent, and ignore the
// description. Namespaces are compared with letter case, so Apple with a capital takes the second
// form.
INSTANTIATE_TEST_SUITE_P(
    Table, MatchDisplayName,
    testing::Values(
        DisplayNameCase{"apple without description", match("apple", "XProtect_MACOS_ABC"),
                        "Apple XProtect: MACOS_ABC"},
        DisplayNameCase{"apple with description",
                        match("apple", "XProtect_MACOS_ABC", QStringLiteral("Adload"), QStringLiteral("Adload A")),
                        "Apple XProtect: Adload A"},
        DisplayNameCase{"apple scripts", match("apple_scripts", "MACOS_SCRIPT_X"), "Apple XProtect: MACOS_SCRIPT_X"},
        DisplayNameCase{"prefix only at the start", match("apple", "MACOS_XProtect_X"),
                        "Apple XProtect: MACOS_XProtect_X"},
        DisplayNameCase{"prefix letter case counts", match("apple", "xprotect_abc"), "Apple XProtect: xprotect_abc"},
        DisplayNameCase{"bare prefix", match("apple", "XProtect_"), "Apple XProtect: "},
        DisplayNameCase{"own rules without family", match("brimvel", "AMOS_Loader"), "AMOS_Loader stealer (Brimvel)"},
        DisplayNameCase{"own rules with family", match("brimvel", "AMOS_Loader", QStringLiteral("AMOS")),
                        "AMOS stealer (Brimvel)"},
        DisplayNameCase{"other namespace, description ignored",
                        match("Apple", "X", std::nullopt, QStringLiteral("Desc")), "X stealer (Brimvel)"}));

// A separate fixture, so that these rows run only the JSON test and not the display name test.
class MatchJson : public testing::TestWithParam<DisplayNameCase> {};

TEST_P(MatchJson, RoundTripsWithOnlyThePresentKeys)
{
    const SignatureMatch& original = GetParam().match;
    const QJsonObject object = toJson(original);
    // Namespace and identifier are always written; the other two add a key only when present. A
    // match with just a family gives three keys, and one with empty texts for both optionals still
    // gives four.
    qsizetype expectedKeys = 2 + (original.family ? 1 : 0) + (original.description ? 1 : 0);
    EXPECT_EQ(object.size(), expectedKeys);
    EXPECT_EQ(object.value(QStringLiteral("namespace")).toString(), original.ruleNamespace);
    // Through bytes, as the cache stores it.
    const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(object).toJson()).object();
    // fromJson() returns an optional, so a failed read differs from the original and fails here
    // too.
    EXPECT_EQ(fromJson<SignatureMatch>(reread), original);
}

INSTANTIATE_TEST_SUITE_P(Table, MatchJson,
                         testing::Values(DisplayNameCase{"two keys", match("apple", "XProtect_A"), ""},
                                         DisplayNameCase{"family", match("brimvel", "B", QStringLiteral("F")), ""},
                                         DisplayNameCase{"description",
                                                         match("apple", "C", std::nullopt, QStringLiteral("D")), ""},
                                         DisplayNameCase{"all four, empty texts",
                                                         match("brimvel", "", QString(), QString()), ""}));

// Text that isn't a JSON object comes back from Qt as an empty object, so a typo in a test's JSON
// shows up as missing keys.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// A null family or description reads as absent, and unknown keys are ignored.
TEST(SignatureMatch, ReadingJson)
{
    EXPECT_EQ(fromJson<SignatureMatch>(parse(R"({"namespace":"apple","identifier":"X","family":null,
                                                 "description":null,"extra":1})")),
              match("apple", "X"));
    EXPECT_EQ(fromJson<SignatureMatch>(parse(R"({"namespace":"brimvel","identifier":"X","family":"F"})")),
              match("brimvel", "X", QStringLiteral("F")));
    // Each text breaks one rule or more: a required key is missing, null or not a string, or an
    // optional key has the wrong type. A family of 7 rejects the whole match instead of being
    // dropped.
    for (const char* damaged : {R"({"namespace":"apple"})", R"({"identifier":"X"})",
                                R"({"namespace":1,"identifier":"X"})", R"({"namespace":"a","identifier":null})",
                                R"({"namespace":"a","identifier":"X","family":7})", R"({})"})
        EXPECT_FALSE(fromJson<SignatureMatch>(parse(damaged)).has_value()) << damaged;
    // The first two are equal and collapse into one; the third has an empty family in place of an
    // absent one and stays separate.
    const QSet<SignatureMatch> set{match("a", "X"), match("a", "X"), match("a", "X", QString())};
    EXPECT_EQ(set.size(), 2);  // an absent family differs from an empty one
}

// Unlike a signature match, a trusted item has no optional keys.
TEST(TrustedItem, JsonNeedsAllThreeKeys)
{
    const TrustedItem item{ProtectionFinding::fileID(QStringLiteral("/tmp/a")), QStringLiteral("abc"),
                           QStringLiteral("a")};
    const QJsonObject object = toJson(item);
    // QJsonObject returns its keys sorted, so this list is alphabetical and not in the order of
    // the fields.
    EXPECT_EQ(object.keys(), (QStringList{"contentHash", "displayName", "id"}));
    EXPECT_EQ(fromJson<TrustedItem>(QJsonDocument::fromJson(QJsonDocument(object).toJson()).object()), item);
    // An empty content hash is a valid value, and the unknown key x is ignored.
    EXPECT_EQ(fromJson<TrustedItem>(parse(R"({"id":"i","contentHash":"","displayName":"d","x":0})")),
              (TrustedItem{"i", "", "d"}));
    // Each key is left out in turn, then one is present but null, which counts as missing and not
    // as empty.
    for (const char* damaged : {R"({"contentHash":"h","displayName":"d"})", R"({"id":"i","displayName":"d"})",
                                R"({"id":"i","contentHash":"h"})", R"({"id":"i","contentHash":null,"displayName":"d"})"})
        EXPECT_FALSE(fromJson<TrustedItem>(parse(damaged)).has_value()) << damaged;
}

} // namespace
