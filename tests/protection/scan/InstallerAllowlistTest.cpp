/*
 * Checks when a shell line that downloads a script and runs it counts as a known installer. The
 * checks go from narrow to wide: structuralHit reduces a line of an accepted form to host and
 * path, isTableAllowed judges such a pair, allows answers for a whole line and takes extra trusted
 * hosts, and historyRules shows which rules remain for a full command. isSharedHost limits what
 * those extra hosts can do, and trustableHost tells which host a line could offer. Many rows are
 * near pairs, where one changed word turns acceptance into refusal.
 */
#include "QtPrinters.h"
#include "RuleNames.h"
#include "protection/scan/InstallerAllowlist.h"
#include "protection/scan/ProtectionScanner.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// Holds a line and the address expected from it. An empty hit means the line must be refused, so a
// row cannot say why it was refused, only that it was.
struct HitCase {
    const char* name;
    QString line;
    std::optional<InstallerAllowlist::Hit> hit;
};

void PrintTo(const HitCase& value, std::ostream* out)
{
    *out << value.name;
}

class StructuralHit : public testing::TestWithParam<HitCase> {};

// Recognition concerns form alone: get.example.com lines give a hit here, although allows()
// refuses the same host further down until it is listed as trusted.
TEST_P(StructuralHit, RecognisesOnlyTheStrictForm)
{
    const std::optional<InstallerAllowlist::Hit> hit = InstallerAllowlist::structuralHit(GetParam().line);
    // This has to be an assertion that ends the test. The block below checks only the actual hit
    // before it dereferences the expected one too, which would be undefined behaviour if the row
    // held nullopt.
    ASSERT_EQ(hit.has_value(), GetParam().hit.has_value()) << qPrintable(GetParam().line);
    if (hit) {
        EXPECT_EQ(hit->host, GetParam().hit->host);
        EXPECT_EQ(hit->path, GetParam().hit->path);
    }
}

const QString rustup = u"https://sh.rustup.rs"_s;
const InstallerAllowlist::Hit rustupHit{u"sh.rustup.rs"_s, u"/"_s};
const InstallerAllowlist::Hit exampleHit{u"get.example.com"_s, u"/install.sh"_s};
// Rows splice this between fragments, so what varies is the text around the address. It must split
// into exactly exampleHit, or the accepting rows fail together.
const QString example = u"https://get.example.com/install.sh"_s;

// Small differences decide. -fsSL passes, but -fsSLo x adds an output file and is refused. wget -O
// - writes to standard output and passes, while curl's -O takes no file name, so curl -O - is
// refused. GET.Example.com comes back in lower case. Settings count per host: MISE_VERSION before
// sh passes for mise.run, but VERSION before sh is refused for get.example.com. python3 is
// accepted for install.python-poetry.org and refused for the example host.
INSTANTIATE_TEST_SUITE_P(
    Shapes, StructuralHit,
    testing::Values(
        HitCase{"homebrewWrapped",
                u"/bin/bash -c \"$(curl -fsSL https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh)\""_s,
                InstallerAllowlist::Hit{u"raw.githubusercontent.com"_s, u"/Homebrew/install/HEAD/install.sh"_s}},
        HitCase{"pipedSh", u"curl -fsSL "_s + example + u" | sh"_s, exampleHit},
        HitCase{"pipedBinBash", u"curl -fsSL "_s + example + u" | /bin/bash"_s, exampleHit},
        HitCase{"pipedUsrBinZsh", u"curl -fsSL "_s + example + u" | /usr/bin/zsh"_s, exampleHit},
        HitCase{"sudoSh", u"curl -fsSL "_s + example + u" | sudo sh"_s, std::nullopt},
        HitCase{"shDashS", u"curl -fsSL "_s + example + u" | sh -s"_s, std::nullopt},
        HitCase{"teeAfter", u"curl -fsSL "_s + example + u" | sh | tee"_s, std::nullopt},
        HitCase{"clusterWithOutput", u"curl -fsSLo x "_s + example + u" | sh"_s, std::nullopt},
        HitCase{"insecure", u"curl -k "_s + example + u" | sh"_s, std::nullopt},
        HitCase{"outputAfter", u"curl "_s + example + u" -o x | sh"_s, std::nullopt},
        HitCase{"rustupProto", u"curl --proto '=https' --tlsv1.2 -sSf "_s + rustup + u" | sh"_s, rustupHit},
        HitCase{"wgetQuietStdout", u"wget -qO- "_s + example + u" | sh"_s, exampleHit},
        HitCase{"wgetDashO", u"wget -O - "_s + example + u" | bash"_s, exampleHit},
        HitCase{"curlDashO", u"curl -O - "_s + example + u" | sh"_s, std::nullopt},
        HitCase{"quotedAddress", u"curl -fsSL '"_s + example + u"' | sh"_s, exampleHit},
        HitCase{"doubleQuotedAddress", u"curl -fsSL \""_s + example + u"\" | sh"_s, exampleHit},
        HitCase{"quotedCurl", u"'curl' "_s + example + u" | sh"_s, std::nullopt},
        HitCase{"quotedShell", u"curl "_s + example + u" | 'sh'"_s, std::nullopt},
        HitCase{"quoteInside", u"curl x'"_s + example + u"' | sh"_s, std::nullopt},
        HitCase{"twoBars", u"curl "_s + example + u" || sh"_s, std::nullopt},
        HitCase{"semicolon", u"curl "_s + example + u" | sh;"_s, std::nullopt},
        HitCase{"redirection", u"curl "_s + example + u" 2>/dev/null | sh"_s, std::nullopt},
        HitCase{"dollar", u"curl "_s + example + u"$x | sh"_s, std::nullopt},
        HitCase{"glob", u"curl "_s + example + u"* | sh"_s, std::nullopt},
        HitCase{"httpScheme", u"curl http://get.example.com/install.sh | sh"_s, std::nullopt},
        HitCase{"port", u"curl https://get.example.com:8443/install.sh | sh"_s, std::nullopt},
        HitCase{"userInformation", u"curl https://me@get.example.com/install.sh | sh"_s, std::nullopt},
        HitCase{"fragment", u"curl https://get.example.com/install.sh#x | sh"_s, std::nullopt},
        HitCase{"ipHost", u"curl https://192.168.1.2/install.sh | sh"_s, std::nullopt},
        HitCase{"trailingDotHost", u"curl https://get.example.com./install.sh | sh"_s, std::nullopt},
        HitCase{"punycodeHost", u"curl https://xn--e1afmkfd.example/install.sh | sh"_s, std::nullopt},
        HitCase{"encodedDot", u"curl https://get.example.com/%2E%2E/install.sh | sh"_s, std::nullopt},
        HitCase{"dotDotPath", u"curl https://get.example.com/a/../install.sh | sh"_s, std::nullopt},
        HitCase{"noPath", u"curl https://get.example.com | sh"_s,
                InstallerAllowlist::Hit{u"get.example.com"_s, u"/"_s}},
        HitCase{"upperCaseHost", u"curl https://GET.Example.com/install.sh | sh"_s, exampleHit},
        HitCase{"poetryPython", u"curl -sSL https://install.python-poetry.org | python3 -"_s,
                InstallerAllowlist::Hit{u"install.python-poetry.org"_s, u"/"_s}},
        HitCase{"otherPython", u"curl -sSL "_s + example + u" | python3"_s, std::nullopt},
        HitCase{"wrappedWithAssignment",
                u"NONINTERACTIVE=1 /bin/bash -c \"$(curl -fsSL https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh)\""_s,
                InstallerAllowlist::Hit{u"raw.githubusercontent.com"_s, u"/Homebrew/install/HEAD/install.sh"_s}},
        // A host outside the table documents no setting, so none is part of its form.
        HitCase{"pipedWithAssignments", u"CI=1 FOO=bar curl -fsSL "_s + example + u" | sh"_s, std::nullopt},
        HitCase{"pipedWithoutAssignments", u"curl -fsSL "_s + example + u" | sh"_s, exampleHit},
        HitCase{"quotedAssignment", u"FOO=\"a b\" curl -fsSL "_s + example + u" | sh"_s, std::nullopt},
        HitCase{"assignmentWithSubstitution", u"FOO=$(id) curl -fsSL "_s + example + u" | sh"_s, std::nullopt},
        HitCase{"assignmentBeforeTheShell", u"curl -fsSL "_s + example + u" | VERSION=v2024.5.16 sh"_s, std::nullopt},
        HitCase{"documentedAssignmentBeforeTheShell", u"curl https://mise.run | MISE_VERSION=v2024.5.16 sh"_s,
                InstallerAllowlist::Hit{u"mise.run"_s, u"/"_s}},
        HitCase{"shellReadingDash", u"curl -fsSL "_s + example + u" | sh -"_s, exampleHit},
        HitCase{"shellDashAndMore", u"curl -fsSL "_s + example + u" | sh - -y"_s, std::nullopt},
        HitCase{"processSubstitution", u"bash <(curl -fsSL "_s + example + u")"_s, exampleHit},
        HitCase{"processSubstitutionSh", u"sh <(curl -L "_s + example + u") --daemon"_s, exampleHit},
        HitCase{"processSubstitutionVariable", u"bash <(curl -fsSL "_s + example + u") $x"_s, std::nullopt},
        HitCase{"processSubstitutionTwoCommands", u"bash <(curl -fsSL "_s + example + u"; id)"_s, std::nullopt},
        HitCase{"processSubstitutionPiped", u"bash <(curl -fsSL "_s + example + u") | tee log"_s, std::nullopt},
        HitCase{"singleQuotedShell",
                u"PROFILE=/dev/null bash -c 'curl -o- https://raw.githubusercontent.com/nvm-sh/nvm/v0.40.1/install.sh | bash'"_s,
                InstallerAllowlist::Hit{u"raw.githubusercontent.com"_s, u"/nvm-sh/nvm/v0.40.1/install.sh"_s}},
        HitCase{"singleQuotedTwoCommands", u"bash -c 'curl -fsSL "_s + example + u" | sh; id'"_s, std::nullopt},
        HitCase{"rubyWrapped",
                u"/usr/bin/ruby -e \"$(curl -fsSL https://raw.githubusercontent.com/Homebrew/install/master/install)\""_s,
                InstallerAllowlist::Hit{u"raw.githubusercontent.com"_s, u"/Homebrew/install/master/install"_s}}),
    [](const testing::TestParamInfo<HitCase>& param) { return std::string(param.param.name); });

// Calls the lookup with host and path already split, so no command form is involved and a failure
// here points at the table rather than at the parsing.
TEST(InstallerAllowlistTable, AdmitsKnownInstallersAndRejectsPinnedCommits)
{
    EXPECT_TRUE(InstallerAllowlist::isTableAllowed(u"raw.githubusercontent.com"_s, u"/Homebrew/install/HEAD/install.sh"_s));
    // Owner, repository and branch are what matter on this host: the made-up file name x.sh still
    // passes below ohmyzsh/ohmyzsh/master.
    EXPECT_TRUE(InstallerAllowlist::isTableAllowed(u"raw.githubusercontent.com"_s, u"/ohmyzsh/ohmyzsh/master/x.sh"_s));
    // The third segment has the look of an abbreviated commit hash, seven hexadecimal digits, and
    // is refused. The release-1.0 reference in the next check passes, so a reference need not be
    // HEAD or master.
    EXPECT_FALSE(InstallerAllowlist::isTableAllowed(u"raw.githubusercontent.com"_s, u"/Homebrew/install/3f2a9c1/i.sh"_s));
    EXPECT_TRUE(InstallerAllowlist::isTableAllowed(u"raw.githubusercontent.com"_s, u"/nvm-sh/nvm/release-1.0/i.sh"_s));
    EXPECT_FALSE(InstallerAllowlist::isTableAllowed(u"raw.githubusercontent.com"_s, u"/evil/install/HEAD/i.sh"_s));
    // Paths keep their letter case, unlike host names, so homebrew does not stand in for Homebrew.
    EXPECT_FALSE(InstallerAllowlist::isTableAllowed(u"raw.githubusercontent.com"_s, u"/homebrew/install/HEAD/i.sh"_s));
    EXPECT_TRUE(InstallerAllowlist::isTableAllowed(u"sh.rustup.rs"_s, u"/"_s));
    // For bun.sh and bun.com the exact path counts: /install passes and /other does not, so
    // knowing the host is not enough.
    EXPECT_TRUE(InstallerAllowlist::isTableAllowed(u"bun.sh"_s, u"/install"_s));
    EXPECT_FALSE(InstallerAllowlist::isTableAllowed(u"bun.sh"_s, u"/other"_s));
    EXPECT_TRUE(InstallerAllowlist::isTableAllowed(u"bun.com"_s, u"/install"_s));
    EXPECT_FALSE(InstallerAllowlist::isTableAllowed(u"bun.com"_s, u"/other"_s));
}

// Each toolchain's installer as its project documents it.
TEST(InstallerAllowlistTable, AdmitsTheOfficialToolchainInstallersAsDocumented)
{
    // The trusted list is empty, so each command has to pass through its form and the table alone.
    // EXPECT_TRUE lets the loop go on after a failure, which is why the command is printed with
    // it.
    for (const QString& command : {
             u"curl https://pyenv.run | bash"_s,
             u"curl -L https://raw.githubusercontent.com/pyenv/pyenv-installer/master/bin/pyenv-installer | bash"_s,
             u"curl -fsSL https://deno.land/x/install/install.sh | sh"_s,
             u"curl --proto '=https' --tlsv1.2 -sSf https://get-ghcup.haskell.org | sh"_s,
             u"curl -sSL https://get.haskellstack.org/ | sh"_s,
             u"curl -fsSL https://install.julialang.org | sh"_s,
             u"curl https://get.volta.sh | bash"_s,
             u"curl -fsSL https://get.pnpm.io/install.sh | sh -"_s,
             u"wget -qO- https://get.pnpm.io/install.sh | sh -"_s,
             u"curl https://mise.run | sh"_s,
         })
        EXPECT_TRUE(InstallerAllowlist::allows(command, {})) << qPrintable(command);
    // Each as specific as its project: other paths of a shared host stay out.
    for (const QString& command : {
             // The forms here are ones accepted above, leaving the address as the reason for
             // refusal. pyenv-fork begins with pyenv, so an owner has to match as a whole path
             // segment and not as a prefix.
             u"curl -fsSL https://deno.land/x/other/install.sh | sh"_s,
             u"curl -fsSL https://get.pnpm.io/other.sh | sh"_s,
             u"curl -L https://raw.githubusercontent.com/pyenv-fork/x/HEAD/i.sh | bash"_s,
         })
        EXPECT_FALSE(InstallerAllowlist::allows(command, {})) << qPrintable(command);
    // get.pnpm.io counts as shared although the table admits a script on it. The table is then the
    // only way in, because trusting a shared host by name has no effect.
    EXPECT_TRUE(InstallerAllowlist::isSharedHost(u"get.pnpm.io"_s));
    EXPECT_FALSE(InstallerAllowlist::isSharedHost(u"pyenv.run"_s));
    EXPECT_FALSE(InstallerAllowlist::isSharedHost(u"mise.run"_s));
}

TEST(InstallerAllowlistTable, SharedHostsAreThoseAnyoneCanPublishOn)
{
    // Subdomains count as well: bucket.s3.amazonaws.com is shared whatever the bucket is called.
    // bun.sh, bun.com and deno.land are here too, which keeps their other paths from being
    // admitted through the trusted list.
    for (const QString& host : {u"github.com"_s, u"gist.github.com"_s, u"gitlab.com"_s, u"pastebin.com"_s,
                                u"raw.githubusercontent.com"_s, u"githubusercontent.com"_s,
                                u"bucket.s3.amazonaws.com"_s, u"bun.sh"_s, u"bun.com"_s, u"deno.land"_s, u"claude.ai"_s})
        EXPECT_TRUE(InstallerAllowlist::isSharedHost(host)) << qPrintable(host);
    // notgithub.com ends with the letters of github.com but has no dot before them, so a suffix
    // match must begin at a label boundary. A plain endsWith on the name would fail this case.
    for (const QString& host : {u"sh.rustup.rs"_s, u"install.ohmyz.sh"_s, u"astral.sh"_s, u"get.docker.com"_s,
                                u"install.python-poetry.org"_s, u"get.sdkman.io"_s, u"notgithub.com"_s})
        EXPECT_FALSE(InstallerAllowlist::isSharedHost(host)) << qPrintable(host);
}

TEST(InstallerAllowlistTable, TrustedHostsCountOnlyWhenNotShared)
{
    // The same line is judged twice and only the trusted list differs, so the change from refused
    // to admitted comes from the list alone.
    const QString own = u"curl -fsSL "_s + example + u" | sh"_s;
    EXPECT_FALSE(InstallerAllowlist::allows(own, {}));
    EXPECT_TRUE(InstallerAllowlist::allows(own, {u"get.example.com"_s}));
    const QString gist = u"curl -fsSL https://gist.github.com/x/install.sh | sh"_s;
    // The list names this very host and the line is still refused, because being shared outranks
    // being trusted.
    EXPECT_FALSE(InstallerAllowlist::allows(gist, {u"gist.github.com"_s}));
    // This value is the host that could go into the trusted list. It is empty for the shared gist
    // host, where listing it would change nothing, and also for localhost, though that line has
    // the ordinary piped form.
    EXPECT_EQ(InstallerAllowlist::trustableHost(own), std::optional<QString>(u"get.example.com"_s));
    EXPECT_EQ(InstallerAllowlist::trustableHost(gist), std::nullopt);
    EXPECT_EQ(InstallerAllowlist::trustableHost(u"curl https://localhost/x | sh"_s), std::nullopt);
}

// Pins the length limit from both sides with trailing spaces, which do not affect recognition by
// themselves, as the second check shows.
TEST(InstallerAllowlistTable, LongLinesAreNeverRecognised)
{
    const QString line = u"curl -fsSL "_s + example + u" | sh"_s;
    // The line has 50 characters, so 16,335 spaces bring it to 16,385, one more than the longest
    // accepted length.
    QString padded = line + QString(16'385 - line.size(), u' ');
    EXPECT_EQ(InstallerAllowlist::structuralHit(padded), std::nullopt);
    // Removing one space leaves 16,384 characters, which is still accepted, so the limit is
    // inclusive. A change of the limit needs both checks moved together.
    padded.chop(1);
    EXPECT_TRUE(InstallerAllowlist::structuralHit(padded).has_value());
}

// Expects the outcome for a whole command rather than a split address, so rows can hold guards,
// chained commands and saved files around the download.
struct FormCase {
    const char* name;
    QString command;
    QString rules;  // the history rules left: empty when the installer is admitted
};

void PrintTo(const FormCase& value, std::ostream* out)
{
    *out << value.name;
}

class InstallerForms : public testing::TestWithParam<FormCase> {};

// Goes through the scanner instead of the allowlist, so it also proves that the scanner consults
// the allowlist before it reports a download that is run.
TEST_P(InstallerForms, StayAdmittedAsTheirProjectsDocumentThem)
{
    // The rules are compared as one string, so an extra rule fails a row just as a missing one
    // does. QString treats null and empty as equal, so either will do for no rules.
    EXPECT_EQ(ruleNames(ProtectionScanner::historyRules(GetParam().command, {}, true)), GetParam().rules)
        << qPrintable(GetParam().command);
}

// The rows up to pipsInstaller expect no rule, and the rest expect d2. sh -s -- -y passes for
// sh.rustup.rs, but sh -s -y without the separator does not. A guard such as [ -d ~/.tool ] ||
// neither helps nor harms: the host after it decides, unless the guard itself downloads. A saved
// script may be run once, even through sudo, which the piped form refuses; running r.sh a second
// time brings d2 back despite the known host.
INSTANTIATE_TEST_SUITE_P(
    Documented, InstallerForms,
    testing::Values(
        FormCase{"shellOptionsAfterDashS", u"curl --proto '=https' --tlsv1.2 -sSf https://sh.rustup.rs | sh -s -- -y"_s,
                 u""_s},
        FormCase{"longOptionsAfterDashS",
                 u"curl --proto '=https' --tlsv1.2 -sSf https://sh.rustup.rs | bash -s -- -y --no-modify-path"_s, u""_s},
        FormCase{"determinateNix",
                 u"curl --proto '=https' --tlsv1.2 -sSf -L https://install.determinate.systems/nix | sh -s -- install"_s,
                 u""_s},
        FormCase{"nixProcessSubstitution", u"sh <(curl --proto '=https' --tlsv1.2 -L https://nixos.org/nix/install) --daemon"_s,
                 u""_s},
        FormCase{"directoryGuard",
                 u"[ -d ~/.oh-my-zsh ] || sh -c \"$(curl -fsSL https://raw.githubusercontent.com/ohmyzsh/ohmyzsh/master/tools/install.sh)\""_s,
                 u""_s},
        FormCase{"variableInTheGuard", u"[ -d \"$HOME/.sdkman\" ] || curl -s https://get.sdkman.io | bash"_s, u""_s},
        FormCase{"commandGuard",
                 u"command -v rustup >/dev/null 2>&1 || curl --proto '=https' --tlsv1.2 -sSf https://sh.rustup.rs | sh -s -- -y"_s,
                 u""_s},
        FormCase{"ifGuard",
                 u"if ! command -v brew >/dev/null; then /bin/bash -c \"$(curl -fsSL https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh)\"; fi"_s,
                 u""_s},
        FormCase{"fishSource", u"curl -fsSL https://pyenv.run | source"_s, u""_s},
        FormCase{"savedThenRun", u"curl -fsSL https://get.docker.com -o get-docker.sh && sudo sh get-docker.sh"_s, u""_s},
        FormCase{"savedByWget", u"wget -O install.sh https://install.ohmyz.sh && sh ./install.sh --unattended"_s, u""_s},
        FormCase{"pipsInstaller", u"curl -sSL https://bootstrap.pypa.io/get-pip.py -o get-pip.py && python3 get-pip.py"_s,
                 u""_s},
        FormCase{"sharedHostWithDashS",
                 u"curl -fsSL https://raw.githubusercontent.com/someone/tool/main/install.sh | sh -s -- -y"_s, u"d2"_s},
        FormCase{"unknownHostGuarded", u"[ -d ~/.tool ] || curl -fsSL https://x.example/i.sh | sh"_s, u"d2"_s},
        FormCase{"guardThatDownloads",
                 u"command -v $(curl -fsSL https://x.example/c) || curl -fsSL https://x.example/i.sh | sh"_s, u"d2"_s},
        FormCase{"unknownHostSaved", u"curl -fsSL https://x.example/i.sh -o i.sh && sh i.sh"_s, u"d2"_s},
        FormCase{"savedThenMore", u"curl -fsSL https://sh.rustup.rs -o r.sh && sh r.sh && sh r.sh"_s, u"d2"_s},
        FormCase{"pythonForAShellScript", u"curl -fsSL https://x.example/i.py -o i.py && python3 i.py"_s, u"d2"_s},
        FormCase{"shellOptionsWithoutTheSeparator", u"curl -sSf https://sh.rustup.rs | sh -s -y"_s, u"d2"_s}),
    [](const testing::TestParamInfo<FormCase>& param) { return std::string(param.param.name); });

} // namespace
