/*
 * Reads shell text in one pass, a character at a time, into commands made of words and
 * redirections. step() builds the current word; endWord() hands it to the command or to the
 * redirection that waits for a file, and endCommand() hands the command to the result. What only a
 * running shell could fill in goes through unknown(), which marks the word and lets the reading go
 * on, while stop() ends it for good. assignmentIn() works later on a finished word and relies on
 * the offsets kept for its quotes and unknown parts.
 */
#include "ShellGrammar.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::string_view plainCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                             "_-./:,=+@%]";

bool isNameCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool isAscii(char c)
{
    return static_cast<unsigned char>(c) < 0x80;
}

// The length of a simple expansion at `at` ("$name", "$1", "$@", "${name}"), where the code has
// one; 0 for any other "$" (a substitution, arithmetic, an expansion with more in it).
size_t expansionAt(std::string_view code, size_t at)
{
    if (at + 1 >= code.size())
        return 0;
    const char next = code[at + 1];
    // One digit only: "$12" is "$1" and then the text "2".
    if (std::isdigit(static_cast<unsigned char>(next)) || std::string_view("@*#?$!-").find(next) != std::string_view::npos)
        return 2;
    if (std::isalpha(static_cast<unsigned char>(next)) || next == '_') {
        size_t end = at + 1;
        while (end < code.size() && isNameCharacter(code[end]))
            ++end;
        return end - at;
    }
    if (next == '{') {
        size_t end = at + 2;
        while (end < code.size() && isNameCharacter(code[end]))
            ++end;
        // "${A}" gives 4; "${}" and "${A:-b}" give 0, and the callers then stop.
        return end > at + 2 && end < code.size() && code[end] == '}' ? end + 1 - at : 0;
    }
    return 0;
}

// Good for one reading, since read() moves the result out. m_inWord is kept beside the word's text
// because '' makes a word without text.
class Reader {
public:
    explicit Reader(std::string_view code) : m_code(code) {}

    ShellCode read()
    {
        // step() leaves m_at on the last character it took, and the loop then moves past it.
        for (m_at = 0; m_at < m_code.size() && m_result.whole; ++m_at)
            step(m_code[m_at]);
        if (!m_result.whole)
            return std::move(m_result);
        // The last word may be the file a redirection waits for, so it ends before that is
        // checked.
        endWord();
        if (m_redirect)
            return stop("a redirection without its file"), std::move(m_result);
        if (m_wantsCommand && empty())
            return stop(m_lastOperator), std::move(m_result);
        endCommand();
        return std::move(m_result);
    }

private:
    bool empty() const { return m_command.words.empty() && m_command.redirects.empty(); }

    // The reading ends at the construct: the command so far is kept with the words it had.
    void stop(std::string construct)
    {
        // In "$HOME | x" the "|" ends the reading, but "$HOME" stays the construct reported.
        if (!m_result.unread)
            m_result.unread = std::move(construct);
        m_result.whole = false;
        // A half-read word is dropped, so a caller that wants it kept calls endWord() first.
        m_word = {};
        m_inWord = false;
        if (!empty())
            m_result.commands.push_back(std::move(m_command));
    }

    void unknown(std::string construct)
    {
        if (!m_result.unread)
            m_result.unread = std::move(construct);
        // The expansion adds no text: "a$B" keeps "a" with the offset 1, and "$B" alone is a word
        // with empty text.
        if (m_word.unknownFrom == std::string::npos)
            m_word.unknownFrom = m_word.text.size();
        m_inWord = true;
    }

    void quoted()
    {
        if (m_word.quotedFrom == std::string::npos)
            m_word.quotedFrom = m_word.text.size();
        m_inWord = true;
    }

    // Does nothing between words, so separators may call it freely. Patterns are judged only here
    // because a "[" may turn out to be the whole word.
    void endWord()
    {
        if (!m_inWord)
            return;
        // A lone "[" (the test command) is no pattern.
        if (m_pattern && !(m_word.text == "[" && m_word.quotedFrom == std::string::npos && m_word.known()))
            unknown(std::string(1, m_patternCharacter));
        // A word that begins with "=" and a name is that program's path to zsh.
        if (m_word.text.size() > 1 && m_word.text.front() == '=' && m_word.quotedFrom != 0)
            unknown("=");
        if (m_redirect) {
            m_redirect->target = std::move(m_word);
            m_command.redirects.push_back(std::move(*m_redirect));
            m_redirect.reset();
        } else {
            m_command.words.push_back(std::move(m_word));
        }
        // Moving the word leaves its offsets as they were; without a new one the next word would
        // count as quoted or unknown too.
        m_word = {};
        m_inWord = false;
        m_pattern = false;
    }

    // Ends the command at a separator: `operatorText` where one must stand between two commands.
    void endCommand(const char* operatorText = nullptr)
    {
        endWord();
        if (m_redirect)
            return stop("a redirection without its file");
        if (empty()) {
            // "a ; ; b" stops at the second ";", while line ends pass no operator and may follow
            // one another.
            if (operatorText)
                stop(operatorText);
            return;
        }
        m_result.commands.push_back(std::move(m_command));
        m_command = {};
        m_wantsCommand = false;
    }

    // The order of the branches matters: "&&" and "||" are tried before a single "&" or "|", and a
    // "#" begins a comment only where no word has begun.
    void step(char c)
    {
        if (c == '\'') {
            const size_t end = m_code.find('\'', m_at + 1);
            if (end == std::string_view::npos)
                return stop("'");
            quoted();
            m_word.text.append(m_code.substr(m_at + 1, end - m_at - 1));
            m_at = end;
        } else if (c == '"') {
            doubleQuoted();
        } else if (c == '\\') {
            if (m_at + 1 >= m_code.size())
                return stop("\\");
            const char next = m_code[++m_at];
            // Neither text nor a quote is recorded, so a word split over two lines stays one word.
            if (next == '\n')
                return;
            if (!isAscii(next))
                return stop(std::string(1, next));
            quoted();
            m_word.text.push_back(next);
        } else if (c == '$') {
            const size_t length = expansionAt(m_code, m_at);
            if (length == 0)
                return stop(std::string(m_code.substr(m_at, 2)));
            unknown(std::string(m_code.substr(m_at, length)));
            m_at += length - 1;
        } else if (c == '#' && !m_inWord) {
            // The line end is left for the next step, which ends the command there.
            while (m_at + 1 < m_code.size() && m_code[m_at + 1] != '\n')
                ++m_at;
        } else if (c == '#') {
            m_word.text.push_back(c);  // within a word, as it is
        } else if (c == ' ' || c == '\t') {
            endWord();
        } else if (c == '\n') {
            // A line end after "&&" or "||" leads on to the command they join.
            if (m_wantsCommand && empty() && !m_inWord)
                return;
            endCommand();
        } else if (c == ';') {
            if (m_at + 1 < m_code.size() && m_code[m_at + 1] == ';')
                return endWord(), stop(";;");
            endCommand(";");
        } else if ((c == '&' || c == '|') && m_at + 1 < m_code.size() && m_code[m_at + 1] == c) {
            m_lastOperator = c == '&' ? "&&" : "||";
            ++m_at;
            endCommand(m_lastOperator);
            // Set after endCommand(), which clears it once a command has ended.
            m_wantsCommand = m_result.whole;
        } else if (c == '>' || c == '<') {
            redirection(c);
        } else if (c == '&' || c == '|' || c == '(' || c == ')') {
            // Each ends the word before it, as a shell reads it, and is not read.
            endWord();
            stop(c == '&' && m_at + 1 < m_code.size() && m_code[m_at + 1] == '>' ? "&>" : std::string(1, c));
        } else if (c == '*' || c == '?' || c == '[') {
            // The character also goes into the text, since endWord() decides whether it was a
            // pattern or the lone "[".
            m_pattern = true;
            m_patternCharacter = c;
            m_word.text.push_back(c);
            m_inWord = true;
        } else if (c == '~') {
            unknown("~");
            m_word.text.push_back(c);
        } else if (plainCharacters.find(c) != std::string_view::npos) {
            m_word.text.push_back(c);
            m_inWord = true;
        } else {
            stop(std::string(1, c));
        }
    }

    void doubleQuoted()
    {
        quoted();
        for (size_t at = m_at + 1; at < m_code.size(); ++at) {
            const char c = m_code[at];
            if (c == '"') {
                m_at = at;
                return;
            }
            if (c == '`' || !isAscii(c) || c == '\0')
                return stop(std::string(1, c));
            if (c == '$') {
                const size_t length = expansionAt(m_code, at);
                if (length == 0)
                    return stop(std::string(m_code.substr(at, 2)));
                unknown(std::string(m_code.substr(at, length)));
                at += length - 1;
            } else if (c == '\\' && at + 1 < m_code.size()
                       && std::string_view("$`\"\\\n").find(m_code[at + 1]) != std::string_view::npos) {
                // A line end after the backslash is dropped; before characters not listed above,
                // the backslash itself stays in the text.
                if (m_code[++at] != '\n')
                    m_word.text.push_back(m_code[at]);
            } else {
                m_word.text.push_back(c);
            }
        }
        stop("\"");
    }

    // ">", ">>", "<", "N>&M", "N<&M", "N>&-", each after an optional descriptor's number.
    void redirection(char c)
    {
        // Digits alone right before it are the descriptor's number, no word.
        if (m_inWord && m_word.known() && m_word.quotedFrom == std::string::npos && !m_pattern
            && !m_word.text.empty() && m_word.text.size() <= 2
            && std::all_of(m_word.text.begin(), m_word.text.end(), [](char d) { return std::isdigit(static_cast<unsigned char>(d)); })) {
            // "2>f" drops the "2", which is not stored in the redirection; in "echo 2 >f" the
            // blank has ended the word, and "2" stays an argument.
            m_word = {};
            m_inWord = false;
        }
        endWord();
        // In ">a>b" endWord() has just given "a" to the first redirection; one still waiting had
        // no word.
        if (m_redirect)
            return stop("a redirection without its file");
        // At the end of the text the zero matches no operator, so a final ">" is taken and read()
        // then reports the missing file.
        const char next = m_at + 1 < m_code.size() ? m_code[m_at + 1] : '\0';
        ShellRedirect redirect;
        if (next == '&') {
            // A duplicate: a descriptor's number, or "-" to close it, and nothing more.
            size_t end = m_at + 2;
            while (end < m_code.size() && std::isdigit(static_cast<unsigned char>(m_code[end])))
                ++end;
            if (end == m_at + 2 && end < m_code.size() && m_code[end] == '-')
                ++end;
            const bool delimited = end >= m_code.size() || std::string_view(" \t\n;&|").find(m_code[end]) != std::string_view::npos;
            // For "2>&1", m_at is 1 and end becomes 4, so the target is "1"; ">&file" and "2>&1x"
            // stop here.
            if (end == m_at + 2 || !delimited)
                return stop(std::string(m_code.substr(m_at, 2)));
            redirect.kind = ShellRedirect::duplicate;
            redirect.target.text = std::string(m_code.substr(m_at + 2, end - m_at - 2));
            m_command.redirects.push_back(std::move(redirect));
            m_at = end - 1;
            return;
        }
        if (c == '>' && next == '>') {
            redirect.kind = ShellRedirect::append;
            ++m_at;
        } else if (c == '>' && std::string_view("|(").find(next) == std::string_view::npos) {
            redirect.kind = ShellRedirect::output;
        } else if (c == '<' && std::string_view("<>(").find(next) == std::string_view::npos) {
            redirect.kind = ShellRedirect::input;
        } else {
            return stop(std::string(m_code.substr(m_at, 2)));
        }
        m_redirect = std::move(redirect);
    }

    std::string_view m_code;
    size_t m_at = 0;
    ShellCode m_result;
    ShellCommand m_command;
    ShellWord m_word;
    bool m_inWord = false;
    bool m_pattern = false;
    char m_patternCharacter = '*';
    std::optional<ShellRedirect> m_redirect;  // waiting for its file
    bool m_wantsCommand = false;               // after "&&" or "||"
    const char* m_lastOperator = "&&";
};

} // namespace

ShellCode readShellCode(std::string_view code)
{
    return Reader(code).read();
}

std::optional<ShellAssignment> assignmentIn(const ShellWord& word)
{
    const size_t equals = word.text.find('=');
    // An offset of npos is larger than any position, so a plain word passes. A="b" has its quote
    // at 2, past the "=" at 1, and is accepted; A$B=c has the text "A=c" with the "=" and the
    // unknown part both at 1, and is not.
    if (equals == std::string::npos || equals == 0 || equals >= word.quotedFrom || equals >= word.unknownFrom)
        return std::nullopt;
    if (std::isdigit(static_cast<unsigned char>(word.text.front()))
        || !std::all_of(word.text.begin(), word.text.begin() + static_cast<long>(equals), isNameCharacter))
        return std::nullopt;
    // Only the first "=" splits: "A=b=c" has the value "b=c", and "A=$B" an empty one that is not
    // known.
    return ShellAssignment{word.text.substr(0, equals), word.text.substr(equals + 1), word.known()};
}
