/*
 * Checks, mostly through tables of named cases, which paths RunPlaces takes for shell startup
 * files, launch items, launch folders and crontabs, and which command line it finds a launch item
 * to run. That command line comes either from property list text or from edits by PlistBuddy,
 * plutil or defaults, which are applied to a LaunchProgram and read back with run(). A suite is
 * built from a case struct, a PrintTo, an empty fixture class, one TEST_P body and a table whose
 * last argument makes the test's name from the case. Rows are independent of one another, but
 * edits within a row build on the ones before them.
 */
#include "QtPrinters.h"
#include "protection/scan/RunPlaces.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace Qt::StringLiterals;

// The name becomes part of the googletest name, so it has to be unique in its table and made of
// ASCII letters, digits or underscores. The three flags are separate answers: a row states what
// the path is and also what it must not be taken for.
struct PathCase {
    const char* name;
    QString path;
    bool startupFile;
    bool launchItem;
    // Has a default so that rows about files can stop after two flags; rows about the folder
    // itself give it as the third.
    bool launchFolder = false;
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as PathCase. Without it a failure would show the struct's raw bytes instead of the
// path.
void PrintTo(const PathCase& value, std::ostream* out)
{
    *out << value.name << ": " << value.path.toStdString();
}

// Empty on purpose: it gives the suite its name and ties it to PathCase, and there is nothing to
// set up because the functions under test take just the path.
class WrittenPaths : public testing::TestWithParam<PathCase> {};

// Asks the same three questions of each row. EXPECT is used instead of ASSERT, so one wrong answer
// still lets the other two be reported.
TEST_P(WrittenPaths, AreTheStartupFilesAndLaunchItemsTheyName)
{
    EXPECT_EQ(RunPlaces::isShellStartupFile(GetParam().path), GetParam().startupFile);
    EXPECT_EQ(RunPlaces::isLaunchItemFile(GetParam().path), GetParam().launchItem);
    EXPECT_EQ(RunPlaces::isLaunchFolder(GetParam().path), GetParam().launchFolder);
}

// Near misses stand beside the matches. "~/.zshrc.bak" and "~/my.zshrc" contain a startup name but
// are not one, and "/tmp/etc/zshrc" has the right ending under the wrong root.
// "/private/etc/profile" counts because /etc is a link into /private on macOS. A launch item lies
// directly in its folder: "LaunchAgents/old/a.plist" is one level too deep, and
// "LaunchAgents/../a.plist" leaves the folder once ".." is resolved. The folder written with or
// without a final slash is a launch folder and not an item.
INSTANTIATE_TEST_SUITE_P(
    Paths, WrittenPaths,
    testing::Values(PathCase{"tilde", u"~/.zshrc"_s, true, false},
                    PathCase{"homeVariable", u"$HOME/.bash_profile"_s, true, false},
                    PathCase{"bracedOtherFolder", u"${ZDOTDIR:-$HOME}/.zprofile"_s, true, false},
                    PathCase{"relative", u".profile"_s, true, false},
                    PathCase{"otherLetterCase", u"/Users/me/.ZSHRC"_s, true, false},
                    PathCase{"fish", u"~/.config/fish/config.fish"_s, true, false},
                    PathCase{"system", u"/etc/zshrc"_s, true, false},
                    PathCase{"systemUnderPrivate", u"/private/etc/profile"_s, true, false},
                    PathCase{"backup", u"~/.zshrc.bak"_s, false, false},
                    PathCase{"nameInsideAnother", u"~/my.zshrc"_s, false, false},
                    PathCase{"systemNameElsewhere", u"/tmp/etc/zshrc"_s, false, false},
                    PathCase{"fishElsewhere", u"~/config.fish"_s, false, false},
                    PathCase{"agent", u"~/Library/LaunchAgents/com.example.a.plist"_s, false, true},
                    PathCase{"daemon", u"/Library/LaunchDaemons/com.example.d.plist"_s, false, true},
                    PathCase{"theFolderItself", u"~/Library/LaunchAgents/"_s, false, false, true},
                    PathCase{"theDaemonsFolder", u"/Library/LaunchDaemons"_s, false, false, true},
                    PathCase{"folderNameInsideAnother", u"~/OldLaunchAgents/a.plist"_s, false, false},
                    // Only the launch folders launchd reads: the home's and the computer's.
                    PathCase{"agentUnderTheHomeVariable", u"$HOME/Library/LaunchAgents/a.plist"_s, false, true},
                    PathCase{"bracedHomeVariable", u"${HOME}/Library/LaunchAgents"_s, false, false, true},
                    PathCase{"homeByItsPath", u"/Users/me/Library/LaunchAgents/a.plist"_s, false, true},
                    PathCase{"anotherUsersHome", u"~me/Library/LaunchAgents/a.plist"_s, false, true},
                    PathCase{"rootsHome", u"/private/var/root/Library/LaunchAgents/a.plist"_s, false, true},
                    PathCase{"otherLetterCaseFolder", u"~/library/launchagents/a.plist"_s, false, true},
                    PathCase{"doubledSlash", u"/Library//LaunchDaemons/a.plist"_s, false, true},
                    PathCase{"throughADotFolder", u"~/Library/./LaunchAgents/"_s, false, false, true},
                    PathCase{"systemsOwn", u"/System/Library/LaunchDaemons/a.plist"_s, false, true},
                    PathCase{"agentsFolderRelative", u"LaunchAgents/a.plist"_s, false, false},
                    PathCase{"theFolderAlone", u"launchagents"_s, false, false, false},
                    PathCase{"relativeLibrary", u"Library/LaunchAgents/a.plist"_s, false, false},
                    PathCase{"fixtureFolder", u"tests/fixtures/launchagents/evil.plist"_s, false, false},
                    PathCase{"folderOfAProject", u"~/src/app/LaunchAgents/a.plist"_s, false, false},
                    PathCase{"temporaryLibrary", u"/tmp/Library/LaunchAgents/a.plist"_s, false, false},
                    PathCase{"sharedFolderIsNoHome", u"/Users/Shared/Library/LaunchAgents/a.plist"_s, false, false},
                    PathCase{"daemonsInTheHome", u"~/Library/LaunchDaemons/a.plist"_s, false, false},
                    PathCase{"itemInAFolderBelow", u"~/Library/LaunchAgents/old/a.plist"_s, false, false},
                    PathCase{"leavingTheFolder", u"~/Library/LaunchAgents/../a.plist"_s, false, false}),
    [](const testing::TestParamInfo<PathCase>& param) { return std::string(param.param.name); });

// A path has a single answer here, so one flag is enough; the name follows the same rules as in
// PathCase.
struct CrontabPathCase {
    const char* name;
    QString path;
    bool crontab;
};

void PrintTo(const CrontabPathCase& value, std::ostream* out)
{
    *out << value.name << ": " << value.path.toStdString();
}

class CrontabPaths : public testing::TestWithParam<CrontabPathCase> {};

// The file's own name plays no part in a match, since it is a user's name and may even be an
// unexpanded "$USER"; what decides is the folder. That folder appears in the table under two
// spellings, /usr/lib/cron/tabs and /var/at/tabs, because macOS links the first location to the
// second.
TEST_P(CrontabPaths, AreTheFilesCronKeepsEachUsersTableIn)
{
    EXPECT_EQ(RunPlaces::isCrontabFile(GetParam().path), GetParam().crontab);
}

// A file directly in cron's own folder is a user's crontab, however the path reaches it; the
// folder itself, a file below it, and another folder of that name are not.
INSTANTIATE_TEST_SUITE_P(
    Paths, CrontabPaths,
    testing::Values(CrontabPathCase{"rootsUnderUsrLib", u"/usr/lib/cron/tabs/root"_s, true},
                    CrontabPathCase{"aUsersUnderVarAt", u"/var/at/tabs/me"_s, true},
                    CrontabPathCase{"underPrivate", u"/private/var/at/tabs/me"_s, true},
                    CrontabPathCase{"namedByAVariable", u"/var/at/tabs/$USER"_s, true},
                    CrontabPathCase{"otherLetterCase", u"/VAR/AT/TABS/me"_s, true},
                    CrontabPathCase{"throughADotFolder", u"/usr/lib/cron/./tabs/root"_s, true},
                    CrontabPathCase{"theFolderItself", u"/var/at/tabs/"_s, false},
                    CrontabPathCase{"aFileBelow", u"/var/at/tabs/old/me"_s, false},
                    CrontabPathCase{"leavingTheFolder", u"/var/at/tabs/../jobs/me"_s, false},
                    CrontabPathCase{"aFolderOfThatNameElsewhere", u"/tmp/var/at/tabs/me"_s, false},
                    CrontabPathCase{"relative", u"tabs/root"_s, false},
                    CrontabPathCase{"systemCrontabIsAnotherFormat", u"/etc/crontab"_s, false}),
    [](const testing::TestParamInfo<CrontabPathCase>& param) { return std::string(param.param.name); });

// The text is what the property list file would contain, and run is the expected argument vector
// with the program in first place. An empty run means that no command could be read from the text.
struct PlistCase {
    const char* name;
    QString text;
    QStringList run;
};

// Leaves the text out, as a whole XML document would bury the one thing needed to find the row.
void PrintTo(const PlistCase& value, std::ostream* out)
{
    *out << value.name;
}

class LaunchItemText : public testing::TestWithParam<PlistCase> {};

// Compares complete lists, so a lost argument, a changed order or an undecoded entity each fails
// the row.
TEST_P(LaunchItemText, RunsItsProgramWithItsArguments)
{
    EXPECT_EQ(RunPlaces::launchItemRun(GetParam().text), GetParam().run);
}

// Stops inside the open top-level dict. A row appends its keys and then closes the dict and the
// plist itself, which is what lets "cutShort" leave the closing tags out.
const QString head = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                     u"\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\"><dict>"_s;

// In "arguments" the entities come back decoded, so "a &amp;&amp; b" is run as "a && b". In
// "programFirst" Program takes the place of the first argument: "ignored -c x" becomes "/bin/zsh
// -c x". A list that breaks off still gives the arguments read so far. A Program key inside
// KeepAlive's dict belongs to that dict and yields nothing, and a Program whose value is <true/>
// must not borrow the string that follows the next key. Text that is no property list gives an
// empty result.
INSTANTIATE_TEST_SUITE_P(
    Lists, LaunchItemText,
    testing::Values(
        PlistCase{"arguments",
                  head + u"<key>Label</key><string>x</string><key>ProgramArguments</key><array><string>sh</string>"
                         u"<string>-c</string><string>a &amp;&amp; b</string></array></dict></plist>"_s,
                  {u"sh"_s, u"-c"_s, u"a && b"_s}},
        PlistCase{"programFirst",
                  head + u"<key>Program</key><string>/bin/zsh</string><key>ProgramArguments</key><array>"
                         u"<string>ignored</string><string>-c</string><string>x</string></array></dict></plist>"_s,
                  {u"/bin/zsh"_s, u"-c"_s, u"x"_s}},
        PlistCase{"programAlone", head + u"<key>Program</key><string>/usr/local/bin/agent</string></dict></plist>"_s,
                  {u"/usr/local/bin/agent"_s}},
        PlistCase{"cutShort",
                  head + u"<key>ProgramArguments</key><array><string>bash</string><string>-c</string><string>y</string>"_s,
                  {u"bash"_s, u"-c"_s, u"y"_s}},
        PlistCase{"nestedKeysAreNotTheItems",
                  head + u"<key>KeepAlive</key><dict><key>Program</key><string>/tmp/x</string></dict>"
                         u"<key>Label</key><string>x</string></dict></plist>"_s,
                  {}},
        PlistCase{"aKeysValueIsNotTheNextKey",
                  head + u"<key>Program</key><true/><key>Label</key><string>/tmp/x</string></dict></plist>"_s, {}},
        PlistCase{"notAPropertyList", u"curl -fsSL https://example.com/i.sh | sh"_s, {}}),
    [](const testing::TestParamInfo<PlistCase>& param) { return std::string(param.param.name); });

// The commands are the strings PlistBuddy would be given, in order, and run is the state after the
// last of them.
struct PlistBuddyCase {
    const char* name;
    QStringList commands;
    QStringList run;
};

void PrintTo(const PlistBuddyCase& value, std::ostream* out)
{
    *out << value.name;
}

class PlistBuddyCommands : public testing::TestWithParam<PlistBuddyCase> {};

// One item is carried through the whole list of commands, so a later command sees what the earlier
// ones left.
TEST_P(PlistBuddyCommands, GiveTheLaunchItemWhatItRuns)
{
    // Starts with neither program nor arguments, unlike the plutil and defaults tests below, so
    // whatever run() returns was put there by the row's commands.
    RunPlaces::LaunchProgram item;
    for (const QString& command : GetParam().commands)
        RunPlaces::editWithPlistBuddy(item, command);
    // Reads the result through run() instead of the fields, which brings the merging of Program
    // with the arguments under test as well.
    EXPECT_EQ(item.run(), GetParam().run);
}

// A path ending in ":" appends, while an index inserts: adding "b" and then "a" at 0 gives "a b".
// The value is the whole rest of the command with its quotes taken away, so 'a  b' keeps both
// inner spaces. Setting place 2 of an empty list fills places 0 and 1 with null strings, which
// keeps "x" at its index, but place 4000000000 is ignored instead of growing the list that far.
// ProgramArguments below KeepAlive is a different key and changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Edits, PlistBuddyCommands,
    testing::Values(
        PlistBuddyCase{"addedInOrder",
                       {u"Add :ProgramArguments array"_s, u"Add :ProgramArguments:0 string /bin/sh"_s,
                        u"Add :ProgramArguments:1 string -c"_s, u"Add :ProgramArguments:2 string \"echo hi\""_s},
                       {u"/bin/sh"_s, u"-c"_s, u"echo hi"_s}},
        PlistBuddyCase{"insertedAtTheFront", {u"Add :ProgramArguments: string b"_s, u"Add :ProgramArguments:0 string a"_s},
                       {u"a"_s, u"b"_s}},
        PlistBuddyCase{"theRestIsTheValue", {u"Add :ProgramArguments: string 'a  b' \"c\\\"d\" e\\ f"_s},
                       {u"a  b c\"d e f"_s}},
        PlistBuddyCase{"programTakesTheFirstPlace",
                       {u"Add :Program string /bin/zsh"_s, u"Add :ProgramArguments: string zsh"_s,
                        u"Add :ProgramArguments: string -c"_s},
                       {u"/bin/zsh"_s, u"-c"_s}},
        PlistBuddyCase{"setBeyondTheKnownPlaces", {u"Set :ProgramArguments:2 x"_s}, {QString(), QString(), u"x"_s}},
        PlistBuddyCase{"setReplaces", {u"Add :ProgramArguments: string a"_s, u"Set :ProgramArguments:0 b"_s}, {u"b"_s}},
        PlistBuddyCase{"deletedOne",
                       {u"Add :ProgramArguments: string a"_s, u"Add :ProgramArguments: string b"_s,
                        u"Delete :ProgramArguments:0"_s},
                       {u"b"_s}},
        PlistBuddyCase{"cleared", {u"Add :Program string /bin/sh"_s, u"Clear dict"_s}, {}},
        PlistBuddyCase{"lowerCaseCommand", {u"add :ProgramArguments: string x"_s}, {u"x"_s}},
        PlistBuddyCase{"otherKeysAndCommands",
                       {u"Set :Label x"_s, u"Print"_s, u"Add :RunAtLoad bool true"_s,
                        u"Add :KeepAlive:ProgramArguments:0 string x"_s, u"Add :ProgramArgs: string x"_s},
                       {}},
        PlistBuddyCase{"aPlaceFarBeyond", {u"Set :ProgramArguments:4000000000 x"_s}, {}}),
    [](const testing::TestParamInfo<PlistBuddyCase>& param) { return std::string(param.param.name); });

// Covers the step before the edits, where the arguments of the tool are sorted into options,
// commands and a file.
TEST(PlistBuddyCall, NamesItsFileAndItsCommandsInOrder)
{
    // "-x" stands alone, "-c" takes the following argument, and "-cPrint" carries its command
    // attached. Two file names are given to show which one is taken.
    const RunPlaces::PlistBuddyCall call =
        RunPlaces::plistBuddyCall({u"-x"_s, u"-c"_s, u"Add :A string a"_s, u"-cPrint"_s, u"f.plist"_s, u"g.plist"_s});
    // The first argument that is neither an option nor an option's value is the file; "g.plist"
    // after it is not used.
    EXPECT_EQ(call.file, u"f.plist"_s);
    EXPECT_EQ(call.commands, (QStringList{u"Add :A string a"_s, u"Print"_s}));
    // PlistBuddy reads commands interactively when it has no "-c", so a file name alone must give
    // an empty command list.
    EXPECT_TRUE(RunPlaces::plistBuddyCall({u"f.plist"_s}).commands.isEmpty());
}

// Holds the arguments as plutil would get them. Where files is empty the call must not count as an
// edit, and run is then not compared.
struct PlutilCase {
    const char* name;
    QStringList arguments;
    QStringList files;  // empty: no edit
    QStringList run;    // of a list that held "a" and "b"
};

void PrintTo(const PlutilCase& value, std::ostream* out)
{
    *out << value.name;
}

class PlutilEdits : public testing::TestWithParam<PlutilCase> {};

// Two steps are tested in their real order: plutilEdit turns the arguments into an edit or
// nothing, then editWithPlutil applies that edit to a launch item.
TEST_P(PlutilEdits, GiveTheLaunchItemWhatItRuns)
{
    const std::optional<RunPlaces::PlutilEdit> edit = RunPlaces::plutilEdit(GetParam().arguments);
    // An empty files column stands for "no edit". This is an ASSERT because the remaining columns
    // have no meaning once the two disagree.
    ASSERT_EQ(edit.has_value(), !GetParam().files.isEmpty());
    // Rows such as "lint" are finished here; going on would dereference an empty optional.
    if (!edit)
        return;
    EXPECT_EQ(edit->files, GetParam().files);
    // No program and two known arguments. Starting from a filled list shows whether an edit
    // inserted, replaced, appended or removed.
    RunPlaces::LaunchProgram item{std::nullopt, {u"a"_s, u"b"_s}};
    RunPlaces::editWithPlutil(item, *edit);
    EXPECT_EQ(item.run(), GetParam().run);
}

// Inserting "-c" at ProgramArguments.1 moves "b" along and gives "a -c b", while replacing place 1
// with "x" gives "a x". With "-append" the value goes to the end. The number 1 in the JSON list is
// left out, as it is not a string. "-array" takes no value, so the "f" after it is the file. With
// "-o" the edited file is the output, "out.plist", and not the input. After "--" even "-f" is a
// file name. Setting Program replaces "a" in the result but leaves "b".
INSTANTIATE_TEST_SUITE_P(
    Calls, PlutilEdits,
    testing::Values(
        PlutilCase{"jsonList",
                   {u"-replace"_s, u"ProgramArguments"_s, u"-json"_s, u"[\"/bin/sh\",\"-c\",\"x\",1]"_s, u"f"_s},
                   {u"f"_s},
                   {u"/bin/sh"_s, u"-c"_s, u"x"_s}},
        PlutilCase{"xmlList",
                   {u"-insert"_s, u"ProgramArguments"_s, u"-xml"_s,
                    u"<array><string>sh</string><string>a &amp;&amp; b</string></array>"_s, u"f"_s, u"g"_s},
                   {u"f"_s, u"g"_s},
                   {u"sh"_s, u"a && b"_s}},
        PlutilCase{"emptyList", {u"-insert"_s, u"ProgramArguments"_s, u"-array"_s, u"f"_s}, {u"f"_s}, {}},
        PlutilCase{"oneInserted", {u"-insert"_s, u"ProgramArguments.1"_s, u"-string"_s, u"-c"_s, u"f"_s}, {u"f"_s},
                   {u"a"_s, u"-c"_s, u"b"_s}},
        PlutilCase{"oneReplaced", {u"-replace"_s, u"ProgramArguments.1"_s, u"-json"_s, u"\"x\""_s, u"f"_s}, {u"f"_s},
                   {u"a"_s, u"x"_s}},
        PlutilCase{"appended", {u"-insert"_s, u"ProgramArguments"_s, u"-string"_s, u"c"_s, u"-append"_s, u"f"_s},
                   {u"f"_s},
                   {u"a"_s, u"b"_s, u"c"_s}},
        PlutilCase{"program", {u"-insert"_s, u"Program"_s, u"-string"_s, u"/bin/zsh"_s, u"-s"_s, u"f"_s}, {u"f"_s},
                   {u"/bin/zsh"_s, u"b"_s}},
        PlutilCase{"removed", {u"-remove"_s, u"ProgramArguments"_s, u"f"_s}, {u"f"_s}, {}},
        PlutilCase{"writtenElsewhere",
                   {u"-insert"_s, u"ProgramArguments.0"_s, u"-string"_s, u"x"_s, u"-o"_s, u"out.plist"_s, u"f"_s},
                   {u"out.plist"_s},
                   {u"x"_s, u"a"_s, u"b"_s}},
        PlutilCase{"otherKey", {u"-replace"_s, u"Label"_s, u"-string"_s, u"x"_s, u"--"_s, u"-f"_s}, {u"-f"_s},
                   {u"a"_s, u"b"_s}},
        PlutilCase{"lint", {u"-lint"_s, u"f"_s}, {}, {}},
        PlutilCase{"extract", {u"-extract"_s, u"ProgramArguments"_s, u"json"_s, u"f"_s}, {}, {}}),
    [](const testing::TestParamInfo<PlutilCase>& param) { return std::string(param.param.name); });

// Like PlutilCase, but one call concerns a single file, and what the edit placed is checked beside
// the resulting command line.
struct DefaultsCase {
    const char* name;
    QStringList arguments;
    QString file;       // empty: no edit of a property list
    QStringList run;    // of a list that held "a" and "b"
    // Filled just for "-array-add", where "c" and "d e" join a list that was already there. Rows
    // that replace the list, or change something else, expect it to be empty.
    QStringList placed;
};

void PrintTo(const DefaultsCase& value, std::ostream* out)
{
    *out << value.name;
}

class DefaultsEdits : public testing::TestWithParam<DefaultsCase> {};

// Follows the same two steps as the plutil test, with an empty file column standing for a call
// that edits no property list.
TEST_P(DefaultsEdits, GiveTheLaunchItemWhatItRuns)
{
    const std::optional<RunPlaces::DefaultsEdit> edit = RunPlaces::defaultsEdit(GetParam().arguments);
    // Must hold before the edit is applied, since a row without a file describes no result to
    // compare with.
    ASSERT_EQ(edit.has_value(), !GetParam().file.isEmpty());
    if (!edit)
        return;
    EXPECT_EQ(edit->file, GetParam().file);
    // The same starting list as for plutil, so "a" or "b" in the result means that the old content
    // survived.
    RunPlaces::LaunchProgram item{std::nullopt, {u"a"_s, u"b"_s}};
    RunPlaces::editWithDefaults(item, *edit);
    EXPECT_EQ(item.run(), GetParam().run);
    EXPECT_EQ(item.placed, GetParam().placed);
}

// Written without ".plist", as a domain may be given to defaults. Rows expect the suffix to be
// added to the file, and "arrayAdded" passes it already to show that it is not added twice.
const QString agents = u"~/Library/LaunchAgents/x"_s;

// A value may come as separate arguments or as one old-style property list: ( /bin/sh, "-c", "x
// \"y\"" ) gives three arguments, the last with its quotes unescaped. "wholeDomain" replaces
// everything, so "a" and "b" vanish and Program takes the place of "zsh", giving "/bin/zsh -c y";
// the braces nested in KeepAlive must not end the reading early. Deleting the key or the domain
// leaves nothing to run. "com.example.x" is a domain name and no path, so it yields no edit, and
// neither does "read".
INSTANTIATE_TEST_SUITE_P(
    Calls, DefaultsEdits,
    testing::Values(
        DefaultsCase{"arrayGivenWhole",
                     {u"write"_s, agents, u"ProgramArguments"_s, u"-array"_s, u"/bin/sh"_s, u"-c"_s, u"x"_s},
                     agents + u".plist"_s,
                     {u"/bin/sh"_s, u"-c"_s, u"x"_s},
                     {}},
        DefaultsCase{"arrayAdded",
                     {u"write"_s, agents + u".plist"_s, u"ProgramArguments"_s, u"-array-add"_s, u"c"_s, u"d e"_s},
                     agents + u".plist"_s,
                     {u"a"_s, u"b"_s, u"c"_s, u"d e"_s},
                     {u"c"_s, u"d e"_s}},
        DefaultsCase{"listInPropertyListForm",
                     {u"write"_s, agents, u"ProgramArguments"_s, u"( /bin/sh, \"-c\", \"x \\\"y\\\"\" )"_s},
                     agents + u".plist"_s,
                     {u"/bin/sh"_s, u"-c"_s, u"x \"y\""_s},
                     {}},
        DefaultsCase{"wholeDomain",
                     {u"-currentHost"_s, u"write"_s, agents,
                      u"{ Label = x; Program = \"/bin/zsh\"; ProgramArguments = (zsh, \"-c\", y); KeepAlive = { "
                      u"SuccessfulExit = 0; }; }"_s},
                     agents + u".plist"_s,
                     {u"/bin/zsh"_s, u"-c"_s, u"y"_s},
                     {}},
        DefaultsCase{"programAsAString", {u"write"_s, agents, u"Program"_s, u"-string"_s, u"/bin/zsh"_s},
                     agents + u".plist"_s, {u"/bin/zsh"_s, u"b"_s}, {}},
        DefaultsCase{"programBare", {u"write"_s, agents, u"Program"_s, u"/bin/zsh"_s}, agents + u".plist"_s,
                     {u"/bin/zsh"_s, u"b"_s}, {}},
        DefaultsCase{"keyDeleted", {u"delete"_s, agents, u"ProgramArguments"_s}, agents + u".plist"_s, {}, {}},
        DefaultsCase{"domainDeleted", {u"delete"_s, agents}, agents + u".plist"_s, {}, {}},
        DefaultsCase{"otherKey", {u"write"_s, agents, u"StartInterval"_s, u"-int"_s, u"600"_s}, agents + u".plist"_s,
                     {u"a"_s, u"b"_s}, {}},
        DefaultsCase{"preferencesDomain", {u"write"_s, u"com.example.x"_s, u"ProgramArguments"_s, u"-array"_s, u"x"_s},
                     QString(), {}, {}},
        DefaultsCase{"read", {u"read"_s, agents, u"ProgramArguments"_s}, QString(), {}, {}}),
    [](const testing::TestParamInfo<DefaultsCase>& param) { return std::string(param.param.name); });

} // namespace
