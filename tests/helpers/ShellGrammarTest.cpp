#include "ShellGrammar.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Shell code and how the administrator helper's grammar reads it: the commands it parts, each
// as its words joined by "|" (a word only the shell knows marked "?"), and the first construct
// it does not read, if any.
struct ReadCode {
    const char* name;
    const char* code;
    const char* commands;      // "echo|hi;ls" for two commands
    const char* unread = "";   // the construct not read ("" where all was)
    bool whole = true;         // the reading went to the end
};

void PrintTo(const ReadCode& value, std::ostream* out)
{
    *out << value.name;
}

std::string shown(const ShellCode& code)
{
    std::string text;
    for (const ShellCommand& command : code.commands) {
        if (!text.empty())
            text += ';';
        for (size_t index = 0; index < command.words.size(); ++index)
            text += (index > 0 ? "|" : "") + std::string(command.words[index].known() ? "" : "?") + command.words[index].text;
    }
    return text;
}

class ShellGrammar : public testing::TestWithParam<ReadCode> {};

TEST_P(ShellGrammar, ReadsOnlyWhatItKnowsWhole)
{
    const ShellCode code = readShellCode(GetParam().code);
    EXPECT_EQ(shown(code), GetParam().commands);
    EXPECT_EQ(code.unread.value_or(""), GetParam().unread);
    EXPECT_EQ(code.whole, GetParam().whole);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShellGrammar,
    testing::Values(
        ReadCode{"PlainCommands", "sleep 5; exec /usr/sbin/vendord --flag", "sleep|5;exec|/usr/sbin/vendord|--flag"},
        ReadCode{"JoinedAndOnLines", "cd /opt && ./run ||\n  echo failed\n\nexit 1", "cd|/opt;./run;echo|failed;exit|1"},
        ReadCode{"QuotesAndEscapes", "exec \"/opt/my tool\" 'a b' c\\ d \"\\$x\"", "exec|/opt/my tool|a b|c d|$x"},
        ReadCode{"CommentsAndTheFirstLine", "#!/bin/sh\n# set up\nls # list\nls#not", "ls;ls#not"},
        ReadCode{"PlainRedirections", "exec >>/var/log/x 2>&1 </dev/null", "exec"},
        ReadCode{"ALoneBracketIsTheTestCommand", "[ -f /etc/x ] && ls", "[|-f|/etc/x|];ls"},
        // What only the shell knows: the reading goes on, and says what it did not read.
        ReadCode{"AVariablesValue", "exec /usr/bin/tool \"$@\"", "exec|/usr/bin/tool|?", "$@"},
        ReadCode{"APattern", "rm /tmp/*.pid; ls", "rm|?/tmp/*.pid;ls", "*"},
        ReadCode{"AHome", "PATH=~/bin:/usr/bin; tool", "?PATH=~/bin:/usr/bin;tool", "~"},
        ReadCode{"ZshsProgramPath", "=ls", "?=ls", "="},
        // Anything else ends the reading there.
        ReadCode{"ASubstitution", "ls; echo $(id) x", "ls;echo", "$(", false},
        ReadCode{"ABackquote", "echo `id`", "echo", "`", false},
        ReadCode{"ASubshell", "(cd /tmp; ls)", "", "(", false},
        ReadCode{"AFunction", "ls() { /tmp/x; }; ls", "ls", "(", false},
        ReadCode{"AGroup", "{ ls; }", "", "{", false},
        ReadCode{"APipe", "ls | sh", "ls", "|", false},
        ReadCode{"TheBackground", "ls & sh", "ls", "&", false},
        ReadCode{"AHereDocument", "sh <<EOF\nls\nEOF", "sh", "<<", false},
        ReadCode{"ABothStreamsRedirection", "ls &>/dev/null", "ls", "&>", false},
        ReadCode{"ANegation", "! ls", "", "!", false},
        ReadCode{"AnArithmeticExpansion", "echo $((1+1))", "echo", "$(", false},
        ReadCode{"AnExpansionWithMore", "echo ${x:-/tmp}", "echo", "${", false},
        ReadCode{"ARedirectionWithoutItsFile", "ls >", "ls", "a redirection without its file", false},
        ReadCode{"AnUnclosedQuote", "echo 'x", "echo", "'", false},
        ReadCode{"ACaseEnd", "ls;; x", "ls", ";;", false},
        ReadCode{"AnEmptyCommand", "; ls", "", ";", false},
        ReadCode{"NothingAfterAnd", "ls &&", "ls", "&&", false},
        ReadCode{"AByteBeyondAsciiUnquoted", "ls /opt/caf\xc3\xa9", "ls", "\xc3", false},
        ReadCode{"AByteBeyondAsciiInSingleQuotes", "ls '/opt/caf\xc3\xa9'", "ls|/opt/caf\xc3\xa9"},
        ReadCode{"AByteBeyondAsciiInDoubleQuotes", "ls \"/opt/caf\xc3\xa9\"", "ls", "\xc3", false},
        ReadCode{"ACarriageReturn", "ls\r\n", "", "\r", false}),
    [](const testing::TestParamInfo<ReadCode>& row) { return std::string(row.param.name); });

// A word sets a variable only where its name is written plainly before the "=".
TEST(ShellAssignment, IsANameWrittenPlainlyThenItsValue)
{
    const auto first = [](const char* code) { return readShellCode(code).commands.at(0).words.at(0); };
    const std::optional<ShellAssignment> path = assignmentIn(first("PATH=\"/usr/bin:/opt/my bin\" tool"));
    ASSERT_TRUE(path);
    EXPECT_EQ(path->name, "PATH");
    EXPECT_EQ(path->value, "/usr/bin:/opt/my bin");
    EXPECT_TRUE(path->known);
    const std::optional<ShellAssignment> unknown = assignmentIn(first("PATH=$HOME/bin tool"));
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->known);
    for (const char* code : {"\"PATH\"=/tmp tool", "1X=/tmp", "A-B=/tmp", "=x", "A$X=/tmp", "tool"})
        EXPECT_FALSE(assignmentIn(first(code))) << code;
}

} // namespace
