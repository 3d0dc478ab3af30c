/*
 * Checks commands that download an installer and run it against the allowlist and the history
 * scanner. A row is a Form made by admitted(), flagged(), offered() or unread(), which fix the
 * answers expected for its command. The single parameterised test asks for admission, remaining
 * rules and trustable host, and where a host is expected it asks again with that host trusted. The
 * instantiations feed in rows by installer, then by topic: settings, words after the shell, and
 * refs on the raw-content host. Address and command constants are shared between these blocks, so
 * changing one changes rows in several places.
 */
#include "QtPrinters.h"
#include "RuleNames.h"
#include "protection/scan/InstallerAllowlist.h"
#include "protection/scan/ProtectionScanner.h"

#include <gtest/gtest.h>

#include <vector>

// Every installer of the allowlist table in the forms its own project documents, each
// with the near misses of that form: another host, a look-alike host, a second command,
// another pipe stage, a substitution, a redirection, an option the shell would take.
namespace {

using namespace Qt::StringLiterals;

// A command and the answers expected for it. The four helpers below fill the fields by position,
// so a field added or moved here has to be followed in all of them.
struct Form {
    // Becomes the last part of the test's name, so it takes letters, digits and underscores and
    // must be unique within its block.
    const char* name;
    QString command;
    bool admitted = false;              // by the table, with no host trusted
    // Compared as a whole text with ruleNames(), so an empty string demands that no rule is left
    // and "d2" demands that rule and no other.
    QString rules;                      // the history rules left
    // When it is empty, the test demands that no host is offered, which is a check in its own
    // right and not a skipped one.
    std::optional<QString> trustable;  // the host a finding offers to trust
};

// GoogleTest finds this through the namespace of Form, so it has to stay beside the type. Without
// it a failure would show the bytes of the struct in place of the command.
void PrintTo(const Form& value, std::ostream* out)
{
    *out << value.name << ": " << value.command.toStdString();
}

Form admitted(const char* name, const QString& command)
{
    // No host is expected although the command downloads from one: the table already admits it, so
    // there is nothing left to trust.
    return Form{name, command, true, QString(), std::nullopt};
}

// Stays flagged, and offers no host to trust: the form is not recognised, or its host
// is one where anyone can publish.
Form flagged(const char* name, const QString& command)
{
    // The empty host matters as much as the rule: it separates this row from offered(), where the
    // same rule stays but the user is given a way to admit the command.
    return Form{name, command, false, u"d2"_s, std::nullopt};
}

// A recognised form from a host outside the table: flagged, with the offer to trust it.
Form offered(const char* name, const QString& command, const QString& host)
{
    // The host is the bare name, such as get.example.com, without scheme or path. Giving one also
    // switches on the second pass of the test, which trusts it.
    return Form{name, command, false, u"d2"_s, host};
}

// Not admitted, though no rule holds: nothing that follows the download reads it.
Form unread(const char* name, const QString& command)
{
    // The row shows that the two answers are separate: allows() says no, yet the scanner raises
    // nothing, because the shell runs something other than the downloaded text.
    return Form{name, command, false, QString(), std::nullopt};
}

class DocumentedInstaller : public testing::TestWithParam<Form> {};

// Puts one row through the three questions. The first pass trusts no host, so the answers come
// from the table and the shape of the command alone.
TEST_P(DocumentedInstaller, IsAdmittedAndItsNearMissesStayFlagged)
{
    const Form& form = GetParam();
    EXPECT_EQ(InstallerAllowlist::allows(form.command, {}), form.admitted);
    // The scanner is asked as well as the allowlist because one answer does not give the other: an
    // unread row has allows() false and still no rule.
    EXPECT_EQ(ruleNames(ProtectionScanner::historyRules(form.command, {}, true)), form.rules);
    // Asked for every row, so the admitted, flagged and unread ones prove that no host is offered
    // for them.
    EXPECT_EQ(InstallerAllowlist::trustableHost(form.command), form.trustable);
    if (form.trustable) {
        EXPECT_TRUE(InstallerAllowlist::allows(form.command, {*form.trustable}));
        EXPECT_EQ(ruleNames(ProtectionScanner::historyRules(form.command, {*form.trustable}, true)), QString())
            << "trusting the host admits it";
    }
}

// Gives tests readable names, such as
// Homebrew/DocumentedInstaller.IsAdmittedAndItsNearMissesStayFlagged/wrapped, where GoogleTest
// would otherwise number them. Two rows with one name in a block stop the test program at start.
std::string formName(const testing::TestParamInfo<Form>& param)
{
    return param.param.name;
}

// The address without a download command, because the rows place it inside differing quotes and
// substitutions.
const QString brew = u"https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh"_s;

// Here the download is a substitution handed to the shell's -c. The owner and the ref in the path
// count, not just the host: another owner or a commit hash stays flagged, and no host is offered
// since anyone can publish on raw.githubusercontent.com. With ".example" appended it is a
// different host, which can be offered. A second command is caught both after the closing quote
// and inside the substitution. BASH_ENV names a file that bash reads before the script, so that
// assignment is not accepted like NONINTERACTIVE=1.
INSTANTIATE_TEST_SUITE_P(
    Homebrew, DocumentedInstaller,
    testing::Values(admitted("wrapped", u"/bin/bash -c \"$(curl -fsSL "_s + brew + u")\""_s),
                    admitted("unattended", u"NONINTERACTIVE=1 /bin/bash -c \"$(curl -fsSL "_s + brew + u")\""_s),
                    admitted("uninstall",
                             u"/bin/bash -c \"$(curl -fsSL https://raw.githubusercontent.com/Homebrew/install/HEAD/uninstall.sh)\""_s),
                    admitted("uninstallUnattended",
                             u"NONINTERACTIVE=1 /bin/bash -c \"$(curl -fsSL https://raw.githubusercontent.com/Homebrew/install/HEAD/uninstall.sh)\""_s),
                    flagged("pinnedCommit",
                            u"/bin/bash -c \"$(curl -fsSL https://raw.githubusercontent.com/Homebrew/install/3f2a9c1d/install.sh)\""_s),
                    flagged("lookAlikeOwner",
                            u"/bin/bash -c \"$(curl -fsSL https://raw.githubusercontent.com/Homebrew-tap/install/HEAD/install.sh)\""_s),
                    offered("lookAlikeHost",
                            u"/bin/bash -c \"$(curl -fsSL https://raw.githubusercontent.com.example/Homebrew/install/HEAD/install.sh)\""_s,
                            u"raw.githubusercontent.com.example"_s),
                    flagged("secondCommand", u"/bin/bash -c \"$(curl -fsSL "_s + brew + u")\"; id"_s),
                    flagged("secondCommandInside", u"/bin/bash -c \"$(curl -fsSL "_s + brew + u"; id)\""_s),
                    flagged("evaluated", u"eval \"$(curl -fsSL "_s + brew + u")\""_s),
                    flagged("assignmentThatRunsAFile",
                            u"BASH_ENV=/tmp/x /bin/bash -c \"$(curl -fsSL "_s + brew + u")\""_s),
                    flagged("rubyWithItsOwnOptions",
                            u"/usr/bin/ruby -e \"$(curl -fsSL https://raw.githubusercontent.com/Homebrew/install/master/install)\" -r x"_s)),
    formName);

// The project's address on the raw-content host; rows for its own host, install.ohmyz.sh, spell
// that address out.
const QString ohmyzsh = u"https://raw.githubusercontent.com/ohmyzsh/ohmyzsh/master/tools/install.sh"_s;

// After -c and the script, the shell takes the next word as the script's name and passes on the
// rest. The empty "" fills that place, so --unattended reaches the installer. In
// gluedToTheArgument no space precedes the "", so it joins the script and --unattended slips into
// the name's place. An option such as -x or +x in that place is flagged too. Saving with wget -O
// and then running the file is admitted, but saving through ">" is not, and arguments may hold no
// substitution, variable or space.
INSTANTIATE_TEST_SUITE_P(
    OhMyZsh, DocumentedInstaller,
    testing::Values(admitted("curl", u"sh -c \"$(curl -fsSL "_s + ohmyzsh + u")\""_s),
                    admitted("wget", u"sh -c \"$(wget -O- "_s + ohmyzsh + u")\""_s),
                    admitted("wgetOutputLast", u"sh -c \"$(wget "_s + ohmyzsh + u" -O -)\""_s),
                    admitted("unattended", u"sh -c \"$(curl -fsSL "_s + ohmyzsh + u")\" \"\" --unattended"_s),
                    admitted("ownHost", u"sh -c \"$(curl -fsSL https://install.ohmyz.sh/)\""_s),
                    admitted("ownHostWget", u"sh -c \"$(wget -O- https://install.ohmyz.sh/)\""_s),
                    admitted("ownHostUnattended", u"sh -c \"$(curl -fsSL https://install.ohmyz.sh/)\" \"\" --unattended"_s),
                    admitted("ownHostOptions",
                             u"sh -c \"$(curl -fsSL https://install.ohmyz.sh/)\" \"\" --keep-zshrc --skip-chsh"_s),
                    admitted("settings", u"RUNZSH=no CHSH=no sh -c \"$(curl -fsSL https://install.ohmyz.sh/)\""_s),
                    admitted("quotedSetting", u"ZSH=\"~/.zsh\" sh -c \"$(curl -fsSL https://install.ohmyz.sh/)\""_s),
                    admitted("savedThenRun", u"wget -O install.sh https://install.ohmyz.sh && sh install.sh --unattended"_s),
                    flagged("secondCommand",
                            u"sh -c \"$(curl -fsSL https://install.ohmyz.sh/)\" \"\" --unattended; id"_s),
                    flagged("anotherStage",
                            u"sh -c \"$(curl -fsSL https://install.ohmyz.sh/)\" \"\" --unattended | sh"_s),
                    flagged("andThen", u"sh -c \"$(curl -fsSL https://install.ohmyz.sh/)\" \"\" && id"_s),
                    flagged("substitutedArgument", u"sh -c \"$(curl -fsSL https://install.ohmyz.sh/)\" \"$(id)\""_s),
                    flagged("variableArgument", u"sh -c \"$(curl -fsSL https://install.ohmyz.sh/)\" \"\" $FLAGS"_s),
                    flagged("redirected",
                            u"sh -c \"$(curl -fsSL https://install.ohmyz.sh/)\" \"\" --unattended >install.log"_s),
                    flagged("optionForTheName", u"sh -c \"$(curl -fsSL https://install.ohmyz.sh/)\" -x --unattended"_s),
                    flagged("plusOptionForTheName", u"sh -c \"$(curl -fsSL https://install.ohmyz.sh/)\" +x --unattended"_s),
                    flagged("gluedToTheArgument", u"sh -c \"$(curl -fsSL https://install.ohmyz.sh/)\"\"\" --unattended"_s),
                    flagged("argumentWithASpace", u"sh -c \"$(curl -fsSL https://install.ohmyz.sh/)\" \"a b\""_s),
                    flagged("substitutedSetting", u"ZSH=\"$(id)\" sh -c \"$(curl -fsSL https://install.ohmyz.sh/)\""_s),
                    flagged("redirectedThenRun", u"curl -fsSL https://install.ohmyz.sh/ >install.sh && sh install.sh"_s),
                    offered("lookAlikeHost",
                            u"sh -c \"$(curl -fsSL https://install.ohmyz.sh.example/)\" \"\" --unattended"_s,
                            u"install.ohmyz.sh.example"_s),
                    offered("otherHost", u"sh -c \"$(curl -fsSL https://get.example.com/install.sh)\" \"\" --unattended"_s,
                            u"get.example.com"_s)),
    formName);

// The whole download command this time, so that rows can add what follows the pipe or put an
// assignment in front.
const QString rustup = u"curl --proto '=https' --tlsv1.2 -sSf https://sh.rustup.rs"_s;

// "--" ends the shell's own options: in "sh -s -- -y" the -y goes to the installer, while in "sh
// -s -y" the shell would take it. Settings such as BASH_ENV, LD_PRELOAD and PATH change what runs
// before or in place of the shell, and HOME changes where curl looks for its configuration. In the
// two unread rows the bare "|" ends the assignment: "X=1|sh sh" becomes a stage of its own
// followed by "sh sh", which runs a file named sh and leaves the download alone.
INSTANTIATE_TEST_SUITE_P(
    Rustup, DocumentedInstaller,
    testing::Values(admitted("piped", rustup + u" | sh"_s),
                    admitted("yes", rustup + u" | sh -s -- -y"_s),
                    admitted("toolchain", rustup + u" | sh -s -- --default-toolchain nightly --profile minimal -y"_s),
                    admitted("flagsAfterTheAddress", u"curl https://sh.rustup.rs -sSf | sh -s -- -y"_s),
                    admitted("setting", rustup + u" | RUSTUP_INIT_SKIP_PATH_CHECK=yes sh"_s),
                    flagged("optionWithoutTheSeparator", rustup + u" | sh -s -y"_s),
                    flagged("secondCommand", rustup + u" | sh -s -- -y; id"_s),
                    flagged("anotherStage", rustup + u" | sh -s -- -y | tee log"_s),
                    flagged("administrator", rustup + u" | sudo sh -s -- -y"_s),
                    flagged("startupFile", rustup + u" | BASH_ENV=/tmp/x bash"_s),
                    flagged("preloadedLibrary", rustup + u" | LD_PRELOAD=/tmp/x.so sh -s -- -y"_s),
                    flagged("searchPath", rustup + u" | PATH=/tmp/bin sh"_s),
                    flagged("curlConfiguration", u"HOME=/tmp/x "_s + rustup + u" | sh"_s),
                    // Written where it runs at every shell start or on every tick.
                    flagged("writtenIntoAStartupFile", u"echo '"_s + rustup + u" | sh' >> ~/.zshrc"_s),
                    flagged("writtenIntoTheCrontab", u"(crontab -l; echo \"@reboot "_s + rustup + u" | sh\") | crontab -"_s),
                    unread("pipeInASetting", rustup + u" | X=1|sh sh"_s),
                    unread("pipeInALeadingSetting", u"X=1|sh "_s + rustup + u" | sh"_s),
                    offered("lookAlikeHost", u"curl -sSf https://sh.rustup.rs.example | sh -s -- -y"_s,
                            u"sh.rustup.rs.example"_s)),
    formName);

// Bun's installer from either of its hosts: the one its documentation prints today and
// the one it printed before, with the same settings and words.
std::vector<Form> bunForms(const QString& host)
{
    const QString install = u"curl -fsSL https://"_s + host + u"/install"_s;
    // One version word may follow -s, quoted or not. Quotes do not hide an option, since bash
    // receives "-x" as -x, and so that row stays flagged. "bash -s -c id" runs id and never reads
    // the pipe, hence unread. The look-alike is derived from the argument: bun.sh becomes
    // bun.sh.example, and that whole name is the host to be offered.
    return {admitted("piped", install + u" | bash"_s),
            admitted("quotedVersion", install + u" | bash -s \"bun-v1.1.0\""_s),
            admitted("version", install + u" | bash -s bun-v1.1.0"_s),
            admitted("installFolder", install + u" | BUN_INSTALL=/opt/bun bash"_s),
            flagged("optionAfterTheVersion", install + u" | bash -s bun-v1.1.0 -x"_s),
            flagged("quotedOption", install + u" | bash -s \"-x\""_s),
            flagged("plusOption", install + u" | bash -s +x"_s),
            unread("commandOption", install + u" | bash -s -c id"_s),
            flagged("shellOptionFirst", install + u" | bash -x -s bun-v1.1.0"_s),
            flagged("substitutedVersion", install + u" | bash -s \"$(id)\""_s),
            flagged("anotherInstallersSetting", install + u" | DENO_INSTALL=/opt/bun bash"_s),
            flagged("otherPath", u"curl -fsSL https://"_s + host + u"/other | bash -s bun-v1.1.0"_s),
            offered("lookAlikeHost", u"curl -fsSL https://"_s + host + u".example/install | bash -s bun-v1.1.0"_s,
                    host + u".example"_s)};
}

// ValuesIn takes the rows because a function returns them as a vector. The prefixes Bun and BunCom
// keep the tests apart, as both runs use the same row names.
INSTANTIATE_TEST_SUITE_P(Bun, DocumentedInstaller, testing::ValuesIn(bunForms(u"bun.sh"_s)), formName);
INSTANTIATE_TEST_SUITE_P(BunCom, DocumentedInstaller, testing::ValuesIn(bunForms(u"bun.com"_s)), formName);

// An address alone, since the rows fetch it with curl as well as with wget.
const QString uv = u"https://astral.sh/uv/install.sh"_s;

// "env NAME=value sh" does the same as an assignment before the shell, so documented settings pass
// in that place too. An option of env itself, sudo after it, or python3 as the reader does not. A
// version may stand in the path, as in /uv/0.5.9/install.sh. A bare "env sh" is still a recognised
// form, so get.example.com is offered there, but with X=1 added the same host is no longer
// offered.
INSTANTIATE_TEST_SUITE_P(
    Astral, DocumentedInstaller,
    testing::Values(admitted("piped", u"curl -LsSf "_s + uv + u" | sh"_s),
                    admitted("wget", u"wget -qO- "_s + uv + u" | sh"_s),
                    admitted("version", u"curl -LsSf https://astral.sh/uv/0.5.9/install.sh | sh"_s),
                    admitted("ruff", u"curl -LsSf https://astral.sh/ruff/install.sh | sh"_s),
                    admitted("envQuotedSetting", u"curl -LsSf "_s + uv + u" | env UV_INSTALL_DIR=\"/custom/path\" sh"_s),
                    admitted("envSetting", u"curl -LsSf "_s + uv + u" | env UV_NO_MODIFY_PATH=1 sh"_s),
                    flagged("envOption", u"curl -LsSf "_s + uv + u" | env -i sh"_s),
                    flagged("envSubstitution", u"curl -LsSf "_s + uv + u" | env UV_INSTALL_DIR=\"$(id)\" sh"_s),
                    flagged("envPreload", u"curl -LsSf "_s + uv + u" | env LD_PRELOAD=/tmp/x.so sh"_s),
                    flagged("envThenAdministrator", u"curl -LsSf "_s + uv + u" | env UV_NO_MODIFY_PATH=1 sudo sh"_s),
                    flagged("envPython", u"curl -LsSf "_s + uv + u" | env UV_NO_MODIFY_PATH=1 python3 -"_s),
                    flagged("envSecondCommand", u"curl -LsSf "_s + uv + u" | env UV_NO_MODIFY_PATH=1 sh; id"_s),
                    // A host outside the table documents no setting.
                    flagged("otherHostWithASetting", u"curl -LsSf https://get.example.com/install.sh | env X=1 sh"_s),
                    offered("otherHost", u"curl -LsSf https://get.example.com/install.sh | env sh"_s,
                            u"get.example.com"_s)),
    formName);

// The name of the saved file is free, as get-docker.sh and install-docker.sh show, with the file
// run under the name it was saved as. sudo is accepted when it runs the saved file but not when it
// reads the pipe. Saving through ">" is flagged although it leaves the same file as -o.
INSTANTIATE_TEST_SUITE_P(
    Docker, DocumentedInstaller,
    testing::Values(admitted("savedThenRun", u"curl -fsSL https://get.docker.com -o get-docker.sh && sudo sh get-docker.sh"_s),
                    admitted("dryRun", u"curl -fsSL https://get.docker.com -o install-docker.sh && sh install-docker.sh --dry-run"_s),
                    admitted("piped", u"curl -fsSL https://get.docker.com | sh"_s),
                    admitted("wget", u"wget -qO- https://get.docker.com/ | sh"_s),
                    flagged("redirectedThenRun", u"curl -fsSL https://get.docker.com >get-docker.sh && sh get-docker.sh"_s),
                    flagged("administrator", u"curl -fsSL https://get.docker.com | sudo sh"_s)),
    formName);

INSTANTIATE_TEST_SUITE_P(
    Deno, DocumentedInstaller,
    testing::Values(admitted("piped", u"curl -fsSL https://deno.land/install.sh | sh"_s),
                    admitted("version", u"curl -fsSL https://deno.land/install.sh | sh -s v2.0.0"_s),
                    admitted("yes", u"curl -fsSL https://deno.land/install.sh | sh -s -- -y"_s),
                    admitted("formerAddress", u"curl -fsSL https://deno.land/x/install/install.sh | sh -s v1.0.0"_s),
                    flagged("optionAfterTheVersion", u"curl -fsSL https://deno.land/install.sh | sh -s v2.0.0 --force"_s),
                    flagged("andThen", u"curl -fsSL https://deno.land/install.sh | sh -s v2.0.0 && id"_s),
                    flagged("otherPath", u"curl -fsSL https://deno.land/x/other/install.sh | sh -s v1.0.0"_s)),
    formName);

// Ends at the address, so the rows choose the reader, its settings and its arguments.
const QString poetry = u"curl -sSL https://install.python-poetry.org"_s;

// Python reads its program from the pipe when given "-", and the words after it go to that
// program. Without the dash, "python3 --version 1.2.0" prints Python's own version, and "-c x"
// runs x, so both leave the download unread. With "-i -" the pipe is still read and the extra
// option keeps the row flagged. PYTHONPATH would let other modules load in place of the expected
// ones. For this reader with these arguments an unknown host is not offered for trust, unlike the
// shell forms elsewhere.
INSTANTIATE_TEST_SUITE_P(
    Poetry, DocumentedInstaller,
    testing::Values(admitted("piped", poetry + u" | python3 -"_s),
                    admitted("home", poetry + u" | POETRY_HOME=/etc/poetry python3 -"_s),
                    admitted("version", poetry + u" | python3 - --version 1.2.0"_s),
                    // From a repository, which need not be the project's.
                    flagged("git", poetry + u" | python3 - --git https://github.com/python-poetry/poetry.git@master"_s),
                    admitted("uninstall", poetry + u" | python3 - --uninstall"_s),
                    admitted("uninstallSetting", poetry + u" | POETRY_UNINSTALL=1 python3 -"_s),
                    flagged("pythonOption", poetry + u" | python3 -i -"_s),
                    unread("inlineProgram", poetry + u" | python3 -c x"_s),
                    unread("argumentsWithoutTheDash", poetry + u" | python3 --version 1.2.0"_s),
                    flagged("modulePath", poetry + u" | PYTHONPATH=/tmp/x python3 -"_s),
                    flagged("secondCommand", poetry + u" | python3 - --version 1.2.0; id"_s),
                    flagged("otherHost", u"curl -sSL https://get.example.com/install.py | python3 - --version 1.2.0"_s)),
    formName);

// Quotes around the address make no difference. In "bash | bash" the second shell runs whatever
// the first one prints, which is no longer just the installer, so the extra stage is flagged.
INSTANTIATE_TEST_SUITE_P(
    Sdkman, DocumentedInstaller,
    testing::Values(admitted("quotedAddress", u"curl -s \"https://get.sdkman.io\" | bash"_s),
                    admitted("piped", u"curl -s https://get.sdkman.io | bash"_s),
                    flagged("extraStage", u"curl -s https://get.sdkman.io | bash | bash"_s),
                    // An address with a query is never recognised, the installer's own included.
                    flagged("query", u"curl -s \"https://get.sdkman.io?rcupdate=false\" | bash"_s)),
    formName);

// Used with a pipe, a redirection and inside eval, so it holds the command up to the address and
// no further.
const QString claude = u"curl -fsSL https://claude.ai/install.sh"_s;

// One plain word may follow -s: latest, stable or a version such as 1.0.58. The line is judged to
// its end, so a harmless-looking "| tee log" or ">log" after an accepted command keeps it flagged,
// and so does a tee between download and shell. In otherHost the word 1.2.3 does not stop the form
// from being recognised, so get.example.com can still be offered.
INSTANTIATE_TEST_SUITE_P(
    Claude, DocumentedInstaller,
    testing::Values(admitted("piped", claude + u" | bash"_s),
                    admitted("latest", claude + u" | bash -s latest"_s),
                    admitted("stable", claude + u" | bash -s stable"_s),
                    admitted("version", claude + u" | bash -s 1.0.58"_s),
                    flagged("anotherStage", claude + u" | bash -s latest | tee log"_s),
                    flagged("andThen", claude + u" | bash -s latest && id"_s),
                    flagged("substitutedVersion", claude + u" | bash -s $(id)"_s),
                    flagged("redirected", claude + u" | bash -s latest >log"_s),
                    flagged("savedThroughARedirection", claude + u" >install.sh && bash install.sh latest"_s),
                    flagged("keptOnTheWay", claude + u" | tee install.sh | bash -s latest"_s),
                    flagged("evaluated", u"eval \"$("_s + claude + u")\""_s),
                    flagged("otherPath", u"curl -fsSL https://claude.ai/other.sh | bash -s latest"_s),
                    offered("lookAlikeHost", u"curl -fsSL https://claude.ai.example/install.sh | bash -s latest"_s,
                            u"claude.ai.example"_s),
                    offered("otherHost", u"curl -fsSL https://get.example.com/install.sh | bash -s 1.2.3"_s,
                            u"get.example.com"_s)),
    formName);

// With "-o-" curl writes to standard output, so this is a pipe and not a saved file. A version tag
// such as v0.40.1 is accepted as the ref, where the Homebrew block refuses a commit hash. The
// withoutAProfile row puts the whole pipeline inside the quotes of "bash -c", with its setting
// outside them. A quoted value passes if it has no space or substitution, but a quoted "bash" is
// flagged although the shell would run the same program.
INSTANTIATE_TEST_SUITE_P(
    Nvm, DocumentedInstaller,
    testing::Values(
        admitted("curl", u"curl -o- https://raw.githubusercontent.com/nvm-sh/nvm/v0.40.1/install.sh | bash"_s),
        admitted("wget", u"wget -qO- https://raw.githubusercontent.com/nvm-sh/nvm/v0.40.1/install.sh | bash"_s),
        admitted("withoutAProfile",
                 u"PROFILE=/dev/null bash -c 'curl -o- https://raw.githubusercontent.com/nvm-sh/nvm/v0.40.1/install.sh | bash'"_s),
        admitted("quotedSetting",
                 u"curl -o- https://raw.githubusercontent.com/nvm-sh/nvm/v0.40.1/install.sh | NVM_DIR=\"path/to/nvm\" bash"_s),
        flagged("substitutedSetting",
                u"curl -o- https://raw.githubusercontent.com/nvm-sh/nvm/v0.40.1/install.sh | NVM_DIR=\"$(id)\" bash"_s),
        flagged("settingWithASpace",
                u"curl -o- https://raw.githubusercontent.com/nvm-sh/nvm/v0.40.1/install.sh | NVM_DIR=\"a b\" bash"_s),
        flagged("quotedShell",
                u"curl -o- https://raw.githubusercontent.com/nvm-sh/nvm/v0.40.1/install.sh | NVM_DIR=x \"bash\""_s),
        flagged("otherOwner", u"curl -o- https://raw.githubusercontent.com/nvm-sh-x/nvm/v0.40.1/install.sh | bash"_s)),
    formName);

// Two sources lead to this installer: its own host, with no path at all, and a file in the
// project's repository whose name has no .sh ending. The download flags are optional, and the
// extra shell at the end is refused as in the other blocks.
INSTANTIATE_TEST_SUITE_P(
    Pyenv, DocumentedInstaller,
    testing::Values(admitted("piped", u"curl https://pyenv.run | bash"_s),
                    admitted("flags", u"curl -fsSL https://pyenv.run | bash"_s),
                    admitted("installer",
                             u"curl -L https://raw.githubusercontent.com/pyenv/pyenv-installer/master/bin/pyenv-installer | bash"_s),
                    flagged("extraStage", u"curl https://pyenv.run | bash | bash"_s)),
    formName);

// Holds no pipe or shell, because this installer's settings go between the two.
const QString ghcup = u"curl --proto '=https' --tlsv1.2 -sSf https://get-ghcup.haskell.org"_s;

// The long row checks that several settings in a row are accepted, six here, each before the same
// sh. One setting outside the table is enough to flag a command: zsh reads its startup file from
// the folder in ZDOTDIR before it reads the pipe, so the accepted setting beside it does not help.
INSTANTIATE_TEST_SUITE_P(
    Ghcup, DocumentedInstaller,
    testing::Values(
        admitted("piped", ghcup + u" | sh"_s),
        admitted("nonInteractive",
                 ghcup + u" | BOOTSTRAP_HASKELL_NONINTERACTIVE=1 BOOTSTRAP_HASKELL_GHC_VERSION=latest BOOTSTRAP_HASKELL_CABAL_VERSION=latest BOOTSTRAP_HASKELL_INSTALL_STACK=1 BOOTSTRAP_HASKELL_INSTALL_HLS=1 BOOTSTRAP_HASKELL_ADJUST_BASHRC=P sh"_s),
        flagged("zshStartupFolder", ghcup + u" | BOOTSTRAP_HASKELL_NONINTERACTIVE=1 ZDOTDIR=/tmp/x zsh"_s)),
    formName);

// A lone "-" ends the shell's options just as "--" does, so in "sh -s - -f" the -f reaches the
// installer. In "sh -s -f" the shell would take it for itself. In "sh - -f" there is no -s, so -f
// is read as the name of a script to run; the row expects d2 to stay for that as well.
INSTANTIATE_TEST_SUITE_P(
    Stack, DocumentedInstaller,
    testing::Values(admitted("curl", u"curl -sSL https://get.haskellstack.org/ | sh"_s),
                    admitted("wget", u"wget -qO- https://get.haskellstack.org/ | sh"_s),
                    admitted("force", u"curl -sSL https://get.haskellstack.org/ | sh -s - -f"_s),
                    admitted("forceWget", u"wget -qO- https://get.haskellstack.org/ | sh -s - -f"_s),
                    flagged("forceWithoutTheSeparator", u"curl -sSL https://get.haskellstack.org/ | sh -s -f"_s),
                    flagged("scriptNamedAfterTheDash", u"curl -sSL https://get.haskellstack.org/ | sh - -f"_s)),
    formName);

// The address has no path and no closing slash, and must be recognised like that, both alone and
// with an option after "--".
INSTANTIATE_TEST_SUITE_P(
    Julia, DocumentedInstaller,
    testing::Values(admitted("piped", u"curl -fsSL https://install.julialang.org | sh"_s),
                    admitted("yes", u"curl -fsSL https://install.julialang.org | sh -s -- --yes"_s)),
    formName);

// The same option is tried with and without "--". Without it, bash would try to read --skip-setup
// as an option of its own, and the installer would not get it.
INSTANTIATE_TEST_SUITE_P(
    Volta, DocumentedInstaller,
    testing::Values(admitted("piped", u"curl https://get.volta.sh | bash"_s),
                    admitted("skipSetup", u"curl https://get.volta.sh | bash -s -- --skip-setup"_s),
                    flagged("optionWithoutTheSeparator", u"curl https://get.volta.sh | bash -s --skip-setup"_s)),
    formName);

// In "sh -" the dash ends the options and names no file, so the shell reads the pipe as if it
// stood alone. That holds behind env with a setting too. As in the other blocks, the right host
// with a different path, here other.sh, is flagged without an offer.
INSTANTIATE_TEST_SUITE_P(
    Pnpm, DocumentedInstaller,
    testing::Values(admitted("curl", u"curl -fsSL https://get.pnpm.io/install.sh | sh -"_s),
                    admitted("wget", u"wget -qO- https://get.pnpm.io/install.sh | sh -"_s),
                    admitted("version", u"curl -fsSL https://get.pnpm.io/install.sh | env PNPM_VERSION=10.0.0 sh -"_s),
                    // A setting that is a command substitution runs that command first.
                    flagged("substitutedSettings",
                            u"wget -qO- https://get.pnpm.io/install.sh | ENV=\"$HOME/.bashrc\" SHELL=\"$(which bash)\" bash -"_s),
                    flagged("otherPath", u"curl -fsSL https://get.pnpm.io/other.sh | sh -"_s)),
    formName);

// The two look-alike rows differ by one setting. Plain "| sh" from mise.run.example is recognised
// and the host offered; with MISE_VERSION in front of sh no host is offered, because a setting
// counts just for the installer that documents it. The path /zsh is a second accepted address, run
// by sh all the same.
INSTANTIATE_TEST_SUITE_P(
    Mise, DocumentedInstaller,
    testing::Values(admitted("piped", u"curl https://mise.run | sh"_s),
                    admitted("installPath", u"curl https://mise.run | MISE_INSTALL_PATH=/usr/local/bin/mise sh"_s),
                    admitted("version", u"curl https://mise.run | MISE_VERSION=v2024.5.16 sh"_s),
                    admitted("zsh", u"curl https://mise.run/zsh | sh"_s),
                    flagged("lookAlikeHostWithASetting", u"curl https://mise.run.example | MISE_VERSION=v2024.5.16 sh"_s),
                    offered("lookAlikeHost", u"curl https://mise.run.example | sh"_s, u"mise.run.example"_s)),
    formName);

// This installer is saved first and then given to Python by name. The last row starts with an
// accepted download and run and then adds "&& python3 x.py", which shows that a good beginning
// does not admit the rest of the line.
INSTANTIATE_TEST_SUITE_P(
    Pip, DocumentedInstaller,
    testing::Values(admitted("savedThenRun",
                             u"curl -sSL https://bootstrap.pypa.io/get-pip.py -o get-pip.py && python3 get-pip.py"_s),
                    admitted("user", u"curl https://bootstrap.pypa.io/get-pip.py -o get-pip.py && python3 get-pip.py --user"_s),
                    flagged("runsAnotherFile",
                            u"curl https://bootstrap.pypa.io/get-pip.py -o get-pip.py && python3 get-pip.py && python3 x.py"_s)),
    formName);

// An address alone, because the rows put it inside a process substitution as well as before a
// pipe.
const QString nix = u"https://nixos.org/nix/install"_s;

// "sh <(curl ...)" hands the shell a file name to run, so the words after it belong to the
// installer and --daemon needs no "--". In the piped row the shell reads its input instead, and
// the same option has to be written as "-s -- --daemon". What follows the closing bracket is
// checked too: a second command or a substitution there keeps the line flagged.
INSTANTIATE_TEST_SUITE_P(
    Nix, DocumentedInstaller,
    testing::Values(admitted("daemon", u"sh <(curl -L "_s + nix + u") --daemon"_s),
                    admitted("singleUser", u"sh <(curl -L "_s + nix + u") --no-daemon"_s),
                    admitted("protocol", u"sh <(curl --proto '=https' --tlsv1.2 -L "_s + nix + u") --daemon"_s),
                    admitted("piped", u"curl --proto '=https' --tlsv1.2 -sSf -L "_s + nix + u" | sh -s -- --daemon"_s),
                    flagged("secondCommand", u"sh <(curl -L "_s + nix + u") --daemon; id"_s),
                    flagged("substitutedArgument", u"sh <(curl -L "_s + nix + u") $(id)"_s)),
    formName);

// Ends at the address; the rows add the shell and the installer's words.
const QString determinate = u"curl --proto '=https' --tlsv1.2 -sSf -L https://install.determinate.systems/nix"_s;

// This installer takes a command word, install, before its options. The "--" is required even so:
// "sh -s install --no-confirm" stays flagged, as does Deno's version followed by an option.
INSTANTIATE_TEST_SUITE_P(
    Determinate, DocumentedInstaller,
    testing::Values(admitted("install", determinate + u" | sh -s -- install"_s),
                    admitted("determinate", determinate + u" | sh -s -- install --determinate"_s),
                    admitted("noConfirm", determinate + u" | sh -s -- install --no-confirm"_s),
                    flagged("optionWithoutTheSeparator", determinate + u" | sh -s install --no-confirm"_s)),
    formName);

// Settings that an installer documents for unattended runs or for where it installs
// stay admitted; a setting that chooses where the code comes from (a git remote, a base
// address, a proxy or certificate bundle for the download), another installer's
// setting or a value outside its form keeps the download flagged.
INSTANTIATE_TEST_SUITE_P(
    Settings, DocumentedInstaller,
    testing::Values(
        admitted("homebrewCi", u"CI=1 NONINTERACTIVE=1 /bin/bash -c \"$(curl -fsSL "_s + brew + u")\""_s),
        flagged("homebrewGitRemote",
                u"HOMEBREW_BREW_GIT_REMOTE=https://git.example.com/brew.git /bin/bash -c \"$(curl -fsSL "_s + brew + u")\""_s),
        flagged("homebrewCoreRemote", u"NONINTERACTIVE=1 HOMEBREW_CORE_GIT_REMOTE=https://git.example.com/core.git "
                                      u"/bin/bash -c \"$(curl -fsSL "_s + brew + u")\""_s),
        admitted("ohmyzshSwitches", u"RUNZSH=no CHSH=no KEEP_ZSHRC=yes sh -c \"$(curl -fsSL "_s + ohmyzsh + u")\""_s),
        flagged("ohmyzshRemote", u"REMOTE=https://git.example.com/omz.git sh -c \"$(curl -fsSL "_s + ohmyzsh + u")\""_s),
        flagged("ohmyzshRepository", u"REPO=someone/ohmyzsh sh -c \"$(curl -fsSL https://install.ohmyz.sh/)\""_s),
        admitted("uvFolder", u"curl -LsSf "_s + uv + u" | env UV_INSTALL_DIR=/opt/uv sh"_s),
        flagged("uvBaseAddress", u"curl -LsSf "_s + uv + u" | env UV_INSTALLER_GITHUB_BASE_URL=https://git.example.com sh"_s),
        flagged("uvBaseAddressWithoutEnv",
                u"curl -LsSf "_s + uv + u" | UV_INSTALLER_GHE_BASE_URL=https://git.example.com sh"_s),
        admitted("rustupFolder", rustup + u" | CARGO_HOME=/opt/cargo sh -s -- -y"_s),
        flagged("rustupUpdateRoot", rustup + u" | RUSTUP_UPDATE_ROOT=https://dist.example.com/rustup sh -s -- -y"_s),
        flagged("rustupDistServer", rustup + u" | RUSTUP_DIST_SERVER=https://dist.example.com sh"_s),
        flagged("proxyForTheDownload", u"HTTPS_PROXY=http://proxy.example.com:8080 "_s + rustup + u" | sh"_s),
        flagged("certificatesForTheDownload", u"CURL_CA_BUNDLE=/tmp/ca.pem "_s + rustup + u" | sh"_s),
        flagged("proxyForTheWrappedDownload",
                u"https_proxy=http://proxy.example.com:8080 /bin/bash -c \"$(curl -fsSL "_s + brew + u")\""_s),
        flagged("anotherInstallersSetting", rustup + u" | NVM_DIR=/opt/nvm sh"_s),
        flagged("nvmSource", u"curl -o- https://raw.githubusercontent.com/nvm-sh/nvm/v0.40.1/install.sh | "
                             u"NVM_SOURCE=https://git.example.com/nvm.sh bash"_s),
        admitted("miseVersion", u"curl https://mise.run | MISE_VERSION=v2024.5.16 sh"_s),
        flagged("misePathAsVersion", u"curl https://mise.run | MISE_VERSION=../../../someone/mise/releases/x sh"_s),
        admitted("poetryVersion", poetry + u" | POETRY_VERSION=1.8.3 python3 -"_s),
        flagged("poetryAddressAsVersion", poetry + u" | POETRY_VERSION=https://git.example.com/poetry python3 -"_s),
        flagged("unknownSetting", u"curl -fsSL https://get.docker.com | FOO=1 sh"_s)),
    formName);

// After the shell only the documented shapes: nothing, "-", or "-s" (with "--" where
// options follow) and the installer's own words; no file, address, path or other option.
INSTANTIATE_TEST_SUITE_P(
    WordsAfterTheShell, DocumentedInstaller,
    testing::Values(
        unread("bunRunsAFile", u"curl -fsSL https://bun.sh/install | bash install.sh"_s),
        flagged("bunPathAsVersion", u"curl -fsSL https://bun.sh/install | bash -s /tmp/bun"_s),
        flagged("bunTagOutsideItsForm", u"curl -fsSL https://bun.sh/install | bash -s ../../someone/bun/x"_s),
        admitted("bunVersion", u"curl -fsSL https://bun.sh/install | bash -s bun-v1.2.3"_s),
        admitted("poetryVersion", poetry + u" | python3 - --version 1.8.3"_s),
        flagged("poetryGit", poetry + u" | python3 - --git https://git.example.com/poetry.git"_s),
        flagged("poetryPath", poetry + u" | python3 - --path /tmp/poetry"_s),
        flagged("poetryAddressAsVersion", poetry + u" | python3 - --version https://git.example.com/poetry"_s),
        admitted("rustupToolchain", rustup + u" | sh -s -- -y --default-toolchain stable"_s),
        flagged("rustupPathAsToolchain", rustup + u" | sh -s -- -y --default-toolchain /tmp/toolchain"_s),
        flagged("rustupOtherOption", rustup + u" | sh -s -- -y --default-host x86_64-apple-darwin"_s),
        admitted("denoVersion", u"curl -fsSL https://deno.land/install.sh | sh -s v2.1.0"_s),
        flagged("denoAddressAsVersion", u"curl -fsSL https://deno.land/install.sh | sh -s https://dl.example.com/deno.zip"_s),
        admitted("claudeChannel", claude + u" | bash -s stable"_s),
        flagged("claudePath", claude + u" | bash -s /tmp/claude"_s),
        admitted("stackForce", u"curl -sSL https://get.haskellstack.org/ | sh -s - -f"_s),
        flagged("stackFolder", u"curl -sSL https://get.haskellstack.org/ | sh -s - -d /tmp/stack"_s),
        admitted("ohmyzshUnattended", u"sh -c \"$(curl -fsSL "_s + ohmyzsh + u")\" \"\" --unattended"_s),
        flagged("ohmyzshAddress", u"sh -c \"$(curl -fsSL "_s + ohmyzsh + u")\" \"\" https://git.example.com/omz.git"_s),
        admitted("dockerDryRun", u"curl -fsSL https://get.docker.com -o get-docker.sh && sh get-docker.sh --dry-run"_s),
        flagged("dockerMirror", u"curl -fsSL https://get.docker.com -o get-docker.sh && sh get-docker.sh --mirror Aliyun"_s),
        admitted("pipUser", u"curl https://bootstrap.pypa.io/get-pip.py -o get-pip.py && python3 get-pip.py --user"_s),
        flagged("pipIndex", u"curl https://bootstrap.pypa.io/get-pip.py -o get-pip.py && python3 get-pip.py "
                            u"--index-url https://pypi.example.com/simple"_s),
        admitted("nixDaemon", u"sh <(curl -L "_s + nix + u") --daemon"_s),
        flagged("nixOtherOption", u"sh <(curl -L "_s + nix + u") --no-channel-add"_s)),
    formName);

// On the raw-content host, a branch or tag of the project's repository is the project's;
// a pull request, which anyone can open, is not.
INSTANTIATE_TEST_SUITE_P(
    RawContentRefs, DocumentedInstaller,
    testing::Values(
        admitted("branch", u"/bin/bash -c \"$(curl -fsSL https://raw.githubusercontent.com/Homebrew/install/refs/heads/"
                           u"master/install.sh)\""_s),
        admitted("tag", u"curl -o- https://raw.githubusercontent.com/nvm-sh/nvm/refs/tags/v0.40.1/install.sh | bash"_s),
        flagged("pullRequest", u"/bin/bash -c \"$(curl -fsSL https://raw.githubusercontent.com/Homebrew/install/refs/pull/"
                               u"123/head/install.sh)\""_s),
        flagged("pullRequestMerge",
                u"curl -o- https://raw.githubusercontent.com/nvm-sh/nvm/refs/pull/7/merge/install.sh | bash"_s),
        flagged("otherRefs", u"sh -c \"$(curl -fsSL https://raw.githubusercontent.com/ohmyzsh/ohmyzsh/refs/remotes/x/"
                             u"tools/install.sh)\""_s),
        flagged("refsAlone", u"curl -o- https://raw.githubusercontent.com/nvm-sh/nvm/refs/install.sh | bash"_s)),
    formName);

} // namespace
