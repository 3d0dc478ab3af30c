#include "protection/scan/ProgramGlobs.h"

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

// The programs whose names the rules look for: downloaders, decoders, shells and
// interpreters, the keychain's and dialog's tools, the wrappers, and the commands that run,
// write or put in place what others read.
const QStringList& knownPrograms()
{
    static const QStringList names{
        u"curl"_s,      u"wget"_s,     u"base64"_s,    u"basenc"_s,     u"base32"_s,   u"openssl"_s,   u"xxd"_s,
        u"osascript"_s, u"security"_s, u"sh"_s,        u"bash"_s,       u"zsh"_s,      u"dash"_s,      u"ksh"_s,
        u"mksh"_s,      u"fish"_s,     u"csh"_s,       u"tcsh"_s,       u"ash"_s,      u"python"_s,    u"python3"_s,
        u"perl"_s,      u"ruby"_s,     u"node"_s,      u"sudo"_s,       u"doas"_s,     u"chroot"_s,    u"launchctl"_s,
        u"sandbox-exec"_s, u"env"_s,   u"nohup"_s,     u"setsid"_s,     u"caffeinate"_s, u"time"_s,    u"timeout"_s,
        u"nice"_s,      u"ionice"_s,   u"chrt"_s,      u"taskset"_s,    u"stdbuf"_s,   u"arch"_s,      u"busybox"_s,
        u"find"_s,      u"fd"_s,       u"xargs"_s,     u"parallel"_s,   u"script"_s,   u"ssh"_s,       u"su"_s,
        u"crontab"_s,   u"tee"_s,      u"cat"_s,       u"sponge"_s,     u"dd"_s,       u"cp"_s,        u"mv"_s,
        u"install"_s,   u"ditto"_s,    u"plutil"_s,    u"defaults"_s,   u"PlistBuddy"_s, u"open"_s,    u"chmod"_s};
    return names;
}

// Characters that end a word where they stand unquoted.
bool endsWord(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u';' || c == u'&' || c == u'|' || c == u'(' || c == u')'
           || c == u'<' || c == u'>' || c == u'`';
}

QChar folded(QChar c)
{
    return c.unicode() < 0x80 && c >= u'A' && c <= u'Z' ? QChar(char16_t(c.unicode() + 32)) : c;
}

// Where the bracket expression at `open` ends (past its "]"), and whether `c` is one of
// its characters; -1 when it does not close, and the "[" is a character of its own.
qsizetype bracket(QStringView pattern, qsizetype open, QChar c, bool& matched)
{
    qsizetype at = open + 1;
    const bool negated = at < pattern.size() && (pattern[at] == u'!' || pattern[at] == u'^');
    if (negated)
        ++at;
    bool in = false;
    for (bool first = true; at < pattern.size(); first = false) {
        if (pattern[at] == u']' && !first) {
            matched = in != negated;
            return at + 1;
        }
        QChar low = pattern[at];
        if (low == u'\\' && at + 1 < pattern.size())
            low = pattern[++at];
        if (at + 2 < pattern.size() && pattern[at + 1] == u'-' && pattern[at + 2] != u']') {
            const QChar high = pattern[at + 2];
            in = in || (folded(c) >= folded(low) && folded(c) <= folded(high));
            at += 3;
        } else {
            in = in || folded(c) == folded(low);
            ++at;
        }
    }
    return -1;
}

// Whether a name matches a pattern, letter case aside: "*" any run, "?" one character,
// "[…]" one of a set, "\" the next character as it is.
bool globMatches(QStringView pattern, QStringView name)
{
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype starP = -1;  // the last "*" and where the name stood after it
    qsizetype starN = 0;
    while (n < name.size()) {
        if (p < pattern.size()) {
            const QChar c = pattern[p];
            if (c == u'*') {
                starP = p++;
                starN = n;
                continue;
            }
            if (c == u'[') {
                bool matched = false;
                const qsizetype end = bracket(pattern, p, name[n], matched);
                if (end > 0 && matched) {
                    p = end;
                    ++n;
                    continue;
                }
                if (end < 0 && folded(name[n]) == u'[') {
                    ++p;
                    ++n;
                    continue;
                }
            } else if (c == u'?') {
                ++p;
                ++n;
                continue;
            } else {
                const QChar literal = c == u'\\' && p + 1 < pattern.size() ? pattern[p + 1] : c;
                if (folded(literal) == folded(name[n])) {
                    p += c == u'\\' && p + 1 < pattern.size() ? 2 : 1;
                    ++n;
                    continue;
                }
            }
        }
        if (starP < 0)
            return false;
        p = starP + 1;
        n = ++starN;
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// Whether a pattern may match a program's name: each character it needs as it is (outside
// a "[…]") is one a program's name has, a letter, a digit or "-" ("*.log" names none).
bool mayNameAProgram(QStringView pattern)
{
    for (qsizetype at = 0; at < pattern.size(); ++at) {
        QChar c = pattern[at];
        if (c == u'*' || c == u'?')
            continue;
        if (c == u'[') {
            bool ignored = false;
            const qsizetype end = bracket(pattern, at, QChar(u'a'), ignored);
            if (end > 0) {
                at = end - 1;
                continue;
            }
        }
        if (c == u'\\' && at + 1 < pattern.size())
            c = pattern[++at];
        const bool named = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-';
        if (!named)
            return false;
    }
    return true;
}

} // namespace

bool ProgramGlobs::isPattern(QStringView word)
{
    qsizetype open = -1;
    if (word.size() < 64) {
        // A short word is looked at once, character by character.
        for (qsizetype at = 0; at < word.size(); ++at) {
            const QChar c = word[at];
            if (c == u'*' || c == u'?')
                return true;
            if (c == u'[' && open < 0)
                open = at;
        }
    } else {
        if (word.contains(u'*') || word.contains(u'?'))
            return true;
        open = word.indexOf(u'[');
    }
    // A later "[" has no "]" after it where the first has none.
    return open >= 0 && word.indexOf(u']', open + 2) > 0;
}

bool ProgramGlobs::holdsPatternCharacter(QStringView text)
{
    if (text.size() >= 64)
        return text.contains(u'*') || text.contains(u'?') || text.contains(u'[');
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c == u'*' || c == u'?' || c == u'['; });
}

bool ProgramGlobs::isProgramPattern(QStringView program)
{
    if (program.startsWith(u"$(") || program.startsWith(u'`'))
        return false;
    // Its last component, read from its end: no longer than a file name.
    bool pattern = false;
    qsizetype close = -1;
    for (qsizetype at = program.size() - 1; at >= 0 && program[at] != u'/'; --at) {
        if (program.size() - at > 255)
            return false;
        const QChar c = program[at];
        if (c == u'*' || c == u'?' || (c == u'[' && close > at + 1))
            pattern = true;
        else if (c == u']' && close < 0)
            close = at;
    }
    return pattern;
}

QStringList ProgramGlobs::matches(QStringView pattern)
{
    const QStringView last = pattern.sliced(pattern.lastIndexOf(u'/') + 1);
    QStringList found;
    if (last.isEmpty() || !isPattern(last) || !mayNameAProgram(last))
        return found;
    for (const QString& name : knownPrograms()) {
        if (!globMatches(last, name))
            continue;
        if (found.size() == mostNames)
            return {};
        found.append(name);
    }
    return found;
}

bool ProgramGlobs::mayName(QStringView text)
{
    if (!holdsPatternCharacter(text) || !isPattern(text))
        return false;
    static const QStringView named[] = {u"curl", u"wget", u"base64", u"basenc", u"base32", u"openssl", u"xxd", u"osascript", u"security"};
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = start;
        while (end < text.size() && !endsWord(text[end]))
            ++end;
        const QStringView word = text.sliced(start, end - start);
        start = end + 1;
        if (!isPattern(word))
            continue;
        QString last = word.sliced(word.lastIndexOf(u'/') + 1).toString();
        last.remove(u'"').remove(u'\'');
        if (!mayNameAProgram(last))
            continue;
        if (std::any_of(std::begin(named), std::end(named), [&last](QStringView name) { return globMatches(last, name); }))
            return true;
    }
    return false;
}
