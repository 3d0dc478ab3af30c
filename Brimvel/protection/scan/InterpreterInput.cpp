#include "protection/scan/InterpreterInput.h"

#include "shared/ShellQuote.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace Qt::StringLiterals;
using ShellPrograms::Kind;

// ---- The program's words, as its language reads them

enum class Type : quint8 {
    name,    // a name or a chain of them: "sys.stdin.read"; perl's "JSON::PP" as "JSON.PP"
    method,  // a chain after what is no name: ".exec" of "/x/.exec(s)"
    string,  // a string, a pattern or a command string: what it holds
    number,
    punct,
    input,   // perl's <STDIN>, <>, <<>>, <$fh>: what stands between the brackets
    end,     // a line end, which ends a statement (not in perl)
    open,    // where the code a string puts in begins ("#{…}", f"{…}", `${…}`, perl's "$x")
    close,   // and where it ends
};

struct Token {
    Type type = Type::punct;
    QString text;
    bool variable = false;  // perl's $x, @x and %x (the text "x"); ruby's $x and @x, their sigil kept
    bool command = false;   // a string a shell runs: `…`, qx, %x
    bool evaluated = false; // perl's s///ee: what the replacement makes is run as code
    char16_t mark = 0;      // a punctuation mark of one character: that character
};

// How a string puts code in.
enum class Puts : quint8 { nothing, perlVariables, rubyCode, pythonCode, scriptCode };

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\f' || c == u'\v';
}

bool isAsciiPunct(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'!' && u <= u'/') || (u >= u':' && u <= u'@') || (u >= u'[' && u <= u'`') || (u >= u'{' && u <= u'~');
}

QChar closing(QChar open)
{
    switch (open.unicode()) {
    case u'(':
        return u')';
    case u'[':
        return u']';
    case u'{':
        return u'}';
    case u'<':
        return u'>';
    default:
        return open;
    }
}

// How deep strings that put code in are read within each other.
constexpr int maxNesting = 8;

// Reads a program's words into one list: the code a string puts in follows the string,
// between an open and a close token.
class Lexer {
public:
    Lexer(Kind kind, QStringView text, std::vector<Token>& out, int nesting, bool& whole)
        : m_kind(kind), m_text(text), m_out(out), m_nesting(nesting), m_whole(whole)
    {
    }

    // Reads from `at` to the end, or with `toBrace` to the "}" that closes the code a
    // string put in; returns where it stopped (past that "}").
    qsizetype read(qsizetype at, bool toBrace)
    {
        int braces = 0;
        while (at < m_text.size()) {
            const QChar c = m_text[at];
            if (c == u'\n') {
                if (m_kind != Kind::perl && (m_out.empty() || m_out.back().type != Type::end))
                    m_out.push_back(Token{Type::end, {}});
                ++at;
                continue;
            }
            if (isBlank(c)) {
                ++at;
                continue;
            }
            if ((c == u'#' && m_kind != Kind::node) || (m_kind == Kind::node && c == u'/' && charAt(at + 1) == u'/')) {
                while (at < m_text.size() && m_text[at] != u'\n')
                    ++at;
                continue;
            }
            if (m_kind == Kind::node && c == u'/' && charAt(at + 1) == u'*') {
                const qsizetype end = m_text.indexOf(u"*/", at + 2);
                at = end < 0 ? m_text.size() : end + 2;
                continue;
            }
            if (toBrace && c == u'{')
                ++braces;
            else if (toBrace && c == u'}' && braces-- == 0)
                return at + 1;
            at = token(at);
        }
        if (toBrace)
            m_whole = false;  // the code a string put in runs to the end
        return at;
    }

private:
    QChar charAt(qsizetype at) const { return at >= 0 && at < m_text.size() ? m_text[at] : QChar(); }
    bool startsWith(qsizetype at, QStringView text) const { return m_text.sliced(at).startsWith(text); }

    bool isNameStart(QChar c) const
    {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_')
            return true;
        if (u == u'$' && m_kind == Kind::node)
            return true;
        return u >= 0x80 && c.isLetter();
    }
    bool isNameChar(QChar c) const { return isNameStart(c) || isDigit(c); }

    qsizetype nameEnd(qsizetype at) const
    {
        while (at < m_text.size() && isNameChar(m_text[at]))
            ++at;
        return at;
    }

    void push(Type type, QString text, bool variable = false)
    {
        const char16_t mark = type == Type::punct && text.size() == 1 ? text.front().unicode() : 0;
        m_out.push_back(Token{type, std::move(text), variable, false, false, mark});
    }

    // Whether what comes next stands where a value may begin: a pattern, a percent literal,
    // perl's <STDIN>.
    bool operandExpected(qsizetype at) const
    {
        if (m_out.empty())
            return true;
        const Token& last = m_out.back();
        switch (last.type) {
        case Type::end:
        case Type::open:
            return true;
        case Type::punct:
            return last.mark != u')' && last.mark != u']' && last.mark != u'}';
        case Type::name:
        case Type::method: {
            if (last.variable)
                return false;
            static const QSet<QString> rubyWords{u"if"_s,    u"unless"_s, u"while"_s, u"until"_s, u"and"_s,
                                                 u"or"_s,    u"not"_s,    u"when"_s,  u"return"_s, u"then"_s,
                                                 u"else"_s,  u"elsif"_s,  u"case"_s,  u"puts"_s,  u"print"_s,
                                                 u"p"_s};
            static const QSet<QString> scriptWords{u"return"_s, u"typeof"_s, u"case"_s,   u"do"_s,     u"else"_s,
                                                   u"in"_s,     u"of"_s,     u"new"_s,    u"delete"_s, u"void"_s,
                                                   u"throw"_s,  u"instanceof"_s, u"yield"_s, u"await"_s};
            switch (m_kind) {
            case Kind::perl:
                return last.type == Type::name;  // a function's or keyword's word: split /,/
            case Kind::ruby:
                // A method given a pattern without brackets ("line.split /,/"), as ruby tells it.
                return rubyWords.contains(last.text)
                       || (isBlank(charAt(at - 1)) && !isBlank(charAt(at + 1)) && charAt(at + 1) != u'=');
            case Kind::node:
                return last.type == Type::name && scriptWords.contains(last.text);
            default:
                return false;
            }
        }
        default:
            return false;
        }
    }

    qsizetype token(qsizetype at)
    {
        const QChar c = m_text[at];
        const QChar next = charAt(at + 1);
        if (isNameStart(c))
            return word(at);
        if (isDigit(c)) {
            qsizetype end = at;
            while (end < m_text.size() && (isNameChar(m_text[end]) || (m_text[end] == u'.' && isDigit(charAt(end + 1)))))
                ++end;
            push(Type::number, m_text.sliced(at, end - at).toString());
            return end;
        }
        if (c == u'\'' || c == u'"') {
            switch (m_kind) {
            case Kind::python:
                return pythonString(at, false);
            case Kind::perl:
                return delimited(at + 1, c, c, c == u'"' ? Puts::perlVariables : Puts::nothing, false);
            case Kind::ruby:
                return delimited(at + 1, c, c, c == u'"' ? Puts::rubyCode : Puts::nothing, false);
            default:
                return delimited(at + 1, c, c, Puts::nothing, false);
            }
        }
        if (c == u'`') {
            switch (m_kind) {
            case Kind::perl:
                return delimited(at + 1, c, c, Puts::perlVariables, true);
            case Kind::ruby:
                return delimited(at + 1, c, c, Puts::rubyCode, true);
            case Kind::node:
                return delimited(at + 1, c, c, Puts::scriptCode, false);
            default:
                break;
            }
        }
        if (m_kind == Kind::perl) {
            if (const qsizetype end = perlSigil(at); end > at)
                return end;
            if (c == u'<' && operandExpected(at)) {
                if (startsWith(at, u"<<>>")) {
                    push(Type::input, QString());
                    return at + 4;
                }
                qsizetype end = at + 1;
                if (charAt(end) == u'$')
                    ++end;
                end = nameEnd(end);
                if (charAt(end) == u'>') {
                    push(Type::input, m_text.sliced(at + 1, end - at - 1).toString());
                    return end + 1;
                }
            }
        }
        if (m_kind == Kind::ruby) {
            if ((c == u'$' || c == u'@') && next != QChar()) {
                qsizetype end = at + 1;
                if (c == u'@' && next == u'@')
                    ++end;
                if (isNameStart(charAt(end)))
                    end = nameEnd(end);
                else if (c == u'$' && (isDigit(charAt(end)) || isAsciiPunct(charAt(end))))
                    ++end;
                if (end > at + 1)
                    return chained(end, m_text.sliced(at, end - at).toString(), true);
            }
            if (c == u'%' && operandExpected(at)) {
                qsizetype open = at + 1;
                const QChar type = charAt(open);
                if (QStringView(u"qQwWiIxrs").contains(type))
                    ++open;
                const QChar d = charAt(open);
                if (d != QChar() && isAsciiPunct(d) && d != u'=') {
                    const bool plain = QStringView(u"qwis").contains(type);
                    return delimited(open + 1, d, closing(d), plain ? Puts::nothing : Puts::rubyCode, type == u'x');
                }
            }
        }
        if (c == u'/' && m_kind != Kind::python && operandExpected(at)) {
            const Puts puts = m_kind == Kind::perl ? Puts::perlVariables : m_kind == Kind::ruby ? Puts::rubyCode : Puts::nothing;
            return flags(delimited(at + 1, c, c, puts, false));
        }
        // A method of what is no name: "/x/.exec(s)", "f().system".
        const qsizetype separator = methodSeparator(at);
        if (separator > 0 && isNameStart(charAt(at + separator))
            && (m_out.empty() || (m_out.back().type != Type::name && m_out.back().type != Type::method))) {
            const qsizetype end = nameEnd(at + separator);
            return chained(end, u'.' + m_text.sliced(at + separator, end - at - separator).toString(), false, Type::method);
        }
        static constexpr QStringView operators[] = {
            u"<=>", u"**=", u"||=", u"&&=", u"//=", u"...", u"===", u"!==", u"<<=", u">>=", u"=>", u"->", u"::",
            u"==",  u"!=",  u"<=",  u">=",  u"+=",  u"-=",  u"*=",  u"/=",  u".=",  u"%=",  u"|=", u"&=", u"^=",
            u"||",  u"&&",  u"**",  u"<<",  u">>",  u"=~",  u"!~",  u":=",  u"..",  u"?.",  u"&.", u"//"};
        // Each operator's text and each ASCII character's, made once and shared.
        static const auto texts = [] {
            std::array<QString, std::size(operators) + 0x80> made;
            for (size_t i = 0; i < std::size(operators); ++i)
                made[i] = operators[i].toString();
            for (char16_t unit = 0; unit < 0x80; ++unit)
                made[std::size(operators) + unit] = QString(QChar(unit));
            return made;
        }();
        // A here-document's body is not read as code.
        if (c == u'<' && next == u'<' && (m_kind == Kind::perl || m_kind == Kind::ruby)) {
            const QChar after = charAt(at + 2);
            if (after == u'~' || after == u'-' || after == u'"' || after == u'\'' || after == u'_' || (after >= u'A' && after <= u'Z'))
                m_whole = false;
        }
        for (size_t i = 0; i < std::size(operators); ++i) {
            const QStringView op = operators[i];
            if (op.front() == c && startsWith(at, op)) {
                push(Type::punct, texts[i]);
                return at + op.size();
            }
        }
        // "$", "?" and a backquote are no python: text a shell left in place.
        if (m_kind == Kind::python && (c == u'$' || c == u'?' || c == u'`'))
            m_whole = false;
        push(Type::punct, c.unicode() < 0x80 ? texts[std::size(operators) + c.unicode()] : QString(c));
        return at + 1;
    }

    // The length of what joins a chain's names here ("." "?." "&." "::", perl's "->" and
    // "::"); 0 where nothing does.
    qsizetype methodSeparator(qsizetype at) const
    {
        if (m_kind == Kind::perl)
            return startsWith(at, u"->") || startsWith(at, u"::") ? 2 : 0;
        if (charAt(at) == u'.' && charAt(at + 1) != u'.')
            return 1;
        if ((m_kind == Kind::node && startsWith(at, u"?.")) || (m_kind == Kind::ruby && (startsWith(at, u"&.") || startsWith(at, u"::"))))
            return 2;
        return 0;
    }

    // A chain of names from `at`, after the first (`text`).
    qsizetype chained(qsizetype at, QString text, bool variable, Type type = Type::name)
    {
        for (qsizetype separator = methodSeparator(at); separator > 0 && isNameStart(charAt(at + separator));
             separator = methodSeparator(at)) {
            const qsizetype end = nameEnd(at + separator);
            text += u'.';
            text += m_text.sliced(at + separator, end - at - separator);
            at = end;
        }
        push(type, std::move(text), variable);
        return at;
    }

    qsizetype word(qsizetype at)
    {
        const qsizetype end = nameEnd(at);
        const QStringView name = m_text.sliced(at, end - at);
        const QChar after = charAt(end);
        if (m_kind == Kind::python && name.size() <= 2 && (after == u'\'' || after == u'"')) {
            const bool prefix = std::all_of(name.begin(), name.end(), [](QChar c) { return QStringView(u"rRbBuUfF").contains(c); });
            if (prefix)
                return pythonString(end, name.contains(u'f', Qt::CaseInsensitive));
        }
        if (m_kind == Kind::perl) {
            static const QSet<QString> quoting{u"q"_s, u"qq"_s, u"qw"_s, u"qx"_s, u"qr"_s, u"m"_s, u"s"_s, u"tr"_s, u"y"_s};
            const bool afterArrow = !m_out.empty() && m_out.back().type == Type::punct && m_out.back().text == u"->"_s;
            if (!afterArrow && quoting.contains(name.toString())) {
                if (const qsizetype quoted = perlQuoting(name, end); quoted > end)
                    return quoted;
            }
        }
        return chained(end, name.toString(), false);
    }

    // perl's q, qq, qw, qx, qr, m, s, tr and y with the delimiter after them; `at` where
    // the delimiter may stand, returned where it does not.
    qsizetype perlQuoting(QStringView name, qsizetype at)
    {
        qsizetype open = at;
        while (isBlank(charAt(open)))
            ++open;
        const QChar d = charAt(open);
        if (d == QChar() || !isAsciiPunct(d) || QStringView(u"=,;)]}>").contains(d) || (open > at && d == u'#'))
            return at;
        const bool plain = name == u"q" || name == u"qw" || name == u"tr" || name == u"y";
        const Puts puts = plain || d == u'\'' ? Puts::nothing : Puts::perlVariables;
        const QChar close = closing(d);
        const size_t first = m_out.size();
        qsizetype end = delimited(open + 1, d, close, puts, name == u"qx");
        if (name == u"s" || name == u"tr" || name == u"y") {
            if (close != d) {
                while (end < m_text.size() && (isBlank(m_text[end]) || m_text[end] == u'\n'))
                    ++end;
                const QChar second = charAt(end);
                if (second != QChar())
                    end = delimited(end + 1, second, closing(second), puts, false);
            } else {
                end = delimited(end, d, d, puts, false);
            }
        }
        const qsizetype modifiers = flags(end);
        // s///ee runs what its replacement makes.
        if (name == u"s" && m_text.sliced(end, modifiers - end).count(u'e') >= 2)
            m_out[first].evaluated = true;
        return modifiers;
    }

    // Past a pattern's modifiers.
    qsizetype flags(qsizetype at) const
    {
        while (at < m_text.size() && m_text[at].unicode() < 0x80 && m_text[at].isLetter())
            ++at;
        return at;
    }

    // perl's variables: $x, ${x}, $_, $1, $/, $$x, $#x, @x, @$x, %x, &x. Returns `at` where
    // none begins there.
    qsizetype perlSigil(qsizetype at)
    {
        const QChar c = m_text[at];
        qsizetype p = at + 1;
        if (c == u'$') {
            if (charAt(p) == u'#' && (isNameStart(charAt(p + 1)) || charAt(p + 1) == u'{' || charAt(p + 1) == u'$'))
                ++p;  // $#array: its last index
            const QChar d = charAt(p);
            if (d == u'{') {
                const qsizetype end = nameEnd(p + 1);
                if (end > p + 1 && charAt(end) == u'}') {
                    push(Type::name, m_text.sliced(p + 1, end - p - 1).toString(), true);
                    return end + 1;
                }
                return p;  // a dereference: the block is read next
            }
            if (d == u'$')
                return isNameStart(charAt(p + 1)) ? p : (push(Type::name, u"$"_s, true), p + 1);
            if (isNameStart(d))
                return chained(nameEnd(p), m_text.sliced(p, nameEnd(p) - p).toString(), true);
            if (isDigit(d)) {
                qsizetype end = p;
                while (isDigit(charAt(end)))
                    ++end;
                push(Type::name, m_text.sliced(p, end - p).toString(), true);
                return end;
            }
            if (d != QChar() && isAsciiPunct(d)) {
                push(Type::name, QString(d), true);
                return p + 1;
            }
            return at;
        }
        const bool value = operandExpected(at);
        if ((c == u'@' || (c == u'%' && value)) && (isNameStart(charAt(p)) || charAt(p) == u'$' || charAt(p) == u'{')) {
            if (isNameStart(charAt(p)))
                return chained(nameEnd(p), m_text.sliced(p, nameEnd(p) - p).toString(), true);
            return p;  // @$x, @{…}: what it dereferences is read next
        }
        if (c == u'&' && value && isNameStart(charAt(p)))
            return chained(nameEnd(p), m_text.sliced(p, nameEnd(p) - p).toString(), false);
        return at;
    }

    // A python string at its quote: one quote or three, the code of an f-string's braces put in.
    qsizetype pythonString(qsizetype at, bool formatted)
    {
        const QChar quote = m_text[at];
        const Puts puts = formatted ? Puts::pythonCode : Puts::nothing;
        if (charAt(at + 1) == quote && charAt(at + 2) == quote)
            return delimited(at + 3, quote, quote, puts, false, 3);
        return delimited(at + 1, quote, quote, puts, false);
    }

    // A string from just past its opening delimiter to past its closing one (brackets
    // nest, `closes` of the closing one end it), a backslash keeping the character after it.
    qsizetype delimited(qsizetype at, QChar open, QChar close, Puts puts, bool command, int closes = 1)
    {
        const size_t index = m_out.size();
        m_out.push_back(Token{Type::string, {}, false, command});
        const qsizetype start = at;
        int depth = 0;
        bool opened = false;
        const auto begin = [this, &opened] {
            if (!opened)
                m_out.push_back(Token{Type::open, {}});
            opened = true;
        };
        const bool inner = m_nesting < maxNesting;
        if (!inner && puts != Puts::nothing)
            m_whole = false;  // the code it may put in is not read
        qsizetype end = m_text.size();
        while (at < m_text.size()) {
            const QChar c = m_text[at];
            if (c == u'\\') {
                at += 2;
                continue;
            }
            if (open != close && c == open) {
                ++depth;
            } else if (c == close && (closes == 1 || (charAt(at + 1) == close && charAt(at + 2) == close))) {
                if (depth-- == 0) {
                    end = at;
                    break;
                }
            } else if (inner && puts != Puts::nothing) {
                if (const qsizetype past = putIn(at, puts, begin); past > at) {
                    at = past;
                    continue;
                }
            }
            ++at;
        }
        if (end >= m_text.size())
            m_whole = false;  // a string that does not close
        m_out[index].text = m_text.sliced(start, std::min(end, m_text.size()) - start).toString();
        if (opened)
            m_out.push_back(Token{Type::close, {}});
        return end < m_text.size() ? end + closes : end;
    }

    // The code a string puts in at `at`, read into the list; returns where it ends, or
    // `at` where none begins there.
    template<typename Begin>
    qsizetype putIn(qsizetype at, Puts puts, const Begin& begin)
    {
        const QChar c = m_text[at];
        const auto code = [&](Kind kind, qsizetype from) {
            begin();
            Lexer nested(kind, m_text, m_out, m_nesting + 1, m_whole);
            return nested.read(from, true);
        };
        switch (puts) {
        case Puts::rubyCode:
            return c == u'#' && charAt(at + 1) == u'{' ? code(Kind::ruby, at + 2) : at;
        case Puts::scriptCode:
            return c == u'$' && charAt(at + 1) == u'{' ? code(Kind::node, at + 2) : at;
        case Puts::pythonCode:
            if (c == u'{' && charAt(at + 1) == u'{')
                return at + 2;
            return c == u'{' ? code(Kind::python, at + 1) : at;
        case Puts::perlVariables: {
            if ((c != u'$' && c != u'@') || !(isNameStart(charAt(at + 1)) || charAt(at + 1) == u'{' || isDigit(charAt(at + 1))))
                return at;
            qsizetype from = at + 1;
            const bool braced = charAt(from) == u'{';
            if (braced)
                ++from;
            // "@{[ … ]}" and "${\ … }" put in what the code between the braces makes.
            if (braced && !(isNameStart(charAt(from)) && charAt(nameEnd(from)) == u'}'))
                return code(Kind::perl, from);
            qsizetype end = from;
            if (isDigit(charAt(end))) {
                while (isDigit(charAt(end)))
                    ++end;
            } else {
                end = nameEnd(end);
                while (charAt(end) == u':' && charAt(end + 1) == u':' && isNameStart(charAt(end + 2)))
                    end = nameEnd(end + 2);
            }
            if (end == from)
                return at;
            begin();
            QString name = m_text.sliced(from, end - from).toString();
            name.replace(u"::"_s, u"."_s);
            push(Type::name, std::move(name), true);
            return braced && charAt(end) == u'}' ? end + 1 : end;
        }
        case Puts::nothing:
            break;
        }
        return at;
    }

    Kind m_kind;
    QStringView m_text;
    std::vector<Token>& m_out;
    int m_nesting;
    bool& m_whole;  // whether every string closed and all the code strings put in was read
};

// ---- What the program does with what it reads

bool isPunct(const Token& token, QStringView text)
{
    if (text.size() == 1)
        return token.mark == text.front().unicode();
    return token.type == Type::punct && token.text == text;
}

bool isWord(const Token& token, QStringView text)
{
    return token.type == Type::name && !token.variable && token.text == text;
}

bool isOpener(const Token& token)
{
    return token.type == Type::open || token.mark == u'(' || token.mark == u'[' || token.mark == u'{';
}

bool isCloser(const Token& token)
{
    return token.type == Type::close || token.mark == u')' || token.mark == u']' || token.mark == u'}';
}

QStringView headOf(const QString& chain)
{
    const qsizetype dot = chain.indexOf(u'.');
    return dot < 0 ? QStringView(chain) : QStringView(chain).first(dot);
}

QStringView lastOf(QStringView chain)
{
    return chain.sliced(chain.lastIndexOf(u'.') + 1);
}

enum class Runner : quint8 { none, program, shell };

// How many times what the names hold is followed through the program; a longer way
// from the input to a runner is not followed.
constexpr int maxRounds = 8;
// The most words a list of parameters is looked for in.
constexpr qsizetype maxParameters = 32;
// The most arguments of a call told apart; the rest is the last.
constexpr qsizetype maxArguments = 16;

// The texts of the strings among the words.
QStringList stringsOf(const std::vector<Token>& tokens)
{
    QStringList texts;
    for (const Token& token : tokens) {
        if (token.type == Type::string && !token.text.isEmpty())
            texts.append(token.text);
    }
    return texts;
}

// What may run text, by the word that names it.
enum class Facility : quint8 {
    none,
    runner,      // the language's runner of code: exec, eval, Function, instance_eval
    process,     // a process call
    reflection,  // a function reached by a string or through a value, a loader of objects
    files,       // opens a file by name, or in perl and ruby also a pipe to a command
    fileRun,     // runs or loads a file as a program: do FILE, runpy, load, require('./x')
};

// A command a process call or a pipe the program opens runs.
struct Launch {
    QList<std::optional<QString>> words;  // absent: a word made of what the program holds
    bool line = false;                    // one string, which a shell reads as a command line
    bool known = false;                   // the words were told apart
    bool fed = true;                      // it reads the program's input or what the program writes into it
};

class Program {
public:
    Program(Kind kind, QStringView text, bool eachLine, const InterpreterInput::Around& around, int nesting = 0)
        : m_kind(kind), m_around(around), m_nesting(nesting)
    {
        m_tokens.reserve(size_t(text.size() / 2 + 16));
        Lexer(kind, text, m_tokens, 0, m_whole).read(0, false);
        m_lexedWhole = m_whole;
        structure();
        if (kind == Kind::python)
            pythonImports();
        imports();
        modules();
        names();
        facilities();
        m_source.resize(m_tokens.size());
        bool readsLines = eachLine;
        for (qsizetype i = 0; i < size(); ++i) {
            m_source[size_t(i)] = readsInput(i) || m_fetch.contains(i) || m_heldAt.contains(i);
            readsLines = readsLines || (m_source[size_t(i)] && leavesLineInPlace(i));
        }
        if (readsLines && (kind == Kind::perl || kind == Kind::ruby))
            taint(kind == Kind::perl ? u"_"_s : u"$_"_s);
        follow();
    }

    InterpreterInput::Reading reading() const
    {
        InterpreterInput::Reading reading;
        reading.runs = runs();
        reading.accounted = accounted();
        reading.heldFiles = m_heldFiles;
        reading.fetches = !m_fetch.isEmpty();
        reading.otherFetch = otherFetch();
        for (auto launch = m_launches.cbegin(); launch != m_launches.cend(); ++launch) {
            if (launch->known)
                reading.commands.append({commandLine(*launch), fedAt(launch.key(), *launch)});
        }
        reading.filesRun = m_filesRun;
        reading.written = m_written;
        reading.paths = m_paths;
        if (m_lexedWhole)
            reading.strings = stringsOf(m_tokens);
        return reading;
    }

    InterpreterInput::Runs runs() const
    {
        InterpreterInput::Runs runs;
        const qsizetype n = size();
        for (qsizetype i = 0; i < n; ++i) {
            const Token& token = m_tokens[size_t(i)];
            if (token.type == Type::string && token.command) {
                if (i + 1 < n && m_tokens[size_t(i + 1)].type == Type::open && reads(i + 2, m_match[size_t(i + 1)]))
                    runs.throughShell = true;
                continue;
            }
            if ((token.type != Type::name && token.type != Type::method) || token.variable)
                continue;
            const Runner runner = runnerAt(i);
            if (runner == Runner::none)
                continue;
            const auto [from, to] = wordsOf(i);
            bool given = runner == Runner::shell ? commandGiven(from, to) : codeGiven(i, from, to);
            // perl's eval without words runs $_.
            if (!given && m_kind == Kind::perl && from >= to && token.text == u"eval"_s)
                given = m_lineTainted;
            if (given) {
                runs.asProgram = runs.asProgram || runner == Runner::program;
                runs.throughShell = runs.throughShell || runner == Runner::shell;
            }
        }
        return runs;
    }

private:
    qsizetype size() const { return qsizetype(m_tokens.size()); }
    const Token& at(qsizetype i) const { return m_tokens[size_t(i)]; }

    // Brackets matched, statements split where no bracket is open, and where the words of a
    // call given without brackets end.
    void structure()
    {
        const qsizetype n = size();
        m_match.assign(size_t(n), n);
        m_opener.assign(size_t(n), -1);
        std::vector<qsizetype> open;
        for (qsizetype i = 0; i < n; ++i) {
            if (isOpener(at(i))) {
                open.push_back(i);
            } else if (isCloser(at(i)) && !open.empty()) {
                m_match[size_t(open.back())] = i;
                m_opener[size_t(i)] = open.back();
                open.pop_back();
            } else if (isCloser(at(i))) {
                m_whole = false;  // closes what it did not open
            }
        }
        if (!open.empty())
            m_whole = false;
        qsizetype depth = 0;
        qsizetype start = 0;
        for (qsizetype i = 0; i < n; ++i) {
            if (isOpener(at(i))) {
                ++depth;
            } else if (isCloser(at(i))) {
                depth = std::max<qsizetype>(depth - 1, 0);
            } else if (depth == 0 && (at(i).type == Type::end || isPunct(at(i), u";"))) {
                if (i > start)
                    m_pieces.append({start, i});
                start = i + 1;
            }
        }
        if (n > start)
            m_pieces.append({start, n});
        // From the right: the next place at the same depth where a statement, a modifier or
        // the bracket around ends, and where an argument does.
        m_stop.assign(size_t(n), n);
        m_comma.assign(size_t(n), n);
        std::vector<std::pair<qsizetype, qsizetype>> levels{{n, n}};
        for (qsizetype i = n - 1; i >= 0; --i) {
            const Token& token = at(i);
            if (isCloser(token) && m_opener[size_t(i)] >= 0) {
                std::tie(m_stop[size_t(i)], m_comma[size_t(i)]) = levels.back();
                levels.push_back({i, i});
                continue;
            }
            if (isOpener(token) && m_match[size_t(i)] < n && levels.size() > 1)
                levels.pop_back();
            if (endsWords(token))
                levels.back() = {i, i};
            else if (isPunct(token, u",") || (m_kind == Kind::perl && isPunct(token, u"=>")))
                levels.back().second = i;
            std::tie(m_stop[size_t(i)], m_comma[size_t(i)]) = levels.back();
        }
    }

    bool endsWords(const Token& token) const
    {
        if (token.type == Type::end || isPunct(token, u";"))
            return true;
        if (token.type != Type::name || token.variable || (m_kind != Kind::perl && m_kind != Kind::ruby))
            return false;
        static const QSet<QString> modifiers{u"if"_s, u"unless"_s, u"while"_s, u"until"_s,
                                             u"and"_s, u"or"_s,    u"for"_s,   u"foreach"_s};
        // perl's do is a value (do { … }, do FILE); ruby's begins a block.
        return modifiers.contains(token.text) || (m_kind == Kind::ruby && (token.text == u"then"_s || token.text == u"do"_s));
    }

    // Whether a read of the input at `i` leaves the line it reads in $_: perl's
    // "while (<STDIN>)", "for (<>)" and "… while <STDIN>", ruby's gets and readline.
    bool leavesLineInPlace(qsizetype i) const
    {
        const Token& token = at(i);
        if (m_kind == Kind::ruby)
            return isWord(token, u"gets") || isWord(token, u"readline");
        if (m_kind != Kind::perl || token.type != Type::input || i == 0)
            return false;
        const auto loops = [](const Token& word) {
            return isWord(word, u"while") || isWord(word, u"for") || isWord(word, u"foreach") || isWord(word, u"until");
        };
        return loops(at(i - 1)) || (isPunct(at(i - 1), u"(") && i >= 2 && loops(at(i - 2)));
    }

    // python's "import a as b" and "from a import b as c" (and *).
    void pythonImports()
    {
        for (const auto& [a, b] : std::as_const(m_pieces)) {
            if (isWord(at(a), u"import")) {
                for (qsizetype j = a + 1; j < b; ++j) {
                    if (at(j).type == Type::name && j + 2 < b && isWord(at(j + 1), u"as") && at(j + 2).type == Type::name) {
                        m_aliases.insert(at(j + 2).text, at(j).text);
                        j += 2;
                    }
                }
            } else if (isWord(at(a), u"from") && a + 2 < b && at(a + 1).type == Type::name && isWord(at(a + 2), u"import")) {
                const QString& module = at(a + 1).text;
                for (qsizetype j = a + 3; j < b; ++j) {
                    if (isPunct(at(j), u"*")) {
                        m_starModules.append(module);
                    } else if (at(j).type == Type::name && !isWord(at(j), u"as")) {
                        const bool renamed = j + 2 < b && isWord(at(j + 1), u"as") && at(j + 2).type == Type::name;
                        m_aliases.insert(renamed ? at(j + 2).text : at(j).text, module + u'.' + at(j).text);
                        if (renamed)
                            j += 2;
                    }
                }
            }
        }
    }

    // The module a call at `i` loads by its name: require('m'), __import__('m'),
    // importlib.import_module('m'); empty otherwise.
    QString loadedModule(qsizetype i) const
    {
        if (i + 3 >= size() || !isPunct(at(i + 1), u"(") || at(i + 2).type != Type::string || !isPunct(at(i + 3), u")"))
            return {};
        if (!isWord(at(i), u"require") && !isWord(at(i), u"__import__") && !isWord(at(i), u"importlib.import_module"))
            return {};
        QString module = at(i + 2).text;
        if (module.startsWith(u"node:"_s))
            module.remove(0, 5);
        return module;
    }

    // Names given a module or one of its members: "const cp = require('child_process')",
    // "const {execSync: run} = require('child_process')", "os = __import__('os')".
    void imports()
    {
        for (qsizetype i = 2; i < size(); ++i) {
            QString value = loadedModule(i);
            if (value.isEmpty() || !isPunct(at(i - 1), u"="))
                continue;
            if (i + 4 < size() && at(i + 4).type == Type::method)
                value += at(i + 4).text;
            const Token& target = at(i - 2);
            if (target.type == Type::name && !target.variable && !target.text.contains(u'.')) {
                m_aliases.insert(target.text, value);
            } else if (isPunct(target, u"}") && m_opener[size_t(i - 2)] >= 0) {
                for (qsizetype j = m_opener[size_t(i - 2)] + 1; j < i - 2; ++j) {
                    if (at(j).type != Type::name)
                        continue;
                    const bool renamed = j + 2 < i - 2 && isPunct(at(j + 1), u":") && at(j + 2).type == Type::name;
                    m_aliases.insert(renamed ? at(j + 2).text : at(j).text, value + u'.' + at(j).text);
                    if (renamed)
                        j += 2;
                }
            }
        }
    }

    // The name at `i` as the program's imports make it: "sp.run" given "import subprocess as
    // sp" is "subprocess.run"; a method of a module loaded in its place is that module's.
    QString resolved(qsizetype i) const
    {
        const Token& token = at(i);
        if (token.type == Type::method) {
            if (i >= 4 && isPunct(at(i - 1), u")") && m_opener[size_t(i - 1)] == i - 3) {
                if (const QString module = loadedModule(i - 4); !module.isEmpty())
                    return module + token.text;
            }
            return u'?' + token.text;
        }
        if (token.variable || m_aliases.isEmpty())
            return token.text;
        const qsizetype dot = token.text.indexOf(u'.');
        const auto alias = m_aliases.constFind(dot < 0 ? token.text : token.text.first(dot));
        if (alias == m_aliases.cend())
            return token.text;
        return dot < 0 ? *alias : *alias + token.text.sliced(dot);
    }

    // A read of descriptor 0: open(0), os.read(0, n), fs.readFileSync(0), IO.for_fd(0).
    bool readsDescriptorZero(qsizetype i, const QString& name) const
    {
        if (i + 3 >= size() || !isPunct(at(i + 1), u"(") || at(i + 2).type != Type::number || at(i + 2).text != u"0"_s
            || !(isPunct(at(i + 3), u",") || isPunct(at(i + 3), u")")))
            return false;
        const QStringView last = lastOf(name);
        switch (m_kind) {
        case Kind::python:
            return name == u"open"_s || name == u"io.open"_s || name == u"os.fdopen"_s || name == u"os.read"_s;
        case Kind::node:
            return last == u"readFileSync" || last == u"readFile" || last == u"readSync" || last == u"createReadStream";
        case Kind::ruby:
            return name == u"IO.new"_s || name == u"IO.for_fd"_s || name == u"IO.open"_s;
        default:
            return false;
        }
    }

    // Whether the word at `i` reads the standard input.
    bool readsInput(qsizetype i) const
    {
        const Token& token = at(i);
        switch (token.type) {
        case Type::input:
            return token.text.isEmpty() || token.text == u"STDIN"_s || token.text == u"ARGV"_s || m_sourceHandles.contains(token.text);
        case Type::string:
            return token.text == u"/dev/stdin"_s || token.text == u"/dev/fd/0"_s;
        case Type::name:
        case Type::method:
            break;
        default:
            return false;
        }
        const QString name = resolved(i);
        if (readsDescriptorZero(i, name))
            return true;
        if (token.type == Type::method && name.startsWith(u'?'))
            return false;  // a method of what is not known
        const bool called = i + 1 < size() && isPunct(at(i + 1), u"(");
        const auto within = [&name](QStringView object) {
            return name.startsWith(object) && (name.size() == object.size() || name[object.size()] == u'.');
        };
        switch (m_kind) {
        case Kind::python:
            return within(u"sys.stdin") || within(u"sys.__stdin__") || within(u"fileinput.input")
                   || ((name == u"input"_s || name == u"raw_input"_s) && called);
        case Kind::perl:
            return !token.variable && within(u"STDIN");
        case Kind::ruby:
            return within(u"STDIN") || within(u"$stdin") || within(u"ARGF") || within(u"$<")
                   || (!token.variable && (name == u"gets"_s || name == u"readlines"_s || name == u"readline"_s));
        case Kind::node:
            return within(u"process.stdin");
        default:
            return false;
        }
    }

    // Each name's first part, numbered once: what the program's names hold is kept by number.
    void names()
    {
        m_head.assign(m_tokens.size(), -1);
        for (size_t i = 0; i < m_tokens.size(); ++i) {
            if (m_tokens[i].type != Type::name)
                continue;
            const QStringView head = headOf(m_tokens[i].text);
            auto id = m_ids.constFind(head);
            if (id == m_ids.cend())
                id = m_ids.insert(head, m_ids.size());
            m_head[i] = *id;
        }
        m_tainted.assign(size_t(m_ids.size()), false);
    }

    void taint(QStringView name)
    {
        // What a pattern matched in the line read is of it too.
        if ((name == u"_" || name == u"$_") && !m_lineTainted) {
            m_lineTainted = true;
            ++m_taintedCount;
            static constexpr std::array<QStringView, 10> perl{u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"&"};
            static constexpr std::array<QStringView, 10> ruby{u"$1", u"$2", u"$3", u"$4", u"$5", u"$6", u"$7", u"$8", u"$9", u"$~"};
            for (const QStringView each : name == u"_" ? perl : ruby)
                taint(each);
        }
        const auto id = m_ids.constFind(name);
        if (id == m_ids.cend() || m_tainted[size_t(*id)])
            return;  // no word of the program is named so, or it is known already
        m_tainted[size_t(*id)] = true;
        ++m_taintedCount;
    }

    bool taintedAt(qsizetype i) const
    {
        const qsizetype id = m_head[size_t(i)];
        return id >= 0 && m_tainted[size_t(id)];
    }

    // Whether a word of [from, to) reads the standard input or holds what it read.
    bool reads(qsizetype from, qsizetype to) const
    {
        to = std::min(to, size());
        return from < to && m_reads[size_t(to)] - m_reads[size_t(from)] > 0;
    }

    void countReads()
    {
        m_reads.assign(m_tokens.size() + 1, 0);
        for (qsizetype i = 0; i < size(); ++i)
            m_reads[size_t(i + 1)] = m_reads[size_t(i)] + ((m_source[size_t(i)] || taintedAt(i)) ? 1 : 0);
    }

    // What the input is put into: the variables assigned it, the parameters of the
    // functions, blocks and loops that take it, and the lists it is added to.
    void follow()
    {
        countReads();
        for (int round = 0; round < maxRounds; ++round) {
            const qsizetype before = m_taintedCount;
            for (const auto& [a, b] : std::as_const(m_pieces)) {
                if (!reads(a, b))
                    continue;
                parameters(a, b);
                assigned(a, b);
                added(a, b);
            }
            if (m_taintedCount == before)
                return;
            countReads();
        }
        m_whole = false;  // a longer way than is followed
    }

    void taintNames(qsizetype from, qsizetype to)
    {
        static const QSet<QString> declarations{u"my"_s, u"our"_s, u"local"_s, u"let"_s, u"const"_s, u"var"_s};
        for (qsizetype j = from; j < to; ++j) {
            if (at(j).type == Type::name && !declarations.contains(at(j).text))
                taint(headOf(at(j).text));
        }
    }

    void parameters(qsizetype a, qsizetype b)
    {
        for (qsizetype i = a; i < b; ++i) {
            const Token& token = at(i);
            // A list of parameters is short: one is looked for so far.
            const qsizetype bound = std::min(b, i + maxParameters);
            if (m_kind == Kind::node && isPunct(token, u"=>") && i > a) {
                if (at(i - 1).type == Type::name)
                    taintNames(i - 1, i);
                else if (isPunct(at(i - 1), u")") && m_opener[size_t(i - 1)] >= a)
                    taintNames(std::max(m_opener[size_t(i - 1)] + 1, i - 1 - maxParameters), i - 1);
            } else if (m_kind == Kind::node && isWord(token, u"function")) {
                qsizetype open = i + 1;
                if (open < b && at(open).type == Type::name)
                    ++open;
                if (open < b && isPunct(at(open), u"("))
                    taintNames(open + 1, std::min(m_match[size_t(open)], open + 1 + maxParameters));
            } else if (m_kind == Kind::python && isWord(token, u"lambda")) {
                qsizetype end = i + 1;
                while (end < bound && !isPunct(at(end), u":"))
                    ++end;
                taintNames(i + 1, end);
            } else if (m_kind == Kind::python && isWord(token, u"as") && i + 1 < b && reads(a, i)) {
                taintNames(i + 1, i + 2);
            } else if (m_kind == Kind::ruby && isPunct(token, u"|") && i > a
                       && (isPunct(at(i - 1), u"{") || isWord(at(i - 1), u"do"))) {
                qsizetype end = i + 1;
                while (end < bound && !isPunct(at(end), u"|"))
                    ++end;
                taintNames(i + 1, end);
            } else if (isWord(token, u"for") || isWord(token, u"foreach")) {
                // python's and ruby's "for x in", node's "for (const x of", perl's "for my $x (".
                qsizetype end = i + 1;
                while (end < bound && !isWord(at(end), u"in") && !isWord(at(end), u"of") && !isPunct(at(end), u":")
                       && !(m_kind == Kind::perl && isPunct(at(end), u"(")))
                    ++end;
                taintNames(i + 1, end);
            }
        }
    }

    static bool isAssignment(const Token& token, Kind kind)
    {
        static const QSet<QString> operators{u"="_s,  u"+="_s, u".="_s, u"||="_s, u"//="_s, u":="_s,
                                             u"|="_s, u"&&="_s, u"-="_s, u"*="_s};
        return token.type == Type::punct && (operators.contains(token.text) || (kind == Kind::ruby && token.text == u"<<"_s));
    }

    // A name assigned what reads the input: "s = sys.stdin.read()", "my $c = <STDIN>",
    // "s += c", "a, b = …", "d['k'] = …".
    void assigned(qsizetype a, qsizetype b)
    {
        for (qsizetype k = b - 1; k > a; --k) {
            if (!isAssignment(at(k), m_kind) || !reads(k + 1, b))
                continue;
            for (qsizetype j = k - 1; j >= a; --j) {
                const Token& token = at(j);
                if (token.type == Type::name) {
                    taintNames(j, j + 1);
                    continue;
                }
                const bool within = isCloser(token) || (isOpener(token) && m_match[size_t(j)] < k);
                if (token.type == Type::string || token.type == Type::number || within || isPunct(token, u",")
                    || isPunct(token, u"*"))
                    continue;
                break;
            }
        }
    }

    // A list or buffer given what reads the input: "lines.append(l)", "chunks.push(c)",
    // perl's "push @lines, $_".
    void added(qsizetype a, qsizetype b)
    {
        static const QSet<QString> adders{u"append"_s, u"extend"_s, u"push"_s, u"unshift"_s, u"insert"_s,
                                          u"write"_s,  u"add"_s,    u"concat"_s, u"update"_s};
        for (qsizetype i = a; i < b; ++i) {
            const Token& token = at(i);
            if (token.type != Type::name || token.variable || !adders.contains(lastOf(token.text).toString()))
                continue;
            const auto [from, to] = wordsOf(i);
            if (!reads(from, to))
                continue;
            if (token.text.contains(u'.')) {
                taint(headOf(token.text));
            } else if (m_kind == Kind::perl) {
                for (qsizetype j = from; j < std::min(to, from + maxParameters); ++j) {
                    if (at(j).type == Type::name && at(j).variable) {
                        taint(at(j).text);
                        break;
                    }
                }
            }
        }
    }

    // The words a call at `i` is given: what its brackets hold, or in perl and ruby the
    // words after it to the end of the statement.
    std::pair<qsizetype, qsizetype> wordsOf(qsizetype i) const
    {
        if (i + 1 < size() && isPunct(at(i + 1), u"("))
            return {i + 2, m_match[size_t(i + 1)]};
        if (m_kind == Kind::perl || m_kind == Kind::ruby)
            return {i + 1, m_stop[size_t(i)]};
        return {i + 1, i + 1};
    }

    // The arguments among words [from, to): split at the commas outside brackets (perl's
    // "=>" too); past `most` of them, the rest is the last.
    QList<std::pair<qsizetype, qsizetype>> arguments(qsizetype from, qsizetype to, qsizetype most = maxArguments) const
    {
        QList<std::pair<qsizetype, qsizetype>> list;
        qsizetype start = from;
        while (start < to && list.size() + 1 < most) {
            const qsizetype comma = m_comma[size_t(start)];
            if (comma >= to)
                break;
            list.append({start, comma});
            start = comma + 1;
        }
        if (start < to)
            list.append({start, to});
        return list;
    }

    bool reads(const std::pair<qsizetype, qsizetype>& range) const { return reads(range.first, range.second); }

    // The name of a keyword argument ("input=…", "stdin_data: …"), and where its value begins.
    std::pair<QString, qsizetype> keyword(const std::pair<qsizetype, qsizetype>& argument) const
    {
        const auto [a, b] = argument;
        if (b - a < 2 || at(a).type != Type::name || at(a).variable)
            return {};
        const bool named = (m_kind == Kind::python && isPunct(at(a + 1), u"=")) || (m_kind == Kind::ruby && isPunct(at(a + 1), u":"));
        return named ? std::pair{at(a).text, a + 2} : std::pair<QString, qsizetype>{};
    }

    // The program a literal command names: the first word of a string, or the first string
    // of a list; empty where it is no literal.
    QString programWord(const std::pair<qsizetype, qsizetype>& argument) const
    {
        auto [a, b] = argument;
        if (b - a >= 2 && isPunct(at(a), u"[") && m_match[size_t(a)] == b - 1) {
            const QList<std::pair<qsizetype, qsizetype>> items = arguments(a + 1, b - 1, 2);
            if (items.isEmpty())
                return {};
            std::tie(a, b) = items.constFirst();
        }
        if (b - a != 1 || at(a).type != Type::string || at(a).command)
            return {};
        const QString& text = at(a).text;
        qsizetype start = 0;
        while (start < text.size() && text[start].isSpace())
            ++start;
        qsizetype end = start;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        return text.sliced(start, end - start);
    }

    static bool isInterpreter(const QString& program)
    {
        return !program.isEmpty() && ShellPrograms::kind(program) != Kind::other;
    }

    // Whether a process call's words [from, to) run what the program reads: the command
    // line or program is made of it, a shell or interpreter it names is given it among its
    // words (sh -c DATA) or on its standard input (input=, stdin_data:, { input: }). A
    // program given it as an argument without a shell (open URL) runs none of it.
    bool commandGiven(qsizetype from, qsizetype to) const
    {
        const QList<std::pair<qsizetype, qsizetype>> all = arguments(from, to);
        QList<std::pair<qsizetype, qsizetype>> positional;
        bool fed = false;
        for (const auto& argument : all) {
            const auto [name, value] = keyword(argument);
            if (name.isEmpty()) {
                positional.append(argument);
                if (m_kind == Kind::node && isPunct(at(argument.first), u"{"))
                    fed = fed || optionGiven(argument, u"input");
            } else if (name == u"input"_s || name == u"stdin"_s || name == u"stdin_data"_s) {
                fed = fed || reads(value, argument.second);
            }
        }
        if (positional.isEmpty())
            return false;
        const auto command = positional.constFirst();
        const auto [a, b] = command;
        if (isPunct(at(a), u"[") && m_match[size_t(a)] == b - 1) {
            const QList<std::pair<qsizetype, qsizetype>> items = arguments(a + 1, b - 1, 2);
            if (!items.isEmpty() && reads(items.constFirst()))
                return true;
        } else if (reads(command)) {
            return true;
        }
        if (!isInterpreter(programWord(command)))
            return false;
        if ((fed && readsItsProgramFromInput(command)) || (isPunct(at(a), u"[") && reads(command)))
            return true;
        return std::any_of(positional.cbegin() + 1, positional.cend(), [this](const auto& argument) { return reads(argument); });
    }

    // Whether the shell or interpreter a command names reads its program from its input:
    // unless the command is fixed text and gives it a program of its own (bash -c 'cat >
    // f'), whose reading of its input the shell reading judges (Reading::commands).
    bool readsItsProgramFromInput(const std::pair<qsizetype, qsizetype>& command) const
    {
        QStringList words;
        if (const auto list = items(command)) {
            for (const auto& item : *list) {
                if (!item)
                    return true;
                words.append(*item);
            }
        } else if (const std::optional<QString> line = literal(command)) {
            ShellWords::forEachCommand(*line, [&words](const ShellWords::Command& first) {
                for (const ShellWords::Word& word : first.words)
                    words.append(word.text);
                return false;
            });
        } else {
            return true;
        }
        const std::optional<ShellPrograms::Call> call = ShellPrograms::callOf(words);
        return !call || ShellPrograms::readsProgramFromInput(*call);
    }

    // Whether an object of options ({ input: … }) gives the named one what the program reads.
    bool optionGiven(const std::pair<qsizetype, qsizetype>& object, QStringView option) const
    {
        const auto [a, b] = object;
        for (const auto& [c, d] : arguments(a + 1, std::max(a + 1, b - 1))) {
            if (d - c >= 2 && isWord(at(c), option) && isPunct(at(c + 1), u":") && reads(c + 2, d))
                return true;
        }
        return false;
    }

    // Whether a runner of code at `i` is given what the program reads as the code: its first
    // argument (perl's eval its one expression, node's Function any of its own).
    bool codeGiven(qsizetype i, qsizetype from, qsizetype to) const
    {
        if (m_kind == Kind::perl || (m_kind == Kind::node && lastOf(at(i).text) == u"Function"))
            return reads(from, to);
        const QList<std::pair<qsizetype, qsizetype>> first = arguments(from, to, 2);
        return !first.isEmpty() && reads(first.constFirst());
    }

    Runner runnerAt(qsizetype i) const
    {
        const QString name = resolved(i);
        const QStringView last = lastOf(name);
        const bool bare = at(i).type == Type::name && !name.contains(u'.');
        // perl's eval { … } and ruby's instance_eval { … } or do … end run a block, not text.
        const bool block = i + 1 < size() && (isPunct(at(i + 1), u"{") || (m_kind == Kind::ruby && isWord(at(i + 1), u"do")));
        const bool called = i + 1 < size() && isPunct(at(i + 1), u"(");
        switch (m_kind) {
        case Kind::python: {
            // compile makes a code object and runs nothing; exec or eval of it runs the code.
            static const QSet<QString> programs{u"exec"_s,          u"eval"_s,          u"execfile"_s,
                                                u"builtins.exec"_s, u"builtins.eval"_s, u"__builtins__.exec"_s,
                                                u"__builtins__.eval"_s, u"runpy.run_path"_s};
            if (!called)
                return Runner::none;
            if (programs.contains(name))
                return Runner::program;
            if (pythonShell(name))
                return Runner::shell;
            if (bare) {
                for (const QString& module : m_starModules) {
                    if (pythonShell(module + u'.' + name))
                        return Runner::shell;
                }
            }
            return Runner::none;
        }
        case Kind::perl:
            if (bare && !block && (name == u"eval"_s || name == u"do"_s || name == u"require"_s))
                return Runner::program;
            if ((bare && (name == u"system"_s || name == u"exec"_s || name == u"readpipe"_s))
                || name == u"CORE.system"_s || name == u"CORE.exec"_s || name == u"CORE.readpipe"_s)
                return Runner::shell;
            return Runner::none;
        case Kind::ruby:
            if (!block && (last == u"eval" || last == u"instance_eval" || last == u"class_eval" || last == u"module_eval"))
                return Runner::program;
            if ((bare && (name == u"load"_s || name == u"require"_s)) || name.endsWith(u"InstructionSequence.compile"_s))
                return Runner::program;
            if ((bare && (name == u"system"_s || name == u"exec"_s || name == u"spawn"_s))
                || name == u"Kernel.system"_s || name == u"Kernel.exec"_s || name == u"Kernel.spawn"_s
                || name == u"Process.spawn"_s || name == u"Process.exec"_s || name == u"IO.popen"_s
                || name == u"PTY.spawn"_s || name.startsWith(u"Open3."_s))
                return Runner::shell;
            return Runner::none;
        case Kind::node: {
            static const QSet<QString> programs{u"eval"_s,           u"Function"_s, u"globalThis.eval"_s,
                                                u"global.eval"_s,    u"globalThis.Function"_s, u"require"_s};
            static const QSet<QString> vm{u"runInThisContext"_s, u"runInNewContext"_s, u"runInContext"_s,
                                          u"compileFunction"_s, u"Script"_s};
            static const QSet<QString> processes{u"exec"_s,     u"execSync"_s, u"spawn"_s,
                                                 u"spawnSync"_s, u"execFile"_s, u"execFileSync"_s};
            if (programs.contains(name) || (name.startsWith(u"vm."_s) && vm.contains(last.toString())))
                return Runner::program;
            if (name.startsWith(u"child_process."_s) && processes.contains(last.toString()))
                return Runner::shell;
            return Runner::none;
        }
        default:
            return Runner::none;
        }
    }

    // python's process calls: os.system, os.popen, os.exec*, os.spawn*, subprocess.*, pty.spawn.
    static bool pythonShell(const QString& name)
    {
        if (name.startsWith(u"subprocess."_s) || name.startsWith(u"commands."_s) || name == u"pty.spawn"_s
            || name == u"platform.popen"_s)
            return true;
        QStringView call;
        if (name.startsWith(u"os."_s))
            call = QStringView(name).sliced(3);
        else if (name.startsWith(u"posix."_s))
            call = QStringView(name).sliced(6);
        else
            return false;
        return call == u"system" || call.startsWith(u"popen") || call.startsWith(u"exec") || call.startsWith(u"spawn")
               || call.startsWith(u"posix_spawn");
    }

    // ---- The modules it loads

    // The modules the program loads (imports, use, require of a name, the interpreter's
    // options) and whether each is one the reading knows; the words that name them.
    void modules()
    {
        m_moduleWord.assign(m_tokens.size(), false);
        for (const QString& module : std::as_const(m_around.modules))
            loads(module);
        for (const auto& [a, b] : std::as_const(m_pieces)) {
            const Token& first = at(a);
            if (m_kind == Kind::python && (isWord(first, u"import") || isWord(first, u"from"))) {
                for (qsizetype j = a; j < b; ++j)
                    m_moduleWord[size_t(j)] = true;
                if (isWord(first, u"from") && a + 1 < b && at(a + 1).type != Type::name) {
                    m_unknownModule = true;  // a module beside the program, by a relative name
                } else if (isWord(first, u"from") && a + 1 < b) {
                    loads(at(a + 1).text);
                } else if (isWord(first, u"import")) {
                    for (qsizetype j = a + 1; j < b; ++j) {
                        if (at(j).type == Type::name && !isWord(at(j), u"as") && !(j > a + 1 && isWord(at(j - 1), u"as")))
                            loads(at(j).text);
                    }
                }
            } else if (m_kind == Kind::perl && (isWord(first, u"use") || isWord(first, u"no"))) {
                for (qsizetype j = a; j < b; ++j)
                    m_moduleWord[size_t(j)] = true;
                if (a + 1 < b && at(a + 1).type == Type::name && !at(a + 1).variable)
                    loads(at(a + 1).text);
            }
        }
        for (qsizetype i = 0; i < size(); ++i) {
            const Token& token = at(i);
            if (token.type != Type::name || token.variable)
                continue;
            const QString module = loadedModule(i);
            if (!module.isEmpty()) {
                m_moduleWord[size_t(i)] = m_moduleWord[size_t(i + 2)] = true;
                // The names it is given: "const {execSync: run} = require('child_process')".
                const bool bound = i >= 2 && isPunct(at(i - 1), u"=");
                if (bound) {
                    const qsizetype target = isPunct(at(i - 2), u"}") ? std::max<qsizetype>(m_opener[size_t(i - 2)], 0) : i - 2;
                    for (qsizetype j = target; j < i - 1; ++j)
                        m_moduleWord[size_t(j)] = true;
                }
                // A module that runs text, handed on as a value ([require('child_process')][0]),
                // is reached by no name the reading follows.
                const bool member = i + 4 < size() && at(i + 4).type == Type::method;
                if (!bound && !member && runsText(module))
                    m_unknownModule = true;
                loads(module);
                continue;
            }
            // perl's require of a module by its name; ruby's require of a library.
            if (m_kind == Kind::perl && isWord(token, u"require") && i + 1 < size() && at(i + 1).type == Type::name
                && !at(i + 1).variable) {
                m_moduleWord[size_t(i)] = m_moduleWord[size_t(i + 1)] = true;
                loads(at(i + 1).text);
            } else if (m_kind == Kind::ruby && isWord(token, u"require")) {
                const auto [from, to] = wordsOf(i);
                if (to - from == 1 && at(from).type == Type::string && !hasPutIn(from)) {
                    m_moduleWord[size_t(i)] = m_moduleWord[size_t(from)] = true;
                    loads(at(from).text);
                }
            }
        }
    }

    // A module the program loads: one the reading does not know may read and run what
    // the program reads; its file may be one the line wrote.
    void loads(const QString& module)
    {
        if (knownModule(module))
            return;
        m_unknownModule = true;
        switch (m_kind) {
        case Kind::python:
            runsFile(QString(module).replace(u'.', u'/'), {u".py"_s, u"/__init__.py"_s});
            break;
        case Kind::perl:
            runsFile(QString(module).replace(u'.', u'/'), {u".pm"_s});
            break;
        case Kind::ruby:
            runsFile(module, {u""_s, u".rb"_s});
            break;
        case Kind::node:
            if (module.startsWith(u'.') || module.startsWith(u'/'))
                runsFile(module, {u""_s, u".js"_s});
            break;
        default:
            break;
        }
    }

    void runsFile(const QString& file, std::initializer_list<QString> endings)
    {
        for (const QString& ending : endings) {
            const QString name = file + ending;
            if (!m_filesRun.contains(name))
                m_filesRun.append(name);
        }
    }

    // The modules whose calls read data and run none of it, or whose calls that may run
    // text the reading tells apart (os, subprocess, child_process, yaml's loaders); a
    // module within one is known with it.
    bool knownModule(const QString& module) const
    {
        static const QSet<QString> python{
            u"sys"_s,        u"json"_s,       u"re"_s,         u"csv"_s,         u"math"_s,       u"cmath"_s,
            u"statistics"_s, u"collections"_s, u"itertools"_s, u"functools"_s,   u"datetime"_s,   u"time"_s,
            u"calendar"_s,   u"zoneinfo"_s,   u"hashlib"_s,    u"hmac"_s,        u"base64"_s,     u"binascii"_s,
            u"zlib"_s,       u"gzip"_s,       u"bz2"_s,        u"lzma"_s,        u"zipfile"_s,    u"tarfile"_s,
            u"struct"_s,     u"textwrap"_s,   u"string"_s,     u"unicodedata"_s, u"html"_s,       u"xml"_s,
            u"urllib"_s,     u"urllib2"_s,    u"http"_s,       u"email"_s,       u"mimetypes"_s,  u"ast"_s,
            u"tomllib"_s,    u"tomli"_s,      u"toml"_s,       u"configparser"_s, u"pprint"_s,    u"difflib"_s,
            u"fnmatch"_s,    u"glob"_s,       u"os"_s,         u"posixpath"_s,   u"pathlib"_s,    u"shutil"_s,
            u"tempfile"_s,   u"uuid"_s,       u"random"_s,     u"secrets"_s,     u"decimal"_s,    u"fractions"_s,
            u"enum"_s,       u"dataclasses"_s, u"typing"_s,    u"io"_s,          u"codecs"_s,     u"ipaddress"_s,
            u"locale"_s,     u"heapq"_s,      u"bisect"_s,     u"array"_s,       u"copy"_s,       u"plistlib"_s,
            u"quopri"_s,     u"argparse"_s,   u"shlex"_s,      u"contextlib"_s,  u"requests"_s,   u"httpx"_s,
            u"yaml"_s,       u"platform"_s,   u"subprocess"_s, u"pty"_s,         u"commands"_s,   u"operator"_s,
            u"stat"_s,       u"errno"_s,      u"fileinput"_s,  u"socket"_s,      u"signal"_s,     u"getpass"_s,
            u"keyword"_s,    u"numbers"_s,    u"colorsys"_s,   u"filecmp"_s,     u"netrc"_s,      u"warnings"_s,
            u"abc"_s,        u"asyncio"_s,    u"ssl"_s,        u"select"_s,      u"webbrowser"_s, u"getopt"_s,
            u"gettext"_s,    u"traceback"_s,  u"logging"_s,    u"unittest"_s,    u"__future__"_s};
        static const QSet<QString> perl{
            u"strict"_s,       u"warnings"_s,        u"utf8"_s,          u"feature"_s,       u"constant"_s,
            u"English"_s,      u"open"_s,            u"integer"_s,       u"bigint"_s,        u"bignum"_s,
            u"lib"_s,          u"vars"_s,            u"POSIX"_s,         u"Data.Dumper"_s,   u"MIME.Base64"_s,
            u"Encode"_s,       u"Getopt.Long"_s,     u"Getopt.Std"_s,    u"URI.Escape"_s,    u"HTML.Entities"_s,
            u"Cwd"_s,          u"Carp"_s,            u"IO.Handle"_s,     u"Term.ANSIColor"_s, u"Text.Wrap"_s,
            u"Text.ParseWords"_s, u"Text.Tabs"_s,    u"Scalar.Util"_s,   u"List.Util"_s,     u"File.Basename"_s,
            u"File.Spec"_s,    u"File.Temp"_s,       u"File.Path"_s};
        static const QStringList perlFamilies{u"JSON"_s, u"Digest"_s, u"Time"_s, u"List"_s};
        static const QSet<QString> ruby{
            u"json"_s,       u"yaml"_s,       u"psych"_s,     u"csv"_s,      u"time"_s,      u"date"_s,
            u"set"_s,        u"digest"_s,     u"base64"_s,    u"uri"_s,      u"net/http"_s,  u"net/https"_s,
            u"open-uri"_s,   u"pp"_s,         u"securerandom"_s, u"zlib"_s,  u"fileutils"_s, u"pathname"_s,
            u"optparse"_s,   u"shellwords"_s, u"English"_s,   u"strscan"_s,  u"stringio"_s,  u"tempfile"_s,
            u"tmpdir"_s,     u"ostruct"_s,    u"bigdecimal"_s, u"rexml/document"_s, u"ipaddr"_s, u"io/console"_s,
            u"benchmark"_s,  u"logger"_s,     u"open3"_s,     u"pty"_s,      u"etc"_s,       u"socket"_s};
        static const QSet<QString> node{
            u"fs"_s,     u"fs/promises"_s, u"path"_s,   u"os"_s,     u"url"_s,     u"util"_s,   u"crypto"_s,
            u"zlib"_s,   u"querystring"_s, u"readline"_s, u"events"_s, u"stream"_s, u"buffer"_s, u"assert"_s,
            u"string_decoder"_s, u"http"_s, u"https"_s, u"dns"_s,   u"timers"_s,  u"process"_s, u"child_process"_s,
            u"perf_hooks"_s, u"net"_s, u"vm"_s};
        switch (m_kind) {
        case Kind::python:
            for (qsizetype dot = module.indexOf(u'.'); ; dot = module.indexOf(u'.', dot + 1)) {
                if (python.contains(dot < 0 ? module : module.first(dot)))
                    return true;
                if (dot < 0)
                    return false;
            }
        case Kind::perl: {
            const QString name = QString(module).replace(u"::"_s, u"."_s);
            return perl.contains(name) || perlFamilies.contains(headOf(name).toString());
        }
        case Kind::ruby:
            return ruby.contains(module) || module.startsWith(u"digest/"_s);
        case Kind::node:
            return node.contains(module.startsWith(u"node:"_s) ? module.sliced(5) : module);
        default:
            return false;
        }
    }

    // ---- What may run text, named before what the program reads is followed

    void facilities()
    {
        m_facility.assign(m_tokens.size(), Facility::none);
        for (qsizetype i = 0; i < size(); ++i) {
            const Token& token = at(i);
            if (token.type == Type::string) {
                if (token.command && !hasPutIn(i))
                    m_launches.insert(i, Launch{{token.text}, true, true, true});
                continue;
            }
            if ((token.type != Type::name && token.type != Type::method) || token.variable || m_moduleWord[size_t(i)])
                continue;
            const QString name = resolved(i);
            const Facility facility = facilityOf(i, name);
            m_facility[size_t(i)] = facility;
            const auto [from, to] = wordsOf(i);
            if (facility == Facility::process)
                m_launches.insert(i, launchOf(i, name, from, to));
            else if (facility == Facility::files)
                opens(i, name, from, to);
            else if (facility == Facility::fileRun && from < to && at(from).type == Type::string && !hasPutIn(from)
                     && !ShellPrograms::isStandardInput(at(from).text))
                runsFile(at(from).text, {u""_s});
            else if (facility == Facility::none && m_kind == Kind::python && fetchesByItself(name))
                m_fetch.insert(i);
            else if (facility == Facility::none && asksAboutAFile(name) && from < to && at(from).type == Type::string)
                path(at(from).text);
        }
        for (auto launch = m_launches.cbegin(); launch != m_launches.cend(); ++launch) {
            if (launchesDownloader(*launch))
                m_fetch.insert(launch.key());
        }
    }

    // Whether a call asks about a file by its name, or removes it, and runs nothing of it:
    // os.path.getsize("x"), fs.existsSync("x"), perl's stat and unlink.
    bool asksAboutAFile(const QString& name) const
    {
        static const QSet<QString> python{u"os.stat"_s, u"os.lstat"_s, u"os.access"_s, u"os.remove"_s, u"os.unlink"_s};
        static const QSet<QString> perl{u"stat"_s, u"lstat"_s, u"unlink"_s};
        static const QSet<QString> node{u"fs.existsSync"_s, u"fs.statSync"_s, u"fs.lstatSync"_s, u"fs.stat"_s, u"fs.lstat"_s,
                                        u"fs.accessSync"_s, u"fs.access"_s, u"fs.unlinkSync"_s, u"fs.unlink"_s, u"fs.rmSync"_s};
        switch (m_kind) {
        case Kind::python:
            return name.startsWith(u"os.path."_s) || python.contains(name);
        case Kind::perl:
            return perl.contains(name);
        default:
            return false;
        }
    }

    static bool fetchesByItself(const QString& name)
    {
        static const QSet<QString> fetches{u"urllib.request.urlopen"_s, u"urllib.urlopen"_s, u"urllib2.urlopen"_s,
                                           u"requests.get"_s,           u"requests.post"_s,  u"requests.request"_s,
                                           u"httpx.get"_s,              u"httpx.post"_s,     u"httpx.request"_s};
        return fetches.contains(name);
    }

    bool hasPutIn(qsizetype i) const { return i + 1 < size() && at(i + 1).type == Type::open; }

    // Whether the word at `i` is called where it stands (not bound to a name, handed on
    // or taken as a symbol): python and node call with brackets; perl and ruby call a
    // name that is not made a reference, a symbol or a key.
    bool calledAt(qsizetype i) const
    {
        const bool bracket = i + 1 < size() && isPunct(at(i + 1), u"(");
        if (m_kind == Kind::python || m_kind == Kind::node)
            return bracket;
        if (i > 0 && (isPunct(at(i - 1), u"\\") || (m_kind == Kind::ruby && isPunct(at(i - 1), u":"))))
            return false;
        return !(i + 1 < size() && (isPunct(at(i + 1), u"=>") || isPunct(at(i + 1), u"=")));
    }

    // Whether a name may be one facilityOf tells: the first part, the last or the whole
    // of every name it tells is among these (python's star imports and names with "__",
    // node's "constructor", aside). Most names of a program are none, and told at once.
    bool mayNameAFacility(qsizetype i, const QString& name) const
    {
        using Words = QSet<QStringView>;
        static const Words python{u"subprocess", u"commands", u"pty",      u"platform", u"os",      u"posix",
                                  u"asyncio",    u"builtins", u"importlib", u"sys",     u"operator", u"yaml",
                                  u"runpy",      u"io",       u"codecs",   u"pathlib",  u"exec",     u"eval",
                                  u"execfile",   u"open",     u"getattr",  u"setattr",  u"delattr",  u"globals",
                                  u"locals",     u"vars",     u"breakpoint"};
        static const Words perl{u"eval", u"do", u"require", u"system", u"exec", u"readpipe", u"open",
                                u"CORE", u"Storable", u"Safe", u"can"};
        static const Words ruby{u"eval",       u"instance_eval", u"class_eval",   u"module_eval",  u"instance_exec",
                                u"class_exec", u"module_exec",   u"trap",         u"Signal",       u"RubyVM",
                                u"system",     u"exec",          u"spawn",        u"Kernel",       u"Process",
                                u"IO",         u"PTY",           u"Open3",        u"load",         u"require",
                                u"require_relative", u"autoload", u"open",        u"File",         u"send",
                                u"__send__",   u"public_send",   u"method",       u"public_method", u"instance_method",
                                u"define_method", u"define_singleton_method", u"const_get", u"instance_variable_get",
                                u"instance_variable_set", u"class_variable_get", u"binding", u"syscall",
                                u"method_missing", u"trace_var",  u"ObjectSpace",  u"Fiddle",       u"Binding",
                                u"Marshal",    u"YAML",          u"Psych",        u"JSON",         u"Oj"};
        static const Words node{u"eval",   u"Function", u"globalThis", u"global",  u"window", u"self",   u"this",
                                u"vm",     u"require",  u"import",     u"child_process", u"fs", u"fs/promises",
                                u"process", u"module",  u"Module",     u"Reflect"};
        const QStringView head = headOf(name);
        switch (m_kind) {
        case Kind::python:
            return python.contains(head) || name.contains(u"__"_s) || (at(i).type == Type::name && head == name && !m_starModules.isEmpty());
        case Kind::perl:
            return perl.contains(head) || perl.contains(lastOf(name));
        case Kind::ruby:
            return ruby.contains(head) || ruby.contains(lastOf(name));
        case Kind::node:
            return node.contains(head) || name.contains(u"constructor"_s);
        default:
            return false;
        }
    }

    Facility facilityOf(qsizetype i, const QString& name) const
    {
        if (!mayNameAFacility(i, name))
            return Facility::none;
        const QStringView last = lastOf(name);
        const bool bare = at(i).type == Type::name && !name.contains(u'.');
        const bool block = i + 1 < size() && (isPunct(at(i + 1), u"{") || (m_kind == Kind::ruby && isWord(at(i + 1), u"do")));
        switch (m_kind) {
        case Kind::python: {
            static const QSet<QString> runners{u"exec"_s, u"eval"_s, u"builtins.exec"_s, u"builtins.eval"_s};
            static const QSet<QString> fileRunners{u"execfile"_s, u"runpy.run_path"_s, u"runpy.run_module"_s};
            static const QSet<QString> opens{u"open"_s, u"io.open"_s, u"codecs.open"_s, u"pathlib.Path"_s, u"os.open"_s};
            static const QSet<QString> reflection{
                u"getattr"_s,      u"setattr"_s,       u"delattr"_s,        u"globals"_s,        u"locals"_s,
                u"vars"_s,         u"breakpoint"_s,    u"__import__"_s,     u"sys.modules"_s,    u"sys._getframe"_s,
                u"sys.settrace"_s, u"sys.setprofile"_s, u"operator.attrgetter"_s, u"operator.methodcaller"_s,
                u"operator.call"_s};
            if (runners.contains(name))
                return Facility::runner;
            if (fileRunners.contains(name))
                return Facility::fileRun;
            if (bare && runsText(name))
                return Facility::reflection;  // a module that runs text, held in a name or handed on
            if (pythonShell(name) || name.startsWith(u"asyncio.create_subprocess"_s) || starShell(name, bare)) {
                // Their constants and classes (subprocess.PIPE, DEVNULL, CalledProcessError) run nothing.
                const bool constant = !last.isEmpty() && last.front().isUpper() && last != u"Popen";
                return constant ? Facility::none : Facility::process;
            }
            if (opens.contains(name))
                return Facility::files;
            if (reflection.contains(name) || name.startsWith(u"builtins."_s) || name.startsWith(u"importlib"_s)
                || pythonMagic(name) || unsafeYaml(i, name))
                return Facility::reflection;
            return Facility::none;
        }
        case Kind::perl:
            if (bare && name == u"eval"_s)
                return block ? Facility::none : Facility::runner;
            if (bare && (name == u"do"_s || name == u"require"_s))
                return block ? Facility::none : Facility::fileRun;
            if ((bare && (name == u"system"_s || name == u"exec"_s || name == u"readpipe"_s)) || name == u"CORE.system"_s
                || name == u"CORE.exec"_s || name == u"CORE.readpipe"_s)
                return Facility::process;
            if ((bare && name == u"open"_s) || name == u"CORE.open"_s)
                return Facility::files;
            if (last == u"can" || name.startsWith(u"Storable."_s) || name.startsWith(u"Safe."_s))
                return Facility::reflection;
            return Facility::none;
        case Kind::ruby: {
            static const QSet<QString> runnerNames{u"eval"_s, u"instance_eval"_s, u"class_eval"_s, u"module_eval"_s,
                                                   u"instance_exec"_s, u"class_exec"_s, u"module_exec"_s};
            static const QSet<QString> reflection{
                u"send"_s,          u"__send__"_s,           u"public_send"_s,     u"method"_s,
                u"public_method"_s, u"instance_method"_s,    u"define_method"_s,   u"define_singleton_method"_s,
                u"const_get"_s,     u"instance_variable_get"_s, u"instance_variable_set"_s, u"class_variable_get"_s,
                u"binding"_s,       u"syscall"_s,            u"method_missing"_s,  u"trace_var"_s};
            static const QSet<QString> loaders{u"Marshal"_s, u"YAML"_s, u"Psych"_s, u"JSON"_s, u"Oj"_s};
            static const QSet<QString> safeLoads{u"parse"_s, u"generate"_s, u"dump"_s, u"pretty_generate"_s,
                                                 u"safe_load"_s, u"safe_load_file"_s, u"to_json"_s};
            if (runnerNames.contains(last.toString()))
                return block ? Facility::none : Facility::runner;
            if (runsText(name))
                return Facility::reflection;  // Kernel, Process, IO, … held in a name or handed on
            if (bare && (name == u"trap"_s))
                return block ? Facility::none : Facility::runner;
            if (name == u"Signal.trap"_s || name.startsWith(u"RubyVM"_s))
                return Facility::runner;
            if (runnerAt(i) == Runner::shell || name == u"Kernel.`"_s)
                return Facility::process;
            if ((bare && (name == u"load"_s || name == u"require"_s || name == u"require_relative"_s || name == u"autoload"_s))
                || name == u"Kernel.load"_s || name == u"Kernel.require"_s)
                return Facility::fileRun;
            if ((bare && name == u"open"_s) || name == u"Kernel.open"_s || name.startsWith(u"IO."_s) || name.startsWith(u"File."_s))
                return Facility::files;
            if (reflection.contains(last.toString()) || name.startsWith(u"ObjectSpace"_s) || name.startsWith(u"Fiddle"_s)
                || name.startsWith(u"Kernel."_s) || name.startsWith(u"Binding"_s))
                return Facility::reflection;
            if (loaders.contains(headOf(name).toString()) && name.contains(u'.') && !safeLoads.contains(last.toString()))
                return Facility::reflection;
            return Facility::none;
        }
        case Kind::node: {
            static const QSet<QString> runners{u"eval"_s, u"Function"_s, u"globalThis.eval"_s, u"global.eval"_s,
                                               u"globalThis.Function"_s, u"global.Function"_s};
            static const QSet<QString> globals{u"global"_s, u"globalThis"_s, u"window"_s, u"self"_s, u"this"_s};
            static const QSet<QString> reflection{u"process.binding"_s, u"process._linkedBinding"_s, u"process.dlopen"_s,
                                                  u"process.mainModule"_s, u"module.constructor"_s, u"module._compile"_s,
                                                  u"module._load"_s, u"module.require"_s, u"Module._load"_s,
                                                  u"Module._compile"_s};
            if (runners.contains(name) || name.startsWith(u"vm."_s))
                return Facility::runner;
            if (name == u"require"_s || name == u"child_process.fork"_s)
                return Facility::fileRun;
            if (name == u"import"_s || runsText(name))
                return Facility::reflection;  // a module loaded as a value, or one that runs text held in a name
            if (name.startsWith(u"child_process."_s))
                return Facility::process;
            if (name.startsWith(u"fs."_s) || name.startsWith(u"fs/promises."_s))
                return Facility::files;
            if (reflection.contains(name) || name.startsWith(u"Reflect."_s) || name.contains(u"constructor"_s)
                || (globals.contains(name) && i + 1 < size() && isPunct(at(i + 1), u"[")))
                return Facility::reflection;
            return Facility::none;
        }
        default:
            return Facility::none;
        }
    }

    // The modules whose members run text or commands, as a whole: used as a value, they
    // are reached by no name the reading follows.
    bool runsText(QStringView module) const
    {
        using Words = QSet<QStringView>;
        static const Words python{u"os", u"posix", u"subprocess", u"pty", u"commands", u"builtins", u"importlib", u"runpy", u"platform"};
        static const Words ruby{u"Kernel", u"Process", u"IO", u"Open3", u"PTY", u"Marshal", u"ObjectSpace"};
        static const Words node{u"child_process", u"vm", u"module"};
        switch (m_kind) {
        case Kind::python:
            return python.contains(module);
        case Kind::ruby:
            return ruby.contains(module);
        case Kind::node:
            return node.contains(module);
        default:
            return false;
        }
    }

    // A bare name a "from … import *" of a process module gave.
    bool starShell(const QString& name, bool bare) const
    {
        if (!bare)
            return false;
        return std::any_of(m_starModules.cbegin(), m_starModules.cend(),
                           [&name](const QString& module) { return pythonShell(module + u'.' + name); });
    }

    // python's names that reach the interpreter's own workings: __builtins__, __class__,
    // __globals__, __subclasses__ and the like (a module's __name__ or __file__ aside).
    static bool pythonMagic(QStringView name)
    {
        static const QSet<QString> plain{u"__name__"_s, u"__main__"_s, u"__file__"_s, u"__doc__"_s, u"__version__"_s};
        for (const QStringView part : name.tokenize(u'.')) {
            if (part.size() > 4 && part.startsWith(u"__") && part.endsWith(u"__") && !plain.contains(part.toString()))
                return true;
        }
        return false;
    }

    // yaml's loaders that make any object, unless told the safe loader.
    bool unsafeYaml(qsizetype i, const QString& name) const
    {
        static const QSet<QString> loaders{u"load"_s,        u"load_all"_s,       u"unsafe_load"_s,    u"unsafe_load_all"_s,
                                           u"full_load"_s,   u"full_load_all"_s,  u"add_constructor"_s, u"Loader"_s,
                                           u"UnsafeLoader"_s, u"FullLoader"_s,    u"UnsafeConstructor"_s, u"FullConstructor"_s};
        if (!name.startsWith(u"yaml."_s) || !loaders.contains(lastOf(name).toString()))
            return false;
        if ((name == u"yaml.load"_s || name == u"yaml.load_all"_s) && calledAt(i)) {
            const auto [from, to] = wordsOf(i);
            for (const auto& argument : arguments(from, to)) {
                const auto [key, value] = keyword(argument);
                if (key == u"Loader"_s && argument.second - value == 1 && at(value).type == Type::name) {
                    const QStringView loader = lastOf(at(value).text);
                    if (loader == u"SafeLoader" || loader == u"CSafeLoader" || loader == u"BaseLoader" || loader == u"CBaseLoader")
                        return false;
                }
            }
        }
        return true;
    }

    // ---- The commands of process calls and pipes

    // The text of one argument, where it is one string the program holds as written.
    std::optional<QString> literal(const std::pair<qsizetype, qsizetype>& argument) const
    {
        const auto [a, b] = argument;
        if (b - a == 1 && at(a).type == Type::string && !at(a).command)
            return at(a).text;
        return std::nullopt;
    }

    // The items of a list or tuple argument; absent where it is none.
    std::optional<QList<std::optional<QString>>> items(const std::pair<qsizetype, qsizetype>& argument) const
    {
        const auto [a, b] = argument;
        if (b - a < 2 || !(isPunct(at(a), u"[") || isPunct(at(a), u"(")) || m_match[size_t(a)] != b - 1)
            return std::nullopt;
        QList<std::optional<QString>> list;
        for (const auto& item : arguments(a + 1, b - 1, maxArguments))
            list.append(literal(item));
        return list;
    }

    QList<std::pair<qsizetype, qsizetype>> positional(qsizetype from, qsizetype to) const
    {
        QList<std::pair<qsizetype, qsizetype>> list;
        for (const auto& argument : arguments(from, to)) {
            const bool options = isPunct(at(argument.first), u"{") && m_kind != Kind::python;
            const bool pair = m_kind == Kind::ruby && std::any_of(m_tokens.begin() + argument.first, m_tokens.begin() + argument.second,
                                                                   [](const Token& token) { return isPunct(token, u"=>"); });
            if (keyword(argument).first.isEmpty() && !options && !pair)
                list.append(argument);
        }
        return list;
    }

    // The command a process call at `i` runs, as far as its words can be told.
    Launch launchOf(qsizetype i, const QString& name, qsizetype from, qsizetype to) const
    {
        Launch launch;
        if (!calledAt(i) || (from < to && m_kind == Kind::perl && isPunct(at(from), u"{")))
            return launch;  // a runner not called here, or perl's "system { PROGRAM } LIST"
        QList<std::pair<qsizetype, qsizetype>> given = positional(from, to);
        const QStringView last = lastOf(name);
        const auto asLine = [&](const std::pair<qsizetype, qsizetype>& argument) {
            if (const auto list = items(argument)) {
                launch.words = *list;
            } else {
                launch.words = {literal(argument)};
                launch.line = true;
            }
            launch.known = true;
        };
        const auto asWords = [&](const QList<std::pair<qsizetype, qsizetype>>& arguments) {
            for (const auto& argument : arguments) {
                if (const auto list = items(argument))
                    launch.words += *list;
                else
                    launch.words.append(literal(argument));
            }
            launch.known = !launch.words.isEmpty();
        };
        if (m_kind == Kind::python && (name.startsWith(u"os."_s) || name.startsWith(u"posix."_s))
            && (last.startsWith(u"exec") || last.startsWith(u"spawn") || last.startsWith(u"posix_spawn"))) {
            // os.execv(path, argv), os.execl(path, arg0, …), os.spawnv(mode, path, argv), …
            if (last.startsWith(u"spawn") && !given.isEmpty())
                given.removeFirst();
            if (given.isEmpty())
                return launch;
            const std::optional<QString> path = literal(given.takeFirst());
            const bool vector = last.contains(u'v') || last.startsWith(u"posix_spawn");
            QList<std::optional<QString>> argv;
            if (vector) {
                if (given.isEmpty())
                    return launch;
                const auto list = items(given.constFirst());
                argv = list ? *list : QList<std::optional<QString>>{std::nullopt, std::nullopt};
            } else {
                if (last.endsWith(u'e') && !given.isEmpty())
                    given.removeLast();  // the environment
                for (const auto& argument : std::as_const(given))
                    argv.append(literal(argument));
            }
            launch.words = {path};
            launch.words += argv.mid(1);
            launch.known = true;
            return launch;
        }
        if (given.isEmpty())
            return launch;
        switch (m_kind) {
        case Kind::python:
            if (name.startsWith(u"subprocess."_s) || name == u"pty.spawn"_s || name.startsWith(u"os."_s)
                || name.startsWith(u"posix."_s) || name.startsWith(u"commands."_s) || name == u"platform.popen"_s
                || name == u"asyncio.create_subprocess_shell"_s)
                asLine(given.constFirst());
            else
                asWords(given);
            break;
        case Kind::perl:
            if (given.size() == 1 && literal(given.constFirst()))
                asLine(given.constFirst());
            else
                asWords(given);
            break;
        case Kind::ruby:
            if (name == u"IO.popen"_s || given.size() == 1)
                asLine(given.constFirst());
            else
                asWords(given);
            break;
        case Kind::node:
            if (last == u"exec" || last == u"execSync") {
                asLine(given.constFirst());
            } else {
                launch.words = {literal(given.constFirst())};
                if (given.size() > 1) {
                    if (const auto list = items(given.at(1)))
                        launch.words += *list;
                    else if (!isPunct(at(given.at(1).first), u"{"))
                        launch.words.append(std::nullopt);
                }
                launch.known = true;
            }
            break;
        default:
            break;
        }
        return launch;
    }

    static bool launchesDownloader(const Launch& launch)
    {
        if (!launch.known || launch.words.isEmpty() || !launch.words.constFirst())
            return false;
        QString program;
        if (launch.line) {
            ShellWords::forEachCommand(*launch.words.constFirst(), [&program](const ShellWords::Command& command) {
                if (const std::optional<ShellPrograms::Call> call = ShellPrograms::call(command))
                    program = call->program;
                return false;
            });
        } else {
            QStringList words;
            for (const auto& word : launch.words)
                words.append(word.value_or(u"_"_s));
            if (const std::optional<ShellPrograms::Call> call = ShellPrograms::callOf(words))
                program = call->program;
        }
        const QString name = ShellPrograms::name(program);
        return name == u"curl"_s || name == u"wget"_s;
    }

    static QString commandLine(const Launch& launch)
    {
        if (launch.line)
            return launch.words.constFirst().value_or(QString());
        QStringList words;
        for (const auto& word : launch.words)
            words.append(word ? ShellQuote::word(*word) : u"_"_s);
        return words.join(u' ');
    }

    // Whether a command is known enough to be read for what it runs: fixed text alone, or
    // a program that takes what the program holds as plain words (open, git, jq, …).
    static bool fixedCommand(const Launch& launch)
    {
        if (!launch.known || launch.words.isEmpty() || !launch.words.constFirst())
            return false;
        if (launch.line || std::all_of(launch.words.cbegin(), launch.words.cend(), [](const auto& word) { return word.has_value(); }))
            return true;
        static const QSet<QString> plain{u"open"_s,  u"git"_s,  u"jq"_s,    u"yq"_s,   u"echo"_s, u"printf"_s, u"say"_s,
                                         u"pbcopy"_s, u"cat"_s, u"ls"_s,    u"mkdir"_s, u"touch"_s, u"grep"_s, u"head"_s,
                                         u"tail"_s,  u"wc"_s,   u"curl"_s,  u"wget"_s, u"ping"_s, u"dig"_s,   u"host"_s,
                                         u"whois"_s, u"gh"_s,   u"afplay"_s, u"terminal-notifier"_s};
        const QString& program = *launch.words.constFirst();
        const std::optional<ShellPrograms::Call> call = ShellPrograms::callOf({program, u"_"_s});
        return call && call->program == program && plain.contains(ShellPrograms::name(program));
    }

    // Whether a command reads what the program reads: its input is the program's (or what
    // the program writes into it), unless the call gives it other input.
    bool fedAt(qsizetype i, const Launch& launch) const
    {
        if (at(i).type == Type::string || !calledAt(i))
            return launch.fed;
        const auto [from, to] = wordsOf(i);
        for (const auto& argument : arguments(from, to)) {
            const auto [key, value] = keyword(argument);
            if (key == u"input"_s || key == u"stdin_data"_s)
                return reads(value, argument.second);
            if (key == u"stdin"_s) {
                const bool nothing = std::any_of(m_tokens.begin() + value, m_tokens.begin() + argument.second,
                                                 [](const Token& token) { return token.text.endsWith(u"DEVNULL"_s); });
                return !nothing;
            }
            if (m_kind == Kind::node && isPunct(at(argument.first), u"{")) {
                const auto [a, b] = argument;
                for (const auto& [c, d] : arguments(a + 1, std::max(a + 1, b - 1))) {
                    if (d - c >= 2 && isWord(at(c), u"input") && isPunct(at(c + 1), u":"))
                        return reads(c + 2, d);
                }
            }
        }
        return launch.fed;
    }

    // ---- Files and pipes opened by name

    // What the program opens at `i`: a file (its name, read or written) or, with perl's and
    // ruby's open, a pipe to a command.
    void opens(qsizetype i, const QString& name, qsizetype from, qsizetype to)
    {
        const QList<std::pair<qsizetype, qsizetype>> given = positional(from, to);
        const QStringView last = lastOf(name);
        switch (m_kind) {
        case Kind::python: {
            if (given.isEmpty() || !calledAt(i))
                return;
            std::optional<QString> mode = u"r"_s;
            if (name == u"pathlib.Path"_s) {
                // Path(…).write_text(…) and .open(…) may write it; .read_text(), .exists() read or ask.
                const qsizetype close = m_match[size_t(i + 1)];
                const QString method = close + 1 < size() && at(close + 1).type == Type::method ? at(close + 1).text : QString();
                mode = method.startsWith(u".write"_s) || method.startsWith(u".open"_s) ? u"w"_s : u"r"_s;
            } else if (name == u"os.open"_s) {
                mode = std::nullopt;  // its flags: taken as a write
            } else if (given.size() > 1) {
                mode = literal(given.at(1));
            }
            for (const auto& argument : arguments(from, to)) {
                if (const auto [key, value] = keyword(argument); key == u"mode"_s)
                    mode = literal({value, argument.second});
            }
            const bool writes = !mode || mode->contains(u'w') || mode->contains(u'a') || mode->contains(u'x') || mode->contains(u'+');
            file(i, literal(given.constFirst()), writes);
            return;
        }
        case Kind::node: {
            static const QSet<QString> reading{u"readFileSync"_s, u"readFile"_s, u"createReadStream"_s, u"openSync"_s, u"open"_s};
            static const QSet<QString> writing{u"writeFileSync"_s, u"writeFile"_s, u"appendFileSync"_s, u"appendFile"_s,
                                               u"createWriteStream"_s, u"copyFileSync"_s, u"copyFile"_s, u"cpSync"_s};
            if (given.isEmpty() || !calledAt(i))
                return;
            const std::optional<QString> path = literal(given.constFirst());
            if (path && !reading.contains(last.toString()) && !writing.contains(last.toString()) && !last.startsWith(u"copyFile")
                && last != u"cpSync")
                this->path(*path);  // existsSync, statSync, …: a name asked about
            else if (reading.contains(last.toString()))
                file(i, path, last.startsWith(u"open") && (given.size() < 2 || literal(given.at(1)).value_or(u"w"_s) != u"r"_s));
            else if (last.startsWith(u"copyFile") || last == u"cpSync")
                file(i, given.size() > 1 ? literal(given.at(1)) : std::nullopt, true);
            else if (writing.contains(last.toString()))
                file(i, path, true);
            return;
        }
        case Kind::ruby: {
            static const QSet<QString> writing{u"write"_s, u"binwrite"_s};
            static const QSet<QString> reading{u"read"_s, u"readlines"_s, u"foreach"_s, u"binread"_s, u"open"_s, u"new"_s};
            const bool pipes = name == u"open"_s || name == u"Kernel.open"_s || name.startsWith(u"IO."_s);
            if (!calledAt(i) || given.isEmpty()) {
                if (pipes && !given.isEmpty())
                    m_unknownOpen = true;
                return;
            }
            if (!writing.contains(last.toString()) && !reading.contains(last.toString()) && last != u"copy_stream") {
                if (pipes)
                    m_unknownOpen = true;  // IO's other calls: a descriptor, a pipe
                else if (const std::optional<QString> asked = literal(given.constFirst()))
                    path(*asked);  // File.exist?, File.size, …: a name asked about
                return;
            }
            const std::pair<qsizetype, qsizetype> target = last == u"copy_stream" && given.size() > 1 ? given.at(1) : given.constFirst();
            const std::optional<QString> path = literal(target);
            if (pipes && !path) {
                m_unknownOpen = true;  // may be "|command"
                return;
            }
            if (pipes && path->startsWith(u'|')) {
                m_launches.insert(i, Launch{{path->sliced(1)}, true, true, true});
                return;
            }
            const std::optional<QString> mode = given.size() > 1 && last != u"copy_stream" ? literal(given.at(1)) : u"r"_s;
            const bool writes = writing.contains(last.toString()) || last == u"copy_stream" || !mode
                                || mode->contains(u'w') || mode->contains(u'a') || mode->contains(u'+');
            file(i, path, writes);
            return;
        }
        case Kind::perl:
            perlOpen(i, given);
            return;
        default:
            return;
        }
    }

    // perl's open(FH, MODE, …) and open(FH, EXPR): a file by name, or a pipe to a command.
    void perlOpen(qsizetype i, const QList<std::pair<qsizetype, qsizetype>>& given)
    {
        if (given.size() < 2) {
            m_unknownOpen = true;
            return;
        }
        // The handle: FH, $fh, my $fh.
        QString handle;
        for (qsizetype j = given.constFirst().first; j < given.constFirst().second; ++j) {
            if (at(j).type == Type::name && !isWord(at(j), u"my") && !isWord(at(j), u"our") && !isWord(at(j), u"local"))
                handle = (at(j).variable ? u"$"_s : QString()) + at(j).text;
        }
        const std::optional<QString> first = literal(given.at(1));
        if (!first) {
            m_unknownOpen = true;  // a mode or a name made at run time: a pipe, maybe
            return;
        }
        QString mode;
        std::optional<QString> path;
        if (given.size() == 2) {
            // Two arguments: the mode is in the text.
            QString text = first->trimmed();
            if (text.endsWith(u'|') || text.startsWith(u'|')) {
                const QString command = text.startsWith(u'|') ? text.sliced(1) : text.chopped(1);
                m_launches.insert(i, Launch{{command.trimmed()}, true, true, true});
                return;
            }
            while (!text.isEmpty() && (text.front() == u'<' || text.front() == u'>' || text.front() == u'+')) {
                mode += text.front();
                text.remove(0, 1);
            }
            path = text.trimmed();
        } else {
            mode = first->trimmed();
            if (mode.startsWith(u'|') || mode.endsWith(u'|')) {
                Launch launch{{}, given.size() == 3, true, true};
                for (qsizetype k = 2; k < given.size(); ++k)
                    launch.words.append(literal(given.at(k)));
                m_launches.insert(i, launch);
                m_facility[size_t(i)] = Facility::process;
                return;
            }
            path = literal(given.at(2));
        }
        const bool writes = mode.contains(u'>') || mode.contains(u'+');
        if (path && !handle.isEmpty() && m_around.holds && m_around.holds(*path)) {
            m_sourceHandles.insert(handle);
            held(*path);
        }
        file(-1, path, writes);
    }

    // A file the program opens at `i` by name: text, no command; what the line put there
    // is what the program reads of it, and written, it may hold what the program read.
    void file(qsizetype i, const std::optional<QString>& path, bool writes)
    {
        if (!path) {
            m_unknownWrite = m_unknownWrite || writes;
            return;
        }
        this->path(*path);
        if (writes && !m_written.contains(*path))
            m_written.append(*path);
        // Opened for writing too, what it holds may be read back.
        if (i >= 0 && m_around.holds && m_around.holds(*path)) {
            m_heldAt.insert(i);
            held(*path);
        }
    }

    void path(const QString& name)
    {
        if (!m_paths.contains(name))
            m_paths.append(name);
    }

    void held(const QString& path)
    {
        if (!m_heldFiles.contains(path))
            m_heldFiles.append(path);
    }

    // ---- Whether every use of what it reads is accounted for

    // Whether the words [from, to) are fixed text: strings, numbers and marks, with no
    // name, call or code put in.
    bool fixedText(qsizetype from, qsizetype to) const
    {
        static const QSet<QString> constants{u"True"_s, u"False"_s, u"None"_s, u"nil"_s, u"true"_s, u"false"_s,
                                             u"null"_s, u"undefined"_s, u"undef"_s};
        for (qsizetype j = from; j < std::min(to, size()); ++j) {
            const Token& token = at(j);
            const bool fixed = (token.type == Type::string && !token.command && !token.evaluated) || token.type == Type::number
                               || token.type == Type::punct || (token.type == Type::name && !token.variable && constants.contains(token.text));
            if (!fixed)
                return false;
        }
        return true;
    }

    // Whether a process call gives what the program read to the command other than as its
    // words or its input: in its environment (env=, a hash of variables, exec's last
    // argument), its folder, or the like.
    bool givesMoreThanInput(qsizetype i, qsizetype from, qsizetype to) const
    {
        const QList<std::pair<qsizetype, qsizetype>> words = positional(from, to);
        for (const auto& argument : arguments(from, to)) {
            if (words.contains(argument))
                continue;
            const auto [key, value] = keyword(argument);
            // Its input is told apart (fedAt); where its output goes gives it nothing.
            static const QSet<QString> apart{u"input"_s, u"stdin_data"_s, u"stdout"_s, u"stderr"_s, u"out"_s, u"err"_s};
            if (apart.contains(key))
                continue;
            if (m_kind == Kind::node && isPunct(at(argument.first), u"{")) {
                const auto [a, b] = argument;
                for (const auto& [c, d] : arguments(a + 1, std::max(a + 1, b - 1))) {
                    if (!(d - c >= 2 && isWord(at(c), u"input") && isPunct(at(c + 1), u":")) && reads(c, d))
                        return true;
                }
            } else if (reads(argument)) {
                return true;
            }
        }
        // os.execve(path, argv, env), os.spawnle(mode, path, …, env), os.posix_spawn(path, argv, env)
        const QStringView last = lastOf(resolved(i));
        const bool environment = m_kind == Kind::python && (last.startsWith(u"exec") || last.startsWith(u"spawn") || last.startsWith(u"posix_spawn"))
                                 && (last.endsWith(u'e') || last.startsWith(u"posix_spawn"));
        return environment && !words.isEmpty() && reads(words.constLast());
    }

    // Whether a statement that reads what the program read puts it into the environment
    // the commands it starts inherit: os.environ, os.putenv, perl's %ENV, ruby's ENV,
    // node's process.env.
    bool setsEnvironment() const
    {
        for (const auto& [a, b] : std::as_const(m_pieces)) {
            if (!reads(a, b))
                continue;
            for (qsizetype j = a; j < b; ++j) {
                const Token& token = at(j);
                if (token.type != Type::name)
                    continue;
                const QString& name = token.text;
                const bool environment =
                    (m_kind == Kind::python && !token.variable
                     && (resolved(j).startsWith(u"os.environ"_s) || resolved(j) == u"os.putenv"_s || resolved(j).startsWith(u"posix.environ"_s)))
                    || (m_kind == Kind::perl && token.variable && name == u"ENV"_s)
                    || (m_kind == Kind::ruby && (name == u"ENV"_s || name.startsWith(u"ENV."_s)))
                    || (m_kind == Kind::node && name.startsWith(u"process.env"_s));
                if (environment)
                    return true;
            }
        }
        return false;
    }

    // Whether the fixed text a runner is given, read as a program of the language, is
    // accounted for too and runs nothing the reading would have to judge: it may load a
    // module, start a command or write a file itself.
    bool fixedCodeRunsNothing(qsizetype from, qsizetype to) const
    {
        if (m_nesting >= maxNesting)
            return false;
        QString code;
        for (qsizetype j = from; j < to; ++j) {
            if (at(j).type == Type::string)
                code += at(j).text;
        }
        const Program inner(m_kind, code, false, m_around, m_nesting + 1);
        return inner.accounted() && inner.m_launches.isEmpty() && inner.m_filesRun.isEmpty() && inner.m_written.isEmpty()
               && inner.m_fetch.isEmpty() && inner.m_heldFiles.isEmpty();
    }

    // Whether the call at `i`, whose words end at `to`, is a statement of its own: what
    // it makes is not used.
    bool standsAlone(qsizetype i, qsizetype to) const
    {
        const auto piece = std::upper_bound(m_pieces.cbegin(), m_pieces.cend(), i,
                                            [](qsizetype at, const std::pair<qsizetype, qsizetype>& each) { return at < each.first; });
        if (piece == m_pieces.cbegin())
            return false;
        const auto [a, b] = *std::prev(piece);
        const bool bracket = i + 1 < size() && isPunct(at(i + 1), u"(");
        return a == i && b == (bracket ? to + 1 : to);
    }

    bool accounted() const
    {
        if (!m_whole || m_unknownModule || m_unknownWrite || m_unknownOpen || setsEnvironment())
            return false;
        for (qsizetype i = 0; i < size(); ++i) {
            const Token& token = at(i);
            if (token.type == Type::string) {
                if (token.evaluated || (token.command && hasPutIn(i) && !reads(i + 2, m_match[size_t(i + 1)])))
                    return false;
                continue;
            }
            if (m_kind == Kind::perl && token.type == Type::punct && i + 1 < size()) {
                // &$code, &{"name"}, $object->$method, *{"name"}: reached through a value or a string.
                const Token& next = at(i + 1);
                if ((isPunct(token, u"&") && (next.variable || isPunct(next, u"{"))) || (isPunct(token, u"->") && next.variable)
                    || (isPunct(token, u"*") && isPunct(next, u"{")))
                    return false;
            }
            const Facility facility = m_facility[size_t(i)];
            if (facility == Facility::none || facility == Facility::files)
                continue;
            if (facility == Facility::reflection || !calledAt(i))
                return false;
            const auto [from, to] = wordsOf(i);
            switch (facility) {
            case Facility::runner:
                // Fixed text it runs is known only where what that makes is not used:
                // eval("ex" + "ec") makes the runner it is.
                if (!codeGiven(i, from, to) && (from >= to || !fixedText(from, to) || !standsAlone(i, to) || !fixedCodeRunsNothing(from, to)))
                    return false;
                break;
            case Facility::process:
                if (!commandGiven(from, to) && (!fixedCommand(m_launches.value(i)) || givesMoreThanInput(i, from, to)))
                    return false;
                break;
            case Facility::fileRun:
                if (!codeGiven(i, from, to) && !(to - from == 1 && at(from).type == Type::string && !hasPutIn(from)))
                    return false;
                break;
            default:
                break;
            }
        }
        return true;
    }

    // Whether the program names a way to fetch that the reading does not know: a word the
    // line's judge names, other than those of a fetch it knows and of the modules it loads.
    bool otherFetch() const
    {
        if (!m_around.namesFetch)
            return false;
        std::vector<bool> known(m_tokens.size(), false);
        for (const qsizetype i : m_fetch) {
            known[size_t(i)] = true;
            if (const auto launch = m_launches.constFind(i); launch != m_launches.cend() && !launch->line && at(i).type != Type::string) {
                // The list's first string: the downloader's name.
                const auto [from, to] = wordsOf(i);
                for (qsizetype j = from; j < to; ++j) {
                    if (at(j).type == Type::string) {
                        known[size_t(j)] = true;
                        break;
                    }
                }
            }
        }
        for (qsizetype i = 0; i < size(); ++i) {
            const Token& token = at(i);
            if (known[size_t(i)] || m_moduleWord[size_t(i)] || token.text.isEmpty())
                continue;
            if ((token.type == Type::name || token.type == Type::method || token.type == Type::string) && m_around.namesFetch(token.text))
                return true;
        }
        return false;
    }

    Kind m_kind;
    std::vector<Token> m_tokens;
    std::vector<qsizetype> m_match;   // an opener's closer (the end where none closes it)
    std::vector<qsizetype> m_opener;  // a closer's opener (-1 where none opened it)
    std::vector<qsizetype> m_stop;    // where the words of a call at a place, given without brackets, end
    std::vector<qsizetype> m_comma;   // where an argument beginning at a place ends (a comma, or as m_stop)
    QList<std::pair<qsizetype, qsizetype>> m_pieces;  // the statements
    QHash<QString, QString> m_aliases;
    QStringList m_starModules;
    std::vector<bool> m_source;        // the words that read the standard input
    QHash<QStringView, qsizetype> m_ids;  // each name's first part by number (views of the words' texts)
    std::vector<qsizetype> m_head;     // the number of each word's name (-1 for no name)
    std::vector<bool> m_tainted;       // by number: the names that hold what it read
    bool m_lineTainted = false;        // $_ holds a line it read
    qsizetype m_taintedCount = 0;
    std::vector<qsizetype> m_reads;    // how many of the words before each read it or hold it
    const InterpreterInput::Around& m_around;
    int m_nesting;                     // how deep in fixed code given to a runner
    bool m_whole = true;               // every string closed, every bracket matched, every way followed
    bool m_lexedWhole = true;          // every string closed
    bool m_unknownModule = false;      // it loads a module the reading does not know
    bool m_unknownWrite = false;       // it writes a file whose name it makes at run time
    bool m_unknownOpen = false;        // it opens what may be a pipe, by a name it makes at run time
    std::vector<bool> m_moduleWord;    // the words that name a module it loads
    std::vector<Facility> m_facility;  // by word: what it names that may run text
    QMap<qsizetype, Launch> m_launches;  // by word: the commands of its process calls and pipes
    QSet<qsizetype> m_fetch;           // the words that fetch from the internet, in a way known
    QSet<qsizetype> m_heldAt;          // the words that read a file the line wrote
    QSet<QString> m_sourceHandles;     // perl's handles onto such files
    QStringList m_heldFiles;
    QStringList m_filesRun;
    QStringList m_written;
    QStringList m_paths;
};

} // namespace

bool InterpreterInput::readsCode(Kind kind)
{
    return kind == Kind::python || kind == Kind::perl || kind == Kind::ruby || kind == Kind::node;
}

InterpreterInput::Reading InterpreterInput::read(Kind kind, QStringView program, bool eachLine, const Around& around)
{
    if (!readsCode(kind))
        return {};
    return Program(kind, program, eachLine, around).reading();
}

std::optional<QStringList> InterpreterInput::strings(Kind kind, QStringView program)
{
    if (!readsCode(kind))
        return std::nullopt;
    std::vector<Token> tokens;
    bool whole = true;
    Lexer(kind, program, tokens, 0, whole).read(0, false);
    if (!whole)
        return std::nullopt;
    return stringsOf(tokens);
}
