#include "protection/scan/PrintedText.h"

#include "shared/ShellQuote.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

using namespace Qt::StringLiterals;

// Where an escape stands: in printf's format, or in echo's words and printf's %b
// arguments. They differ in their octal escapes only: \NNN (one to three digits) in a
// format, \0NNN (and, as bash and zsh also take it, \NNN) in echo's words.
enum class Escapes { format, echo };

// Padding adds blanks only, which a shell reading the text takes as one: a wide field
// is made no wider than this.
constexpr qsizetype widestField = 256;

int digitValue(QChar character, int base)
{
    const char16_t unit = character.unicode();
    int value = -1;
    if (unit >= u'0' && unit <= u'9')
        value = unit - u'0';
    else if (unit >= u'a' && unit <= u'f')
        value = unit - u'a' + 10;
    else if (unit >= u'A' && unit <= u'F')
        value = unit - u'A' + 10;
    return value >= 0 && value < base ? value : -1;
}

// At most `most` digits of `base` from `from`: their value, and where they end.
std::pair<char32_t, qsizetype> digitsAt(QStringView text, qsizetype from, int most, int base)
{
    char32_t value = 0;
    qsizetype end = from;
    while (end < text.size() && end - from < most) {
        const int digit = digitValue(text[end], base);
        if (digit < 0)
            break;
        value = value * char32_t(base) + char32_t(digit);
        ++end;
    }
    return {value, end};
}

// A character by its code; a byte (from \xHH or octal) stands for itself. NUL, which a
// shell leaves out of what it reads, makes nothing.
QString fromCode(char32_t value)
{
    if (value == 0)
        return QString();
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return QString(QChar(0xFFFD));
    return QString::fromUcs4(&value, 1);
}

// The escape at `at` (a backslash with a character after it); `at` moves past it.
QString escapeAt(QStringView text, qsizetype& at, Escapes escapes)
{
    const QChar letter = text[at + 1];
    switch (letter.unicode()) {
    case u'\\': at += 2; return u"\\"_s;
    case u'a': at += 2; return QString(QChar(0x07));
    case u'b': at += 2; return QString(QChar(0x08));
    case u'e':
    case u'E': at += 2; return QString(QChar(0x1B));
    case u'f': at += 2; return QString(QChar(0x0C));
    case u'n': at += 2; return u"\n"_s;
    case u'r': at += 2; return u"\r"_s;
    case u't': at += 2; return u"\t"_s;
    case u'v': at += 2; return QString(QChar(0x0B));
    case u'c':
        if (escapes == Escapes::echo) {
            // Ends the output there: what follows is read all the same.
            at += 2;
            return QString();
        }
        break;
    case u'"':
    case u'\'':
    case u'?':
        if (escapes == Escapes::format) {
            at += 2;
            return QString(letter);
        }
        break;
    case u'x':
    case u'u':
    case u'U': {
        const int most = letter == u'x' ? 2 : (letter == u'u' ? 4 : 8);
        const auto [value, end] = digitsAt(text, at + 2, most, 16);
        if (end == at + 2)
            break;
        at = end;
        return fromCode(value);
    }
    default:
        if (letter >= u'0' && letter <= u'7') {
            // echo's \0 takes up to three digits after it; any other octal escape takes
            // up to three in all.
            const bool leadingZero = escapes == Escapes::echo && letter == u'0';
            const auto [value, end] = digitsAt(text, leadingZero ? at + 2 : at + 1, 3, 8);
            at = end;
            return fromCode(value & 0xFF);
        }
        break;
    }
    // Not an escape: the backslash and the character both stay.
    at += 2;
    return QString(u'\\') + letter;
}

QString decoded(QStringView text, Escapes escapes)
{
    if (!text.contains(u'\\'))
        return text.toString();
    QString result;
    result.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        if (text[at] == u'\\' && at + 1 < text.size())
            result += escapeAt(text, at, escapes);
        else
            result += text[at++];
    }
    return result;
}

// An argument of a numeric conversion: a number in C's forms (0x…, 0…), or the code of
// the character after a leading quote; 0 for anything else.
qlonglong integerArgument(const QString& argument)
{
    const QString trimmed = argument.trimmed();
    if (trimmed.startsWith(u'\'') || trimmed.startsWith(u'"'))
        return trimmed.size() > 1 ? qlonglong(trimmed[1].unicode()) : 0;
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok, 0);
    return ok ? value : 0;
}

class Formatter {
public:
    Formatter(const QString& format, const QStringList& arguments, qsizetype limit)
        : m_format(format), m_arguments(arguments), m_limit(limit)
    {
    }

    QString run()
    {
        // The format is used again while arguments are left and it takes any.
        do {
            const qsizetype before = m_next;
            once();
            if (m_next == before)
                break;
        } while (m_next < m_arguments.size() && m_out.size() < m_limit);
        m_out.truncate(m_limit);
        return m_out;
    }

private:
    QString argument()
    {
        return m_next < m_arguments.size() ? m_arguments.at(m_next++) : QString();
    }

    // The argument a positional conversion ("%2$s", "*2$") names: counted from the first
    // one this use of the format takes.
    QString argument(qsizetype position)
    {
        m_highest = std::max(m_highest, position);
        const qsizetype index = m_base + position - 1;
        return index < m_arguments.size() ? m_arguments.at(index) : QString();
    }

    // A position at `at` ("2$"): its number, and `at` moved past it; 0 where none is there.
    static qsizetype positionAt(QStringView format, qsizetype& at)
    {
        qsizetype end = at;
        qsizetype position = 0;
        while (end < format.size() && format[end].isDigit() && position < (1 << 20))
            position = position * 10 + (format[end++].unicode() - u'0');
        if (end == at || end >= format.size() || format[end] != u'$' || position == 0)
            return 0;
        at = end + 1;
        return position;
    }

    // The argument of a conversion, a width or a precision: the one a position names, or
    // the next one.
    QString argumentFor(qsizetype position)
    {
        return position > 0 ? argument(position) : argument();
    }

    void once()
    {
        // With positional conversions, the next use of the format takes its arguments after
        // the highest one this use named.
        m_base = m_next;
        m_highest = 0;
        const QStringView format(m_format);
        qsizetype at = 0;
        while (at < format.size() && m_out.size() < m_limit) {
            const QChar c = format[at];
            if (c == u'\\' && at + 1 < format.size()) {
                m_out += escapeAt(format, at, Escapes::format);
                continue;
            }
            if (c != u'%' || at + 1 >= format.size()) {
                m_out += c;
                ++at;
                continue;
            }
            at = conversion(format, at);
        }
        m_next = std::max(m_next, std::min(m_base + m_highest, m_arguments.size()));
    }

    // The conversion at `at` (a "%"); returns where it ends.
    qsizetype conversion(QStringView format, qsizetype at)
    {
        const qsizetype start = at++;
        if (format[at] == u'%') {
            m_out += u'%';
            return at + 1;
        }
        // zsh's (and POSIX's) "%2$s" names its argument by its place.
        const qsizetype position = positionAt(format, at);
        bool left = false;
        while (at < format.size() && QStringView(u"-+ #0'").contains(format[at])) {
            left = left || format[at] == u'-';
            ++at;
        }
        qlonglong width = 0;
        if (at < format.size() && format[at] == u'*') {
            ++at;
            width = integerArgument(argumentFor(positionAt(format, at)));
            left = left || width < 0;
            width = qAbs(width);
        } else {
            while (at < format.size() && format[at].isDigit())
                width = std::min<qlonglong>(width * 10 + (format[at++].unicode() - u'0'), widestField);
        }
        std::optional<qlonglong> precision;
        if (at < format.size() && format[at] == u'.') {
            ++at;
            qlonglong value = 0;
            if (at < format.size() && format[at] == u'*') {
                ++at;
                value = std::max<qlonglong>(integerArgument(argumentFor(positionAt(format, at))), 0);
            } else {
                while (at < format.size() && format[at].isDigit())
                    value = std::min<qlonglong>(value * 10 + (format[at++].unicode() - u'0'), m_limit);
            }
            precision = value;
        }
        while (at < format.size() && QStringView(u"hlLjzt").contains(format[at]))
            ++at;
        if (at >= format.size()) {
            m_out += format.sliced(start);  // a conversion cut short stays as written
            return at;
        }
        if (format[at] == u'(') {
            // bash's %(…)T writes a date: no text of the arguments.
            const qsizetype close = format.indexOf(u')', at);
            argumentFor(position);
            return close < 0 ? format.size() : std::min(close + 2, format.size());
        }
        const QChar letter = format[at++];
        QString text;
        switch (letter.unicode()) {
        case u's':
            text = argumentFor(position);
            break;
        case u'b':
            text = decoded(argumentFor(position), Escapes::echo);
            break;
        case u'q':
        case u'Q':
            text = ShellQuote::word(argumentFor(position));
            break;
        case u'c':
            text = argumentFor(position).left(1);
            break;
        case u'd':
        case u'i':
        case u'u':
            text = QString::number(integerArgument(argumentFor(position)));
            break;
        case u'o':
            text = QString::number(integerArgument(argumentFor(position)), 8);
            break;
        case u'x':
            text = QString::number(integerArgument(argumentFor(position)), 16);
            break;
        case u'X':
            text = QString::number(integerArgument(argumentFor(position)), 16).toUpper();
            break;
        case u'e':
        case u'E':
        case u'f':
        case u'F':
        case u'g':
        case u'G':
        case u'a':
        case u'A': {
            bool ok = false;
            const double value = argumentFor(position).trimmed().toDouble(&ok);
            text = QString::number(ok ? value : 0.0, 'f', int(std::min<qlonglong>(precision.value_or(6), 32)));
            precision.reset();
            break;
        }
        default:
            // Not a conversion printf knows: it stays as written.
            m_out += format.sliced(start, at - start);
            return at;
        }
        if (precision && QStringView(u"sbqQ").contains(letter))
            text.truncate(*precision);
        if (text.size() < width) {
            const QString padding(width - text.size(), u' ');
            text = left ? text + padding : padding + text;
        }
        m_out += text;
        return at;
    }

    const QString& m_format;
    const QStringList& m_arguments;
    const qsizetype m_limit;
    qsizetype m_next = 0;
    qsizetype m_base = 0;     // the first argument of this use of the format
    qsizetype m_highest = 0;  // the highest position it named
    QString m_out;
};

} // namespace

QString PrintedText::echoEscapesDecoded(QStringView text)
{
    return decoded(text, Escapes::echo);
}

QString PrintedText::printf(const QStringList& words)
{
    qsizetype first = 0;
    if (!words.isEmpty() && words.constFirst() == u"--"_s)
        first = 1;
    else if (!words.isEmpty() && words.constFirst().startsWith(u"-v"_s))
        return QString();  // bash's printf -v NAME gives the text to a variable
    if (first >= words.size())
        return QString();
    // A format used again over many arguments makes text many times the command's
    // length: a few times that is plenty for what a shell would read of it.
    qsizetype given = 0;
    for (const QString& word : words)
        given += word.size();
    const qsizetype limit = std::min<qsizetype>(8 * given + 4'096, maxPrinted);
    return Formatter(words.at(first), words.mid(first + 1), limit).run();
}

namespace {

// How echo or zsh's print reads its options.
struct EchoOptions {
    qsizetype first = 0;  // the first word it writes
    bool decode = false;
    bool literal = false;
    bool lines = false;
    bool keeps = false;   // keeps the text instead of writing it
    bool formatted = false;  // print -f: the words after it are printf's
    bool endsLine = true;
};

EchoOptions echoOptions(const QStringList& words, bool zshPrint)
{
    EchoOptions options;
    qsizetype& first = options.first;
    for (; first < words.size(); ++first) {
        const QString& word = words.at(first);
        if (zshPrint && (word == u"-"_s || word == u"--"_s)) {
            ++first;
            break;
        }
        const QString letters = zshPrint ? u"neErRlsSzvf"_s : u"neE"_s;
        if (word.size() < 2 || !word.startsWith(u'-')
            || !std::all_of(word.cbegin() + 1, word.cend(), [&letters](QChar c) { return letters.contains(c); }))
            break;
        for (const QChar letter : QStringView(word).sliced(1)) {
            if (letter == u'e') {
                options.decode = true;
                options.literal = false;
            } else if (letter == u'E' || letter == u'r' || letter == u'R') {
                options.literal = true;
                options.decode = false;
            } else if (letter == u'l') {
                options.lines = true;
            } else if (letter == u'n') {
                options.endsLine = false;
            } else if (letter == u's' || letter == u'S' || letter == u'z' || letter == u'v') {
                options.keeps = true;  // print -s, -S, -z and -v keep the text instead of writing it
                return options;
            } else if (letter == u'f') {
                options.formatted = true;
                options.endsLine = false;
                ++first;
                return options;
            }
        }
    }
    return options;
}

} // namespace

QStringList PrintedText::echo(const QStringList& words, bool zshPrint)
{
    const EchoOptions options = echoOptions(words, zshPrint);
    if (options.keeps)
        return {};
    if (options.formatted)
        return {printf(words.mid(options.first))};
    const QString text = words.mid(options.first).join(options.lines ? u'\n' : u' ');
    if (options.literal)
        return {text};
    const QString escaped = echoEscapesDecoded(text);
    if (options.decode || escaped == text)
        return {escaped};
    return {text, escaped};
}

bool PrintedText::echoEndsLine(const QStringList& words, bool zshPrint)
{
    const EchoOptions options = echoOptions(words, zshPrint);
    return options.endsLine && !options.keeps;
}

namespace {

// Decoded bytes as a shell reads them: UTF-8, without NUL, which it leaves out.
QString readAsText(QByteArray bytes)
{
    bytes.removeIf([](char byte) { return byte == 0; });
    return QString::fromUtf8(bytes);
}

int base64Value(QChar character)
{
    const char16_t unit = character.unicode();
    if (unit >= u'A' && unit <= u'Z')
        return unit - u'A';
    if (unit >= u'a' && unit <= u'z')
        return unit - u'a' + 26;
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0' + 52;
    if (unit == u'+')
        return 62;
    if (unit == u'/')
        return 63;
    return -1;
}

} // namespace

std::optional<QString> PrintedText::base64Decoded(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 3 / 4);
    quint32 group = 0;
    int taken = 0;     // characters of the group, padding included
    int padding = 0;
    for (const QChar character : text) {
        if (character == u'\n' || character == u'\r')
            continue;
        if (character == u'=') {
            if (taken < 2 || ++padding > 2)
                return std::nullopt;
            group <<= 6;
        } else {
            const int value = base64Value(character);
            if (value < 0 || padding > 0)
                return std::nullopt;
            group = (group << 6) | quint32(value);
        }
        if (++taken < 4)
            continue;
        bytes += char((group >> 16) & 0xFF);
        if (padding < 2)
            bytes += char((group >> 8) & 0xFF);
        if (padding < 1)
            bytes += char(group & 0xFF);
        group = 0;
        taken = 0;
        if (padding > 0)
            padding = 3;  // nothing but line ends may follow
    }
    if (taken != 0)
        return std::nullopt;
    return readAsText(bytes);
}

std::optional<QString> PrintedText::hexDecoded(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    int high = -1;
    for (const QChar character : text) {
        if (character == u' ' || character == u'\t' || character == u'\n' || character == u'\r')
            continue;
        const int digit = digitValue(character, 16);
        if (digit < 0)
            return std::nullopt;
        if (high < 0) {
            high = digit;
        } else {
            bytes += char(high * 16 + digit);
            high = -1;
        }
    }
    if (high >= 0)
        return std::nullopt;
    return readAsText(bytes);
}

bool PrintedText::spellsByCode(QStringView text)
{
    for (qsizetype at = text.indexOf(u'\\'); at >= 0 && at + 1 < text.size(); at = text.indexOf(u'\\', at + 1)) {
        const QChar next = text[at + 1];
        if (next == u'x' || next == u'u' || next == u'U' || (next >= u'0' && next <= u'7'))
            return true;
    }
    return false;
}
