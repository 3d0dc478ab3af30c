/*
 * Checks how launchd property lists become StartupItem values and how the rows built from them
 * read. Most tests write small property lists into a temporary folder, point a StartupScanner at
 * it, replace its lookup hooks where the real machine would interfere, then run scan and compare
 * the items. The fixture tests run the same scan over the recorded tree with the recorded
 * launchctl lists. Tables drive the static helpers directly: parseDisabled, isBrokenProgram and
 * programStatError. The last scanning table also compares the items with the applications found in
 * the same fake Mac, so that the two views cannot contradict each other.
 */
#include "StartupFixture.h"
#include "maintenance/StartupRoom.h"
#include "platform/PathStatus.h"
#include "shared/ApplicationBundles.h"
#include "shared/StartupScanner.h"

#include <QElapsedTimer>

#include <ostream>

#include <gtest/gtest.h>

// GoogleTest finds this overload by argument-dependent lookup, so it stays outside the unnamed
// namespace below, beside StartupItem; otherwise a failed comparison would print raw bytes. An
// absent program or owner prints as "-". A field added to StartupItem should be added here too, or
// two items that differ in it alone will look equal in the failure text.
void PrintTo(const StartupItem& item, std::ostream* out)
{
    *out << "{" << item.label.toStdString() << " @ " << item.plistPath.toStdString()
         << " group=" << StartupGroups::rawValue(item.group).toStdString()
         << " program=" << item.programPath.value_or(QStringLiteral("-")).toStdString() << " args=["
         << item.programArguments.join(u',').toStdString() << "] load=" << item.runsAtLoad
         << " alive=" << item.keepAlive << " owner=" << item.ownerAppURL.value_or(QStringLiteral("-")).toStdString()
         << " name=" << item.displayName.toStdString() << " broken=" << item.isBroken
         << " appRemains=" << item.appRemains
         << " disabled=" << item.isDisabled << " unreadable=" << item.isUnreadable << "}";
}

namespace {

// The plainest item a scan can give for a file named after its label: no program, no owner, flags
// at their defaults, and the label as display name because no application supplies a better one.
// Tests then set what differs. For a file whose name is not its label the path built here would be
// wrong.
StartupItem readable(const QString& folder, const QString& label, StartupGroup group)
{
    StartupItem item;
    item.label = label;
    item.plistPath = folder + u'/' + label + QStringLiteral(".plist");
    item.group = group;
    item.displayName = label;
    return item;
}

// Nothing inside such a file can be used, so the label is the file name without its ending: "pipe"
// stands for pipe.plist. Program, arguments and owner stay empty, which means the comparison also
// proves that the scanner leaks no half-read values into the item.
StartupItem unreadable(const QString& folder, const QString& fileLabel, StartupGroup group, bool disabled = false)
{
    StartupItem item = readable(folder, fileLabel, group);
    item.isUnreadable = true;
    item.isDisabled = disabled;
    return item;
}

class StartupScannerFixture : public testing::Test {
protected:
    // Parses both recorded lists afresh into the map that scan takes, keyed first by group and
    // then by label.
    StartupScanner::DisabledMap recordedDisabled() const
    {
        const auto user = StartupScanner::parseDisabled(QString::fromUtf8(StartupTree::recorded("print-disabled-gui.txt")));
        const auto system =
            StartupScanner::parseDisabled(QString::fromUtf8(StartupTree::recorded("print-disabled-system.txt")));
        // Agents of both kinds run in a user's session, so yourAccount and allUsers share the
        // user's list; daemons get the system's. Swapping them would lose com.vendor.daemon, which
        // the expected items below want disabled and which the recorded user list does not hold.
        return {{StartupGroup::yourAccount, user}, {StartupGroup::allUsers, user}, {StartupGroup::system, system}};
    }

    // GoogleTest builds a new fixture object for each test, so each one gets its own copy of the
    // tree and may delete files or change their modes without disturbing the others.
    StartupTree tree;
};

// The whole fixture: XML and binary property lists, broken, disabled and unreadable ones,
// owners found by their bundle and by their bundle identifier, and things planted in the
// folders that must neither hang the scan nor be followed.
TEST_F(StartupScannerFixture, ReadsTheThreeFoldersIntoItems)
{
    const QString user = tree.userAgents();
    // Planted: a folder, a pipe, a link to a good property list, an oversized file, an
    // AppleDouble companion.
    QDir().mkpath(user + QStringLiteral("/folder.plist"));
    ASSERT_TRUE(FixtureFiles::makeFifo(user + QStringLiteral("/pipe.plist")));
    // The target is a property list that reads well, so the expected unreadable "link" item can
    // only come from refusing the link itself. Following it would yield a second
    // com.acme.sync.updater.
    ASSERT_TRUE(QFile::link(user + QStringLiteral("/com.acme.sync.updater.plist"), user + QStringLiteral("/link.plist")));
    // One byte over the scanner's own limit, taken from its constant so that the file stays
    // oversized if the limit is changed.
    ASSERT_TRUE(FixtureFiles::write(user + QStringLiteral("/huge.plist"), StartupScanner::maxPlistBytes + 1));
    // The length is passed explicitly because the data begins with a zero byte; without it
    // QByteArray would stop there and the file would be empty.
    ASSERT_TRUE(FixtureFiles::write(user + QStringLiteral("/._com.acme.sync.updater.plist"), QByteArray("\0\5\26\7", 4)));

    QElapsedTimer timer;
    timer.start();
    const QList<StartupItem> items = StartupScanner(tree.roots()).scan(recordedDisabled());
    // A scan that opened the pipe would wait on it for ever.
    EXPECT_LT(timer.elapsed(), 30'000);

    // The owner comes from the program path: the enclosing "/Applications/Acme Sync.app" is the
    // owner and its name without ".app" is the display name. The disabled flag comes from the
    // recorded user list, where this label is switched off.
    StartupItem acme = readable(user, QStringLiteral("com.acme.sync.updater"), StartupGroup::yourAccount);
    acme.programPath = QStringLiteral("/Applications/Acme Sync.app/Contents/MacOS/updater");
    acme.programArguments = {*acme.programPath, QStringLiteral("--background")};
    acme.runsAtLoad = true;
    acme.ownerAppURL = QStringLiteral("/Applications/Acme Sync.app");
    acme.displayName = QStringLiteral("Acme Sync");
    acme.isDisabled = true;

    // The recorded user list names this label as enabled, so isDisabled stays false: being listed
    // is not the same as being disabled. The program lies in no bundle, so the label remains the
    // display name.
    StartupItem backup = readable(user, QStringLiteral("com.example.backup"), StartupGroup::yourAccount);
    backup.programPath = QStringLiteral("/usr/local/bin/backupd");
    backup.programArguments = {*backup.programPath, QStringLiteral("--quiet")};
    backup.keepAlive = true;   // a Boolean
    backup.runsAtLoad = false; // written as the integer 1
    backup.isBroken = true;

    StartupItem oldTool = readable(user, QStringLiteral("com.oldtool.helper"), StartupGroup::yourAccount);
    oldTool.programPath = QStringLiteral("/Applications/OldTool.app/Contents/MacOS/helper");
    oldTool.programArguments = {*oldTool.programPath};
    oldTool.runsAtLoad = true;
    oldTool.keepAlive = true;  // a dictionary
    oldTool.ownerAppURL = QStringLiteral("/Applications/OldTool.app");
    oldTool.displayName = QStringLiteral("OldTool");
    oldTool.isBroken = true;  // and its application is not installed: appRemains stays false

    // A relative program is not called broken even though it cannot be found, because there is no
    // telling which folder it would be resolved against. The label is switched off in the recorded
    // user list.
    StartupItem switchedOff = readable(user, QStringLiteral("local.switched-off"), StartupGroup::yourAccount);
    switchedOff.programPath = QStringLiteral("relative-tool");
    switchedOff.programArguments = {QStringLiteral("relative-tool")};
    switchedOff.keepAlive = false;  // written as an integer
    switchedOff.isDisabled = true;

    const QString allUsers = tree.allUsersAgents();
    // No part of this program path is an .app bundle, so the owner here has to be found through
    // the bundle identifier in the property list rather than from the path.
    StartupItem menu = readable(allUsers, QStringLiteral("com.vendor.menu.agent"), StartupGroup::allUsers);
    menu.programPath = QStringLiteral("/Library/Application Support/Vendor/menu-agent");
    menu.programArguments = {*menu.programPath};
    menu.runsAtLoad = true;
    menu.ownerAppURL = QStringLiteral("/Applications/Vendor Menu.app");
    menu.displayName = QStringLiteral("Vendor Menu");

    const QString daemons = tree.daemons();
    // A program under /Volumes is not judged broken, since the disk that holds it may simply be
    // unplugged at the moment of the scan.
    StartupItem external = readable(daemons, QStringLiteral("com.external.disk"), StartupGroup::system);
    external.programPath = QStringLiteral("/Volumes/External/tool");
    external.programArguments = {*external.programPath};
    StartupItem gone = readable(daemons, QStringLiteral("com.gone.daemon"), StartupGroup::system);
    gone.programPath = QStringLiteral("/Library/PrivilegedHelperTools/com.gone.daemon");
    gone.programArguments = {*gone.programPath};
    gone.runsAtLoad = true;
    gone.isBroken = true;
    // Disabled by the system's recorded list. The empty KeepAlive dictionary still counts as
    // keeping alive: what matters is that a dictionary is there, not what it holds.
    StartupItem daemon = readable(daemons, QStringLiteral("com.vendor.daemon"), StartupGroup::system);
    daemon.programPath = QStringLiteral("/Library/PrivilegedHelperTools/com.vendor.daemon");
    daemon.programArguments = {*daemon.programPath};
    daemon.runsAtLoad = true;
    daemon.keepAlive = true;  // an empty dictionary
    daemon.isDisabled = true;

    // The order is part of the result: the user's agents, then the agents for all users, then the
    // daemons, and within a folder by file name. So "._com.acme.sync.updater" precedes
    // "com.acme.sync.updater" because a dot sorts before letters, and "link" precedes
    // "local.switched-off" because "i" sorts before "o".
    const QList<StartupItem> expected{
        unreadable(user, QStringLiteral("._com.acme.sync.updater"), StartupGroup::yourAccount),
        acme,
        backup,
        oldTool,
        unreadable(user, QStringLiteral("folder"), StartupGroup::yourAccount),
        unreadable(user, QStringLiteral("huge"), StartupGroup::yourAccount),
        unreadable(user, QStringLiteral("link"), StartupGroup::yourAccount),
        switchedOff,
        unreadable(user, QStringLiteral("org.example.garbage"), StartupGroup::yourAccount),
        unreadable(user, QStringLiteral("pipe"), StartupGroup::yourAccount),
        unreadable(allUsers, QStringLiteral("com.vendor.array-top"), StartupGroup::allUsers),
        menu,
        external,
        gone,
        daemon,
    };
    // Must be an ASSERT: the loop indexes both lists by the expected size and would run past the
    // end of a shorter result.
    ASSERT_EQ(items.size(), expected.size());
    for (qsizetype index = 0; index < expected.size(); ++index)
        EXPECT_EQ(items.at(index), expected.at(index)) << "at " << index;
}

TEST_F(StartupScannerFixture, AFolderThatCannotBeListedAddsNothing)
{
    // Removes the folder itself, not just its files, so the scanner meets a path it cannot list.
    // That has to cost this group alone and not end the scan.
    QDir(tree.userAgents()).removeRecursively();
    const QList<StartupItem> items = StartupScanner(tree.roots()).scan({});
    // Two agents for all users (com.vendor.array-top and com.vendor.menu.agent) and three daemons
    // remain, the same five that close the expected list of the full scan.
    ASSERT_EQ(items.size(), 5);
    for (const StartupItem& item : items)
        EXPECT_NE(item.group, StartupGroup::yourAccount);
    EXPECT_EQ(items.first().group, StartupGroup::allUsers);
}

TEST_F(StartupScannerFixture, APropertyListItsOwnerMayNotReadIsUnreadable)
{
    const QString path = tree.userAgents() + QStringLiteral("/com.example.backup.plist");
    ASSERT_TRUE(FixtureFiles::setMode(path, 0));
    // A named object, so that it lives until the end of the test and covers the scan. An unnamed
    // temporary would be destroyed at the end of its own statement, before the scan starts.
    const FixtureFiles::NoAccessOverride asAnyUser;
    const QList<StartupItem> items = StartupScanner(tree.roots()).scan({});
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&path](const StartupItem& item) { return item.plistPath == path; });
    // Stops the test here if the file gave no item, since the lines below dereference the
    // iterator. The file has to appear as an unreadable item rather than vanish from the list.
    ASSERT_NE(found, items.end());
    EXPECT_TRUE(found->isUnreadable);
    EXPECT_EQ(found->label, QStringLiteral("com.example.backup"));
}

// The files hold a single "x", which is no property list, so each kept one becomes an unreadable
// item labelled with its file name. That lets the labels show directly which names were kept and
// in what order.
TEST(StartupScanner, OrdersNamesByUnicodeScalarsAndKeepsOnlyPlistEntries)
{
    QTemporaryDir dir;
    for (const char* name : {"b.plist", "A.plist", "a.plist", "X.PLIST", "notes.txt", "\xc3\xa9.plist", "z.plist"})
        ASSERT_TRUE(FixtureFiles::write(dir.path() + u'/' + QString::fromUtf8(name), QByteArray("x")));
    StartupScanner scanner(PathRoots{dir.path(), dir.path(), dir.path()});
    // Replaces the standard folders with a single one, so nothing but the files written by the
    // test is scanned. The group given here is stamped on the items and also picks the part of the
    // disabled map they are looked up in.
    scanner.folders = {{dir.path(), StartupGroup::allUsers}};
    QStringList labels;
    for (const StartupItem& item : scanner.scan({}))
        labels << item.label;
    // "X.PLIST" is dropped because the ending must match in case, and "notes.txt" because it has
    // another ending. The rest sort by code point: A (U+0041), a (U+0061), b (U+0062), z (U+007A),
    // é (U+00E9). A sort by language rules would put é ahead of z, so the order must not depend on
    // the locale.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("z"),
                                   QStringLiteral("\u00e9")}));
}

// Items are looked up in the disabled map under their "Label", unreadable ones under
// their file name; two files with one label give two items.
TEST(StartupScanner, LooksUpTheDisabledFlagByLabel)
{
    QTemporaryDir dir;
    // Written to two files whose names both differ from this label, so a lookup by file name and
    // one by label give different answers.
    const QByteArray plist = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Label</key>"
                             "<string>com.real.label</string></dict></plist>";
    ASSERT_TRUE(FixtureFiles::write(dir.path() + QStringLiteral("/file-name.plist"), plist));
    ASSERT_TRUE(FixtureFiles::write(dir.path() + QStringLiteral("/second.plist"), plist));
    ASSERT_TRUE(FixtureFiles::write(dir.path() + QStringLiteral("/com.x.plist"), QByteArray("garbage")));
    StartupScanner scanner(PathRoots{dir.path(), dir.path(), dir.path()});
    scanner.folders = {{dir.path(), StartupGroup::system}};
    // Laid out to catch a wrong key. "file-name" is marked enabled, so looking a readable item up
    // by its file name would clear its flag. "second" is disabled, but under another group, and
    // must have no effect on this folder.
    const StartupScanner::DisabledMap disabled{
        {StartupGroup::system,
         {{QStringLiteral("com.real.label"), true}, {QStringLiteral("file-name"), false}, {QStringLiteral("com.x"), true}}},
        {StartupGroup::yourAccount, {{QStringLiteral("second"), true}}}};
    const QList<StartupItem> items = scanner.scan(disabled);
    ASSERT_EQ(items.size(), 3);
    // Items are ordered by file name, not by label: com.x.plist, file-name.plist, second.plist.
    // Sorted by label, com.real.label would come first. This unreadable file is still found as
    // disabled, through its file name "com.x".
    EXPECT_EQ(items.at(0).label, QStringLiteral("com.x"));
    EXPECT_TRUE(items.at(0).isUnreadable);
    EXPECT_TRUE(items.at(0).isDisabled);
    EXPECT_EQ(items.at(1).label, QStringLiteral("com.real.label"));
    EXPECT_TRUE(items.at(1).isDisabled);
    EXPECT_EQ(items.at(2).label, QStringLiteral("com.real.label"));
    EXPECT_TRUE(items.at(2).isDisabled);
}

// One property list body and the item fields it must produce. A programPath of nullopt means that
// the body names no usable program, and a label of "job" means that it gave no usable Label, since
// the test writes the body to job.plist.
struct KeyCase {
    const char* name;
    const char* body;  // the dictionary's inside
    std::optional<QString> programPath;
    QStringList arguments;
    bool runsAtLoad;
    bool keepAlive;
    QString label;
};

// GoogleTest would otherwise describe the parameter by its raw bytes; the case name keeps failure
// messages and test listings readable.
void PrintTo(const KeyCase& value, std::ostream* out)
{
    *out << value.name;
}

class PlistKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(PlistKeys, FillTheItem)
{
    QTemporaryDir dir;
    const QByteArray plist =
        QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>") + GetParam().body + "</dict></plist>";
    ASSERT_TRUE(FixtureFiles::write(dir.path() + QStringLiteral("/job.plist"), plist));
    StartupScanner scanner(PathRoots{dir.path(), dir.path(), dir.path()});
    scanner.folders = {{dir.path(), StartupGroup::yourAccount}};
    // Reports every program as present (0 is success), so that paths such as /bin/p, which need
    // not exist on the test machine, have no influence on the result.
    scanner.statProgram = [](const QString&) { return 0; };
    const QList<StartupItem> items = scanner.scan({});
    ASSERT_EQ(items.size(), 1);
    const StartupItem& item = items.first();
    EXPECT_FALSE(item.isUnreadable);
    EXPECT_EQ(item.label, GetParam().label);
    EXPECT_EQ(item.programPath, GetParam().programPath);
    EXPECT_EQ(item.programArguments, GetParam().arguments);
    EXPECT_EQ(item.runsAtLoad, GetParam().runsAtLoad);
    EXPECT_EQ(item.keepAlive, GetParam().keepAlive);
}

// Program decides programPath even when ProgramArguments names another file, and stands in as the
// sole argument when the array is absent or unusable. One entry that is not text spoils the whole
// array: "/bin/q" followed by the integer 1 gives just "/bin/p". Integers never count as Booleans,
// while any KeepAlive dictionary counts as true. An empty Label is kept as written, but one of the
// wrong type falls back to the file name.
INSTANTIATE_TEST_SUITE_P(
    Table, PlistKeys,
    testing::Values(
        KeyCase{"ProgramAndArguments",
                "<key>Program</key><string>/bin/p</string><key>ProgramArguments</key>"
                "<array><string>/bin/q</string><string>-x</string></array>",
                QStringLiteral("/bin/p"), {QStringLiteral("/bin/q"), QStringLiteral("-x")}, false, false, "job"},
        KeyCase{"ProgramOnly", "<key>Program</key><string>/bin/p</string>", QStringLiteral("/bin/p"),
                {QStringLiteral("/bin/p")}, false, false, "job"},
        KeyCase{"EmptyArguments", "<key>ProgramArguments</key><array/>", std::nullopt, {}, false, false, "job"},
        KeyCase{"ArgumentsWithANumberFallBackToProgram",
                "<key>Program</key><string>/bin/p</string><key>ProgramArguments</key>"
                "<array><string>/bin/q</string><integer>1</integer></array>",
                QStringLiteral("/bin/p"), {QStringLiteral("/bin/p")}, false, false, "job"},
        KeyCase{"EmptyKeepAliveDictionary", "<key>KeepAlive</key><dict/><key>RunAtLoad</key><true/>", std::nullopt, {},
                true, true, "job"},
        KeyCase{"IntegersAreNoBooleans", "<key>KeepAlive</key><integer>1</integer><key>RunAtLoad</key><integer>1</integer>",
                std::nullopt, {}, false, false, "job"},
        KeyCase{"FalseBooleans", "<key>KeepAlive</key><false/><key>RunAtLoad</key><false/>", std::nullopt, {}, false,
                false, "job"},
        KeyCase{"EmptyLabelIsKept", "<key>Label</key><string></string>", std::nullopt, {}, false, false, ""},
        KeyCase{"NonTextLabelFallsBackToFileName", "<key>Label</key><integer>3</integer>", std::nullopt, {}, false,
                false, "job"},
        KeyCase{"KeysAreCaseSensitive", "<key>program</key><string>/bin/p</string><key>runatload</key><true/>",
                std::nullopt, {}, false, false, "job"}));

// One way of naming an owner and what the item must show. Without an owner, the display name has
// to be the property list's label, "the.label".
struct OwnerCase {
    const char* name;
    const char* body;
    std::optional<QString> owner;
    QString displayName;
};

void PrintTo(const OwnerCase& value, std::ostream* out)
{
    *out << value.name;
}

class OwnerApp : public testing::TestWithParam<OwnerCase> {};

TEST_P(OwnerApp, ComesFromTheBundleOrTheBundleIdentifier)
{
    QTemporaryDir dir;
    const QByteArray plist = QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Label</key>"
                                        "<string>the.label</string>")
                             + GetParam().body + "</dict></plist>";
    ASSERT_TRUE(FixtureFiles::write(dir.path() + QStringLiteral("/job.plist"), plist));
    StartupScanner scanner(PathRoots{dir.path(), dir.path(), dir.path()});
    scanner.folders = {{dir.path(), StartupGroup::yourAccount}};
    scanner.statProgram = [](const QString&) { return 0; };
    // Stands in for the search through installed applications and knows a single identifier, so
    // the answer does not depend on what the test machine has installed.
    scanner.appURLForBundleID = [](const QString& id) -> std::optional<QString> {
        if (id == u"com.known")
            return QStringLiteral("/Applications/Known App.app");
        return std::nullopt;
    };
    const QList<StartupItem> items = scanner.scan({});
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().ownerAppURL, GetParam().owner);
    EXPECT_EQ(items.first().displayName, GetParam().displayName);
}

// The path is tried before the identifier: with a program inside Foo Bar.app, com.known is ignored
// although it would lead to Known App. From a list of identifiers just the first is tried, so
// com.unknown followed by com.known gives no owner. A bundle counts only in an absolute path and
// with ".app" in lower case, which is why "Thing.app/run" and "Foo.APP" fall back to the label.
INSTANTIATE_TEST_SUITE_P(
    Table, OwnerApp,
    testing::Values(
        OwnerCase{"EnclosingBundleWins",
                  "<key>Program</key><string>/Applications/Foo Bar.app/Contents/MacOS/agent</string>"
                  "<key>AssociatedBundleIdentifiers</key><string>com.known</string>",
                  QStringLiteral("/Applications/Foo Bar.app"), QStringLiteral("Foo Bar")},
        OwnerCase{"ProgramThatIsABundle", "<key>Program</key><string>/Applications/Tool.app</string>",
                  QStringLiteral("/Applications/Tool.app"), QStringLiteral("Tool")},
        OwnerCase{"BundleIdentifierText",
                  "<key>Program</key><string>/usr/local/bin/x</string>"
                  "<key>AssociatedBundleIdentifiers</key><string>com.known</string>",
                  QStringLiteral("/Applications/Known App.app"), QStringLiteral("Known App")},
        OwnerCase{"FirstOfAList",
                  "<key>AssociatedBundleIdentifiers</key><array><string>com.known</string><string>x</string></array>",
                  QStringLiteral("/Applications/Known App.app"), QStringLiteral("Known App")},
        OwnerCase{"UnknownIdentifierTriesNothingElse",
                  "<key>AssociatedBundleIdentifiers</key><array><string>com.unknown</string>"
                  "<string>com.known</string></array>",
                  std::nullopt, QStringLiteral("the.label")},
        OwnerCase{"RelativeProgramInAppNameIsNoBundle", "<key>Program</key><string>Thing.app/run</string>", std::nullopt,
                  QStringLiteral("the.label")},
        OwnerCase{"ExtensionMustBeExactlyApp", "<key>Program</key><string>/Applications/Foo.APP/run</string>",
                  std::nullopt, QStringLiteral("the.label")}));

// Items of one application name the same bundle identifier: the applications are
// searched for it once per scan, and again in the next scan.
TEST(OwnerLookup, EachIdentifierIsLookedUpOncePerScan)
{
    QTemporaryDir dir;
    // Returns the result of the write instead of asserting inside, because ASSERT macros return
    // without a value and so cannot be used in a function that returns one. The label doubles as
    // the file name, which fixes the order of the items.
    const auto write = [&dir](const char* label, const char* identifier) {
        const QByteArray plist = QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Label</key><string>")
                                 + label + "</string><key>AssociatedBundleIdentifiers</key><string>" + identifier
                                 + "</string></dict></plist>";
        return FixtureFiles::write(dir.path() + u'/' + QString::fromUtf8(label) + QStringLiteral(".plist"), plist);
    };
    ASSERT_TRUE(write("a.agent", "com.known"));
    ASSERT_TRUE(write("b.daemon", "com.known"));
    ASSERT_TRUE(write("c.helper", "com.unknown"));
    ASSERT_TRUE(write("d.helper", "com.unknown"));
    StartupScanner scanner(PathRoots{dir.path(), dir.path(), dir.path()});
    scanner.folders = {{dir.path(), StartupGroup::yourAccount}};
    QStringList asked;
    // Records each question before answering it. The scanner keeps a reference to the list through
    // this lambda, so the list has to stay alive for as long as the scanner scans.
    scanner.appURLForBundleID = [&asked](const QString& id) -> std::optional<QString> {
        asked << id;
        if (id == u"com.known")
            return QStringLiteral("/Applications/Known App.app");
        return std::nullopt;
    };

    const QList<StartupItem> items = scanner.scan({});
    ASSERT_EQ(items.size(), 4);
    // Four items, but two questions. The failed lookup is remembered as well: c.helper and
    // d.helper both name com.unknown, and it is asked for once. Remembering successes alone would
    // search the applications again for each orphaned item.
    EXPECT_EQ(asked, (QStringList{"com.known", "com.unknown"}));
    EXPECT_EQ(items.at(0).ownerAppURL, QStringLiteral("/Applications/Known App.app"));
    EXPECT_EQ(items.at(1).ownerAppURL, QStringLiteral("/Applications/Known App.app"));
    EXPECT_EQ(items.at(2).ownerAppURL, std::nullopt);
    EXPECT_EQ(items.at(3).ownerAppURL, std::nullopt);

    // The answers must not outlive a scan, or an application installed or removed between two
    // scans would go unnoticed. The second scan therefore repeats both questions, and the record
    // doubles from two entries to four.
    scanner.scan({});
    EXPECT_EQ(asked, (QStringList{"com.known", "com.unknown", "com.known", "com.unknown"}));
}

struct BrokenCase {
    const char* path;
    // The errno value left by looking the program up, with 0 for success; isBrokenProgram judges
    // by this number and the path alone and touches no file.
    int statError;
    bool broken;
};

void PrintTo(const BrokenCase& value, std::ostream* out)
{
    *out << value.path << " errno " << value.statError;
}

class BrokenProgram : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenProgram, OnlyAMissingAbsolutePathOutsideVolumes)
{
    EXPECT_EQ(StartupScanner::isBrokenProgram(QString::fromUtf8(GetParam().path), GetParam().statError),
              GetParam().broken);
}

// Of the errors, just 2 (ENOENT) proves a program missing. 13 (EACCES) and 20 (ENOTDIR) leave the
// item unbroken, as the lookup never got far enough to say. The /Volumes exception covers what
// lies below that folder, not the folder itself, so "/Volumes" with error 2 is broken while
// "/Volumes/External/tool" is not.
INSTANTIATE_TEST_SUITE_P(Table, BrokenProgram,
                         testing::Values(BrokenCase{"/Applications/Gone.app/Contents/MacOS/x", 2, true},
                                         BrokenCase{"/Applications/Here.app/Contents/MacOS/x", 0, false},
                                         BrokenCase{"/Volumes/External/tool", 2, false},
                                         BrokenCase{"/Volumes", 2, true},
                                         BrokenCase{"relative-tool", 2, false},
                                         BrokenCase{"/private/secret/tool", 13, false},
                                         BrokenCase{"/etc/passwd/tool", 20, false}));

// Where a program is looked up over a fixture Mac: the Mac's own folders under the
// fixture root, the system's program folders in the real system when the fixture lacks
// them (a fixture Mac brings no shell of its own).
struct LookUpCase {
    const char* path;
    // True expects error 0, false expects exactly "no such file", the one error that lets
    // isBrokenProgram call an item broken.
    bool found;
};

void PrintTo(const LookUpCase& value, std::ostream* out)
{
    *out << value.path;
}

class ProgramLookUp : public testing::TestWithParam<LookUpCase> {};

TEST_P(ProgramLookUp, SystemProgramsComeFromTheRealSystem)
{
    QTemporaryDir dir;
    const PathRoots roots{dir.filePath(QStringLiteral("home")), dir.filePath(QStringLiteral("root")), dir.path()};
    ASSERT_TRUE(FixtureFiles::write(roots.system(u"/Library/Tools/helper"), QByteArray("#!/bin/sh\n")));
    // A name that the real /usr/bin will not have, so finding it proves that the fixture root is
    // consulted for system folders too, not just the real system.
    ASSERT_TRUE(FixtureFiles::write(roots.system(u"/usr/bin/fixture-only-tool"), QByteArray("x")));
    const int error = StartupScanner::programStatError(roots, QString::fromUtf8(GetParam().path));
    if (GetParam().found)
        EXPECT_EQ(error, 0);
    else
        EXPECT_EQ(error, PathStatus::noSuchFile());
}

// /bin/sh and /usr/bin/env are absent from the fixture and found in the real system. /etc/passwd
// exists there as well but must be reported missing, and so must "/usr/bin/../../etc/passwd": it
// begins like a program folder yet leads out of it, so comparing the start of the path is not
// enough. /usr/local/bin is not among the folders that fall back to the real system.
INSTANTIATE_TEST_SUITE_P(Table, ProgramLookUp,
                         testing::Values(LookUpCase{"/bin/sh", true},
                                         LookUpCase{"/usr/bin/env", true},
                                         LookUpCase{"/usr/bin/fixture-only-tool", true},
                                         LookUpCase{"/Library/Tools/helper", true},
                                         LookUpCase{"/bin/brimvel-no-such-program-7f3a", false},
                                         LookUpCase{"/Applications/Gone.app/Contents/MacOS/Gone", false},
                                         LookUpCase{"/etc/passwd", false},          // not a program folder
                                         LookUpCase{"/usr/bin/../../etc/passwd", false},
                                         LookUpCase{"/usr/local/bin/sh", false}));

// The same fallback seen through a whole scan, with the default folders and no hooks replaced. No
// Program key is given, so the program is the first of the arguments. The folders for all users do
// not exist under this root and add nothing, which leaves one item.
TEST(ProgramLookUp, AShellAgentOverAFixtureMacIsNotBroken)
{
    QTemporaryDir dir;
    const PathRoots roots{dir.filePath(QStringLiteral("home")), dir.filePath(QStringLiteral("root")), dir.path()};
    const QString plist = roots.inHome(u"Library/LaunchAgents/com.example.shell.plist");
    ASSERT_TRUE(FixtureFiles::write(
        plist, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                          "<key>Label</key><string>com.example.shell</string><key>ProgramArguments</key><array>"
                          "<string>/bin/sh</string><string>-c</string><string>true</string></array></dict></plist>\n")));
    const QList<StartupItem> items = StartupScanner(roots).scan({});
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].programPath, QStringLiteral("/bin/sh"));
    EXPECT_FALSE(items[0].isBroken);
}

// A broken agent over a fixture Mac laid out as the README says (the home at
// /Users/me under the fixture root), judged beside the Apps room's list of the same Mac:
// the agent says its application is no longer installed only when the Apps room does not
// list that application (or it names none), and names the application that stays when
// only its program is gone. Before the mend an updater whose program was gone said "an app that is no longer
// installed" of an application the Apps room listed, and a program in ~/Applications,
// named by the home's own path, was looked for under the fixture root and called broken.
struct AppAgentCase {
    const char* name;
    const char* program;   // "~" stands for the home as the program names it
    const char* bundleID;  // AssociatedBundleIdentifiers; "" for none
    const char* app;       // the application the Apps room lists for it; "" for none
    bool broken;
    const char* detail;  // the row's sentence, "%1" for the label; "" for none
};

void PrintTo(const AppAgentCase& value, std::ostream* out)
{
    *out << value.name;
}

class AgentOfAnApplication : public testing::TestWithParam<AppAgentCase> {};

TEST_P(AgentOfAnApplication, IsBrokenAsTheAppsRoomSeesTheApplication)
{
    const AppAgentCase& c = GetParam();
    QTemporaryDir dir;
    // The home lies inside the fixture root here, unlike in StartupTree, where the two sit side by
    // side. One file can therefore be named in two ways, by its full path in the temporary folder
    // or as /Users/me/..., and both must lead to the same bundle.
    const PathRoots roots{dir.filePath(QStringLiteral("mac/Users/me")), dir.filePath(QStringLiteral("mac")), dir.path()};
    // Writes the least that makes a bundle here: an Info.plist with the identifier, by which an
    // application can be found, and a file for the executable, so that a program path into the
    // bundle exists. The second write is skipped if the first fails.
    const auto bundle = [](const QString& path, const QString& identifier, const QString& executable) {
        return FixtureFiles::write(path + QStringLiteral("/Contents/Info.plist"),
                                   QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                                                  "<dict><key>CFBundleIdentifier</key><string>%1</string></dict>"
                                                  "</plist>\n").arg(identifier).toUtf8())
               && FixtureFiles::write(path + QStringLiteral("/Contents/MacOS/") + executable, QByteArray("x"));
    };
    // One application in each of the two Applications folders. The name "zoom.us.app" has a dot of
    // its own, so the sentences show that just the last ending is removed: "zoom.us", not "zoom".
    ASSERT_TRUE(bundle(roots.system(u"/Applications/zoom.us.app"), QStringLiteral("us.zoom.xos"), QStringLiteral("zoom.us")));
    ASSERT_TRUE(bundle(roots.inHome(u"Applications/Notes Pro.app"), QStringLiteral("com.example.notespro"),
                       QStringLiteral("Notes Pro")));

    const QString label = QStringLiteral("com.example.agent");
    QString program = QString::fromUtf8(c.program);
    // Turns "~/Applications/..." into the home's path in the temporary folder; mid(1) keeps the
    // slash. The replacement is done here because the path must stand in the property list in
    // full, and the temporary folder is known only at run time.
    if (program.startsWith(u'~'))
        program = roots.home + program.mid(1);
    // The texts are pasted in without XML escaping, so a new case must not use "&" or "<" in its
    // program or identifier; the list would become unreadable and the test would fail for the
    // wrong reason.
    QByteArray plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Label</key><string>"
                       + label.toUtf8() + "</string><key>Program</key><string>" + program.toUtf8() + "</string>";
    if (*c.bundleID)
        plist += QByteArray("<key>AssociatedBundleIdentifiers</key><string>") + c.bundleID + "</string>";
    plist += "</dict></plist>\n";
    ASSERT_TRUE(FixtureFiles::write(roots.inHome(u"Library/LaunchAgents/com.example.agent.plist"), plist));

    QStringList listed;
    for (const QString& folder : ApplicationBundles::folders(roots)) {
        for (const DirWalker::Entry& entry : ApplicationBundles::entriesOf(folder)) {
            if (ApplicationBundles::isBundle(entry))
                listed << entry.name().toString();
        }
    }
    // Checks the table itself before the scanner is judged: the application named by the case must
    // really be listed, and a case that names none must match nothing. The list is built with
    // ApplicationBundles and not taken from the scanner, so it is an independent witness.
    ASSERT_EQ(listed.contains(QString::fromUtf8(c.app)), *c.app != 0) << listed.join(u", ").toStdString();

    const QList<StartupItem> items = StartupScanner(roots).scan({});
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].isBroken, c.broken) << testing::PrintToString(items[0]);
    const QString detail = StartupRoom::detail(items[0]).value_or(QString());
    // The label fills "%1" in the expected sentence. Where the table holds "%1" alone, the row of
    // a working item is expected to show just its label.
    EXPECT_EQ(detail.toStdString(), QString::fromUtf8(c.detail).arg(label).toStdString())
        << testing::PrintToString(items[0]);
    // Never "no longer installed" of an application the Apps room lists.
    if (*c.app) {
        EXPECT_FALSE(detail.contains(QStringLiteral("no longer installed"))) << detail.toStdString();
    }
}

// Three outcomes are covered: a working program, a program gone while its application stays, and
// no application known. For instance "/Library/Application Support/Zoom/updater" lies in no
// bundle, but us.zoom.xos leads to zoom.us.app, so the sentence names zoom.us as still installed.
// The function at the end makes each case name part of the test name, so the names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, AgentOfAnApplication,
    testing::Values(
        AppAgentCase{"UpdaterOfAnInstalledApplication", "/Library/Application Support/Zoom/updater", "us.zoom.xos",
                     "zoom.us.app", true,
                     "%1 points to a program that is no longer there, though zoom.us is still installed."},
        AppAgentCase{"ProgramGoneFromAnInstalledBundle", "/Applications/zoom.us.app/Contents/Library/updater", "",
                     "zoom.us.app", true,
                     "%1 points to a program that is no longer there, though zoom.us is still installed."},
        AppAgentCase{"ProgramGoneFromABundleInTheHome", "~/Applications/Notes Pro.app/Contents/MacOS/helper", "",
                     "Notes Pro.app", true,
                     "%1 points to a program that is no longer there, though Notes Pro is still installed."},
        AppAgentCase{"ProgramInTheHomeNamedByItsPath", "~/Applications/Notes Pro.app/Contents/MacOS/Notes Pro", "",
                     "Notes Pro.app", false, "%1"},
        AppAgentCase{"ProgramInTheHomeNamedAsOnTheMac", "/Users/me/Applications/Notes Pro.app/Contents/MacOS/Notes Pro",
                     "", "Notes Pro.app", false, "%1"},
        AppAgentCase{"ProgramOfAnInstalledBundle", "/Applications/zoom.us.app/Contents/MacOS/zoom.us", "",
                     "zoom.us.app", false, "%1"},
        AppAgentCase{"ApplicationGone", "/Applications/Gone.app/Contents/MacOS/Gone", "", "", true,
                     "%1 points to an app that is no longer installed."},
        AppAgentCase{"ApplicationGoneFromTheHome", "~/Applications/Old.app/Contents/MacOS/Old", "", "", true,
                     "%1 points to an app that is no longer installed."},
        AppAgentCase{"UpdaterOfAnApplicationNotInstalled", "/Library/Application Support/Gone/updater",
                     "com.example.gone", "", true, "%1 points to an app that is no longer installed."},
        // The application moved to the other Applications folder: the program the item
        // names is gone, the application is not.
        AppAgentCase{"ProgramOfAnApplicationMovedToTheHome", "/Applications/Notes Pro.app/Contents/MacOS/Notes Pro",
                     "", "Notes Pro.app", true,
                     "%1 points to a program that is no longer there, though Notes Pro is still installed."},
        AppAgentCase{"ProgramOfAnApplicationMovedFromTheHome", "~/Applications/zoom.us.app/Contents/MacOS/zoom.us", "",
                     "zoom.us.app", true,
                     "%1 points to a program that is no longer there, though zoom.us is still installed."},
        // Nothing names an application, so none is known to be installed: the room's
        // sentence of a broken item, whatever applications the Mac holds.
        AppAgentCase{"UpdaterOfNoNamedApplication", "/Library/Application Support/Notes Pro/updater", "", "", true,
                     "%1 points to an app that is no longer installed."},
        AppAgentCase{"UpdaterInTheHomeOfNoNamedApplication", "~/Library/Application Support/Notes Pro/updater", "",
                     "", true, "%1 points to an app that is no longer installed."}),
    [](const testing::TestParamInfo<AppAgentCase>& c) { return std::string(c.param.name); });

struct DisabledCase {
    const char* name;
    const char* output;
    // True stands for disabled. Lines that are not understood must leave no entry at all, rather
    // than one that says enabled.
    StartupScanner::LabelStates expected;
};

void PrintTo(const DisabledCase& value, std::ostream* out)
{
    *out << value.name;
}

class ParseDisabled : public testing::TestWithParam<DisabledCase> {};

TEST_P(ParseDisabled, ReadsTheServiceLines)
{
    EXPECT_EQ(StartupScanner::parseDisabled(QString::fromUtf8(GetParam().output)), GetParam().expected);
}

// "disabled" and "true" give true, "enabled" and "false" give false, and any other word drops the
// line. Words are exact in case and punctuation, though blanks after them are allowed. The label
// ends at the last quote before the arrow: in "\" => x\" => true" the first arrow belongs to the
// label, which is " => x". An empty label is kept, and for a repeated label the later line wins.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseDisabled,
    testing::Values(
        DisabledCase{"FourWords",
                     "disabled services = {\n\t\"com.a\" => disabled\n\t\"com.b\" => enabled\n\t\"com.c\" => true\n"
                     "\t\"com.d\" => maybe\n}\n",
                     {{"com.a", true}, {"com.b", false}, {"com.c", true}}},
        DisabledCase{"Empty", "", {}},
        DisabledCase{"LastLineWins", "\"x\" => true\n\"x\" => false\n", {{"x", false}}},
        DisabledCase{"WordsAreExact", "\"a\" => Disabled\n\"b\" => true,\n\"c\" => \n\"d\" => false  \n",
                     {{"d", false}}},
        DisabledCase{"LabelWithTheSeparatorInside", "\t\" => x\" => true\n", {{" => x", true}}},
        DisabledCase{"EmptyLabel", "\"\" => disabled\n", {{"", true}}},
        DisabledCase{"LabelWithQuotes", "\"a\"b\" => true\n", {{"a\"b", true}}},
        DisabledCase{"NoSeparator", "\"a\" = true\nplain => true\n", {}},
        DisabledCase{"LoginItemAssociationsAreSkipped", "\"com.acme\" => \"com.acme.helper\"\n", {}}));

TEST(ParseDisabledRecorded, ReadsRecordedOutputs)
{
    const StartupScanner::LabelStates user =
        StartupScanner::parseDisabled(QString::fromUtf8(StartupTree::recorded("print-disabled-gui.txt")));
    // Compares the whole map, so a stray entry made from a heading or a closing brace would fail
    // as surely as a missing label.
    EXPECT_EQ(user, (StartupScanner::LabelStates{{"com.apple.FolderActionsDispatcher", false},
                                                 {"local.switched-off", true},
                                                 {"com.example.backup", false},
                                                 {"com.acme.sync.updater", true}}));
    const StartupScanner::LabelStates system =
        StartupScanner::parseDisabled(QString::fromUtf8(StartupTree::recorded("print-disabled-system.txt")));
    EXPECT_EQ(system.size(), 4);
    EXPECT_TRUE(system.value("com.vendor.daemon"));
    // The fallback is true, so a missing label fails the check just as a disabled one does; with
    // the usual fallback of false, an entry that was never parsed would pass unnoticed. The line
    // above needs no such care, since a missing label already gives false there.
    EXPECT_FALSE(system.value("com.apple.screensharing", true));
}

} // namespace
