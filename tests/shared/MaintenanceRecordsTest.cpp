/*
 * Checks the value records behind maintenance tasks and startup items. A table fixes the exact
 * text that shellCommand builds from a command and its arguments, and a second test runs such text
 * through a real shell to show that the quoting holds. The rest pins down equality: which fields
 * make two records differ, and which leave the identity alone.
 */
#include "shared/OptimizeOperation.h"
#include "shared/StartupItem.h"

#include <QProcess>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct ShellLineCase {
    const char* command;
    QStringList arguments;
    const char* line;
};

void PrintTo(const ShellLineCase& value, std::ostream* out)
{
    *out << value.command << " " << value.arguments.join(u' ').toStdString();
}

class ShellCommand : public testing::TestWithParam<ShellLineCase> {};

TEST_P(ShellCommand, MakesOneShellLine)
{
    OptimizeOperation operation;
    operation.command = QString::fromUtf8(GetParam().command);
    operation.arguments = GetParam().arguments;
    EXPECT_EQ(operation.shellCommand(), QString::fromUtf8(GetParam().line));
}

// Arguments are wrapped in single quotes, the command is not. A quote inside an argument closes
// the quoting, adds an escaped quote and reopens it; an empty argument stays visible as ''. Only
// /bin/sh with -c first and a script after it yields the bare script, dropping what follows, so
// "extra" vanishes. With -c alone, with -x before it or with /bin/bash, the ordinary quoting
// applies.
INSTANTIATE_TEST_SUITE_P(
    Table, ShellCommand,
    testing::Values(
        ShellLineCase{"/usr/bin/mdutil", {"-E", "/"}, "/usr/bin/mdutil '-E' '/'"},
        ShellLineCase{"/bin/echo", {"it's"}, "/bin/echo 'it'\\''s'"},
        ShellLineCase{"/bin/echo", {""}, "/bin/echo ''"},
        ShellLineCase{"/usr/sbin/purge", {}, "/usr/sbin/purge"},
        ShellLineCase{"/bin/sh",
                      {"-c", "dscacheutil -flushcache; killall -HUP mDNSResponder"},
                      "dscacheutil -flushcache; killall -HUP mDNSResponder"},
        ShellLineCase{"/bin/sh", {"-c", "echo one", "extra"}, "echo one"},
        ShellLineCase{"/bin/sh", {"-c"}, "/bin/sh '-c'"},
        ShellLineCase{"/bin/sh", {"-x", "-c", "echo"}, "/bin/sh '-x' '-c' 'echo'"},
        ShellLineCase{"/bin/bash", {"-c", "echo hi"}, "/bin/bash '-c' 'echo hi'"}));

// The shell must hand every argument to the program unchanged, whatever it holds.
TEST(OptimizeOperation, ShellPassesArgumentsThroughUnchanged)
{
    OptimizeOperation operation;
    operation.command = QStringLiteral("/usr/bin/printf");
    // printf reuses its format for each remaining argument, so every one comes out followed by a
    // bar. The empty argument shows as two bars in a row, and a lost or split one would change the
    // output.
    operation.arguments = {QStringLiteral("%s|"), QStringLiteral("it's"), QStringLiteral("$(id) `id` ; rm -rf x"),
                           QStringLiteral(""), QStringLiteral("a\nb")};
    QProcess shell;
    // QProcess passes its argument list without a shell, so the text is parsed by a shell exactly
    // once, here.
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), operation.shellCommand()});
    ASSERT_TRUE(shell.waitForFinished(10'000));
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), QStringLiteral("it's|$(id) `id` ; rm -rf x||a\nb|"));
}

TEST(OperationStatus, ComparesCaseAndText)
{
    using Status = OptimizeOperation::OperationStatus;
    EXPECT_EQ(Status(), Status::idle());
    EXPECT_NE(Status::idle(), Status::running());
    EXPECT_EQ(Status::success(QStringLiteral("Done")), Status::success(QStringLiteral("Done")));
    EXPECT_NE(Status::success(QStringLiteral("Done")), Status::success(QStringLiteral("Finished")));
    // Equal text is not enough: the case must match too.
    EXPECT_NE(Status::success(QStringLiteral("x")), Status::failed(QStringLiteral("x")));
    EXPECT_EQ(Status::failed(QStringLiteral("Needs a password")).text(), QStringLiteral("Needs a password"));
    EXPECT_TRUE(Status::running().text().isEmpty());

    OptimizeOperation first;
    first.name = QStringLiteral("Flush DNS Cache");
    OptimizeOperation second = first;
    EXPECT_EQ(first, second);
    second.status = Status::running();
    EXPECT_NE(first, second);  // operations that differ only in status
}

TEST(StartupItem, IdentifiedByItsPropertyListPath)
{
    StartupItem item{.label = QStringLiteral("com.example.agent"),
                     .plistPath = QStringLiteral("/Users/me/Library/LaunchAgents/com.example.agent.plist"),
                     .group = StartupGroup::yourAccount,
                     .programPath = QStringLiteral("/usr/local/bin/agent")};
    // The copy differs only in isDisabled, which counts for equality but not for id().
    StartupItem disabled = item;
    disabled.isDisabled = true;
    EXPECT_NE(item, disabled);
    EXPECT_EQ(item.id(), disabled.id());
    EXPECT_EQ(item.id(), item.plistPath);
}

} // namespace
