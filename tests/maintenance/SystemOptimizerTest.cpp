/*
 * Pins down the maintenance catalogue that SystemOptimizer builds for a home folder and a user ID.
 * Most tests ask for it with a fixed home and ID and compare text, so no maintenance command runs;
 * one swaps the process-wide path roots to check the overload without arguments. The Mail
 * operation alone is really executed, against temporary homes with awkward names. Operations are
 * picked by their position in the list, so the first test, which fixes that order, underlies the
 * others.
 */
#include "FixtureFiles.h"
#include "maintenance/SystemOptimizer.h"
#include "platform/PathRoots.h"
#include "platform/UserIdentity.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <ostream>

#include <gtest/gtest.h>

namespace {

const QString lsregister = QStringLiteral(
    "/System/Library/Frameworks/CoreServices.framework/Versions/A/Frameworks/LaunchServices.framework/Versions/A/"
    "Support/lsregister");

TEST(SystemOptimizer, TheEightOperationsInCatalogueOrder)
{
    // Both inputs show up again below: the home inside the Mail script and 501 as the last
    // argument of the disk permissions command.
    const QList<OptimizeOperation> operations = SystemOptimizer::availableOperations(QStringLiteral("/Users/ann"), 501);
    struct Expected {
        const char* name;
        const char* description;
        QString command;
        QStringList arguments;
        bool requiresAuth;
    };
    // The first and the last operation run this same script, so they differ only in name and
    // description.
    const QString dns = QStringLiteral("dscacheutil -flushcache; killall -HUP mDNSResponder");
    const QList<Expected> expected{
        {"Flush DNS Cache", "Clear the local DNS resolver cache to fix stale lookups", "/bin/sh", {"-c", dns}, true},
        {"Free Purgeable Memory", "Force the system to reclaim inactive memory pages", "/usr/sbin/purge", {}, true},
        {"Clear Font Cache", "Remove cached font data to fix rendering issues", "/usr/bin/atsutil",
         {"databases", "-remove"}, true},
        {"Rebuild Spotlight Index", "Re-index the root volume for faster search results", "/usr/bin/mdutil", {"-E", "/"},
         true},
        {"Rebuild Launch Services DB", "Fix duplicate \"Open With\" entries and broken app associations", lsregister,
         {"-kill", "-r", "-domain", "local", "-domain", "system", "-domain", "user"}, false},
        {"Rebuild Mail Index", "Delete and rebuild Mail.app envelope index for faster search", "/bin/sh",
         {"-c", "rm -f '/Users/ann'/Library/Mail/V*/MailData/Envelope\\ Index*"}, false},
        {"Repair Disk Permissions", "Reset home folder permissions and ACLs on the boot volume", "/usr/sbin/diskutil",
         {"resetUserPermissions", "/", "501"}, true},
        {"Reset Network Settings", "Flush DNS and restart mDNSResponder. Does not forget Wi-Fi networks", "/bin/sh",
         {"-c", dns}, true},
    };
    // Stops the test here on a mismatch, because the loop indexes both lists with the same
    // counter.
    ASSERT_EQ(operations.size(), expected.size());
    QSet<QUuid> ids;
    for (qsizetype index = 0; index < expected.size(); ++index) {
        const OptimizeOperation& operation = operations.at(index);
        EXPECT_EQ(operation.name, QString::fromUtf8(expected.at(index).name));
        EXPECT_EQ(operation.description, QString::fromUtf8(expected.at(index).description));
        EXPECT_EQ(operation.command, expected.at(index).command);
        EXPECT_EQ(operation.arguments, expected.at(index).arguments) << operation.name.toStdString();
        EXPECT_EQ(operation.requiresAuth, expected.at(index).requiresAuth);
        EXPECT_FALSE(operation.isSelected);
        EXPECT_EQ(operation.status, OperationStatus::idle());
        // A set drops duplicates, so a size of 8 after the loop proves that no two operations
        // share an ID.
        ids.insert(operation.id);
    }
    EXPECT_EQ(ids.size(), 8);
    // IDs are made anew at each call: one kept from an earlier list finds nothing in a later one.
    for (const OptimizeOperation& again : SystemOptimizer::availableOperations(QStringLiteral("/Users/ann"), 501))
        EXPECT_FALSE(ids.contains(again.id));
}

TEST(SystemOptimizer, BatchLinesOfThePrivilegedOperations)
{
    const QList<OptimizeOperation> operations = SystemOptimizer::availableOperations(QStringLiteral("/Users/ann"), 501);
    QStringList lines;
    for (const OptimizeOperation& operation : operations) {
        if (operation.requiresAuth)
            lines << operation.shellCommand();
    }
    // A script run through /bin/sh appears bare, without its "-c", while the other commands have
    // each argument in single quotes. Launch Services and Mail need no authorization and are left
    // out, so six of the eight remain.
    EXPECT_EQ(lines, (QStringList{"dscacheutil -flushcache; killall -HUP mDNSResponder", "/usr/sbin/purge",
                                  "/usr/bin/atsutil 'databases' '-remove'", "/usr/bin/mdutil '-E' '/'",
                                  "/usr/sbin/diskutil 'resetUserPermissions' '/' '501'",
                                  "dscacheutil -flushcache; killall -HUP mDNSResponder"}));
}

TEST(SystemOptimizer, ReadsTheHomeAndTheUserAtEachCall)
{
    const PathRoots saved = PathRoots::current();
    PathRoots roots = saved;
    roots.home = QStringLiteral("/Users/someone else");
    PathRoots::setCurrent(roots);
    const QList<OptimizeOperation> operations = SystemOptimizer::availableOperations();
    // The roots are shared by the whole process, so they go back before anything is checked and a
    // failed expectation cannot leak the changed home into other tests.
    PathRoots::setCurrent(saved);
    // Argument 0 is "-c" and argument 1 the script. The quotes keep the space in the home inside
    // one shell word.
    EXPECT_EQ(operations.at(5).arguments.at(1),
              QStringLiteral("rm -f '/Users/someone else'/Library/Mail/V*/MailData/Envelope\\ Index*"));
    EXPECT_EQ(operations.at(6).arguments.last(), QString::number(UserIdentity::realUserID()));
}

TEST(SystemOptimizer, ToolsEachOperationNeeds)
{
    const QList<OptimizeOperation> operations = SystemOptimizer::availableOperations(QStringLiteral("/Users/ann"), 501);
    // For the DNS script the tools are the two programs it calls, given by full path, and not the
    // shell. The Mail script below reports /bin/sh itself.
    EXPECT_EQ(SystemOptimizer::requiredTools(operations.at(0)),
              (QStringList{"/usr/bin/dscacheutil", "/usr/bin/killall"}));
    EXPECT_EQ(SystemOptimizer::requiredTools(operations.at(1)), QStringList{"/usr/sbin/purge"});
    EXPECT_EQ(SystemOptimizer::requiredTools(operations.at(4)), QStringList{lsregister});
    EXPECT_EQ(SystemOptimizer::requiredTools(operations.at(5)), QStringList{"/bin/sh"});
    EXPECT_EQ(SystemOptimizer::requiredTools(operations.at(7)), SystemOptimizer::requiredTools(operations.at(0)));
}

class MailHome : public testing::TestWithParam<const char*> {};

// The Mail line removes the envelope index files under any home folder, whatever its
// name holds, and nothing else.
TEST_P(MailHome, RemovesOnlyTheIndexFiles)
{
    QTemporaryDir dir;
    const QString home = dir.path() + u'/' + QString::fromUtf8(GetParam());
    const QString data = home + QStringLiteral("/Library/Mail/V10/MailData/");
    for (const char* name : {"Envelope Index", "Envelope Index-shm", "Envelope Index-wal", "Keep Me"})
        ASSERT_TRUE(FixtureFiles::write(data + QString::fromUtf8(name), QByteArray("x")));
    // Lies under the parent folder, outside the home that is passed in, so it has to survive.
    const QString elsewhere = dir.path() + QStringLiteral("/Library/Mail/V10/MailData/Envelope Index");
    ASSERT_TRUE(FixtureFiles::write(elsewhere, QByteArray("x")));

    const OptimizeOperation mail = SystemOptimizer::availableOperations(home, 501).at(5);
    QProcess shell;
    // A "touch ran" hidden in a home name would create its file here, where the last check looks
    // for it.
    shell.setWorkingDirectory(dir.path());
    shell.start(mail.command, mail.arguments);
    // False if the shell did not start or was still running after ten seconds.
    ASSERT_TRUE(shell.waitForFinished(10'000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    // V* matches V10 and the escaped space plus the star match all three index names, which leaves
    // only the fourth file.
    EXPECT_EQ(QDir(data).entryList(QDir::Files), QStringList{QStringLiteral("Keep Me")});
    EXPECT_TRUE(QFile::exists(elsewhere));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/ran")));
}

// Each name tests the quoting differently: a space would split the word, an apostrophe would end
// the quotes, and the others would be substituted, run as a second command, expanded as a pattern
// or break the line.
INSTANTIATE_TEST_SUITE_P(Homes, MailHome,
                         testing::Values("ann", "Ann Smith", "O'Brien", "$(touch ran)", "`touch ran`", "a;touch ran",
                                         "star*", "line\nfeed"));

} // namespace
