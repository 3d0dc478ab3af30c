#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Shell code read in the small grammar the launch item check knows whole: simple commands of
// words, parted by ";", "&&", "||" and line ends, with comments and a few plain redirections.
// A word is made of the letters, digits and "_-./:,=+@%]" outside quotes ("#" too, where it
// does not begin a word, and so a comment), of anything within single quotes, and of anything
// within double quotes but "$", "`" and bytes past ASCII (a backslash there escapes "$", "`",
// '"', "\" and a line end only); outside quotes a backslash takes the next character as it is,
// and before a line end joins the lines. A redirection ends the word before it, as the
// redirection's file or descriptor ends at a blank.
//
// What the shell alone gives a text as it runs, a variable's value ("$NAME", "${NAME}", "$1",
// "$@"), a pattern's files ("*", "?", "[...]") or a home ("~"), makes the word unknown: the
// reading goes on, and the construct is kept as the first one not read. Anything else ends the
// reading there (the commands read so far stay, the one being read with the words it had):
// substitutions, arithmetic, subshells, groups and braces, pipes, commands put in the background,
// here-documents and other redirections, "!", "^", and any byte past ASCII outside single quotes
// (which a shell may read as part of a character of the locale's).
struct ShellWord {
    std::string text;  // with its quotes taken off, and without what only the shell knows
    size_t quotedFrom = std::string::npos;   // where in `text` its first quoted character lies
    size_t unknownFrom = std::string::npos;  // where the first part only the shell knows stood

    bool known() const { return unknownFrom == std::string::npos; }
};

struct ShellRedirect {
    enum Kind { output, append, input, duplicate } kind = output;
    ShellWord target;  // a file; for a duplicate, the descriptor's number or "-"
};

struct ShellCommand {
    std::vector<ShellWord> words;
    std::vector<ShellRedirect> redirects;
};

struct ShellCode {
    std::vector<ShellCommand> commands;
    // The first construct the grammar does not read, as written ("$HOME", "|", "$(", "("...).
    std::optional<std::string> unread;
    // False where the reading ended at it: the last command may lack words of its own.
    bool whole = true;
};

ShellCode readShellCode(std::string_view code);

// A word that sets a variable for the command ("NAME=value": a name of letters, digits and "_",
// not beginning with a digit, written plainly before the "=").
struct ShellAssignment {
    std::string name;
    std::string value;
    bool known = true;  // false where only the shell knows the value
};
std::optional<ShellAssignment> assignmentIn(const ShellWord& word);
