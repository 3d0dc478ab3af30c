#include "protection/scan/ParallelJobs.h"

#include "protection/scan/ShellPrograms.h"
#include "protection/scan/ShellWords.h"
#include "shared/ShellQuote.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace {

using namespace Qt::StringLiterals;
using ParallelJobs::Names;
using ParallelJobs::Reading;
using ParallelJobs::Source;

// What a replacement string stands for.
struct Token {
    enum class Kind { argument, sequence, slot, unknown };
    Kind kind = Kind::unknown;
    qsizetype size = 0;  // its length in the command
    int position = 0;    // of an argument: 0 all the job's, n the n'th, -n the n'th last
    QString modifier;    // "", ".", "/", "//" or "/."
};

bool isModifier(QStringView text)
{
    return text.isEmpty() || text == u"." || text == u"/" || text == u"//" || text == u"/.";
}

// The replacement strings by the names its options may give them, each with what it is.
using NamedTokens = std::array<std::pair<const QString*, Token>, 7>;

NamedTokens namedTokens(const Names& names)
{
    const auto argument = [](QString modifier) { return Token{Token::Kind::argument, 0, 0, std::move(modifier)}; };
    return {{{&names.whole, argument(QString())},
             {&names.extensionless, argument(u"."_s)},
             {&names.base, argument(u"/"_s)},
             {&names.directory, argument(u"//"_s)},
             {&names.extensionlessBase, argument(u"/."_s)},
             {&names.sequence, Token{Token::Kind::sequence, 0, 0, {}}},
             {&names.slot, Token{Token::Kind::slot, 0, 0, {}}}}};
}

// The replacement string that begins at a place of the command, if one does: one of the
// names, a positional one ({n}, {-n}, each with a modifier), a Perl expression ({=…=},
// {n=…=}, not followed), and with --plus any other word in braces (not followed).
std::optional<Token> tokenAt(QStringView text, qsizetype at, const NamedTokens& names, bool plus)
{
    // A name an option changed is looked for as its new name only.
    for (const auto& [name, named] : names) {
        if (name->isEmpty() || text[at] != name->front() || !text.sliced(at).startsWith(*name))
            continue;
        Token token = named;
        token.size = name->size();
        return token;
    }
    if (text[at] != u'{')
        return std::nullopt;
    const QStringView rest = text.sliced(at + 1);
    // A Perl expression: "{=" or "{n=", up to "=}".
    qsizetype digits = rest.startsWith(u'-') ? 1 : 0;
    while (digits < rest.size() && rest[digits].isDigit())
        ++digits;
    if (digits < rest.size() && rest[digits] == u'=' && (digits == 0 || rest[digits - 1].isDigit())) {
        const qsizetype end = rest.indexOf(u"=}", digits + 1);
        if (end < 0)
            return std::nullopt;
        return Token{Token::Kind::unknown, end + 3, 0, {}};
    }
    constexpr qsizetype longest = 64;
    qsizetype close = -1;
    for (qsizetype i = 0; i < std::min(rest.size(), longest); ++i) {
        const QChar c = rest[i];
        if (c == u'}') {
            close = i;
            break;
        }
        if (c == u'{' || c.isSpace())
            return std::nullopt;
    }
    if (close < 0)
        return std::nullopt;
    const QStringView inner = rest.first(close);
    const qsizetype size = close + 2;
    const bool numbered = digits > 0 && rest[digits - 1].isDigit() && digits <= close;
    if (numbered) {
        const QStringView modifier = inner.sliced(digits);
        bool small = false;
        const int position = inner.first(digits).toInt(&small);
        if (isModifier(modifier))
            return Token{Token::Kind::argument, size, small ? position : std::numeric_limits<int>::max(), modifier.toString()};
    }
    if (plus)
        return Token{Token::Kind::unknown, size, 0, {}};
    return std::nullopt;
}

// {.}: the text without the extension of its last component.
QString withoutExtension(const QString& value)
{
    const qsizetype dot = value.lastIndexOf(u'.');
    if (dot < 0 || dot + 1 == value.size() || value.indexOf(u'/', dot) >= 0)
        return value;
    return value.left(dot);
}

// {/}: the text after its last slash.
QString baseName(const QString& value)
{
    return value.mid(value.lastIndexOf(u'/') + 1);
}

// {//}: the folder of a path as Perl's dirname gives it: its last slashes dropped (not a
// first one), then what comes before the last slash, "." without one.
QString directoryName(QString path)
{
    const auto trim = [](QString& text) {
        while (text.size() > 1 && text.endsWith(u'/'))
            text.chop(1);
    };
    trim(path);
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return u"."_s;
    QString directory = path.left(slash + 1);
    trim(directory);
    return directory;
}

QString modified(const QString& value, QStringView modifier)
{
    if (modifier.isEmpty())
        return value;
    if (modifier == u".")
        return withoutExtension(value);
    if (modifier == u"/")
        return baseName(value);
    if (modifier == u"//")
        return directoryName(value);
    return withoutExtension(baseName(value));
}

// The pieces of text split at a delimiter, without an empty last one.
QStringList split(const QString& text, const QString& delimiter)
{
    QStringList pieces = text.split(delimiter);
    if (!pieces.isEmpty() && pieces.constLast().isEmpty())
        pieces.removeLast();
    return pieces;
}

// What -d names: a character, or a backslash escape of one ("\n", "\t", "\0", "\\").
QString delimiterOf(const QString& value)
{
    if (value.size() != 2 || value.front() != u'\\')
        return value.isEmpty() ? u"\n"_s : value;
    switch (value.at(1).unicode()) {
    case u'n': return u"\n"_s;
    case u't': return u"\t"_s;
    case u'0': return QString(QChar(0));
    default: return value.mid(1);
    }
}

// Where the command substitution that begins at a place of a text ends: "$(…)" with the
// parentheses and quotes inside it, or "`…`"; the place itself where none begins there.
qsizetype substitutionEnd(QStringView text, qsizetype at)
{
    if (text[at] == u'`') {
        for (qsizetype i = at + 1; i < text.size(); ++i) {
            if (text[i] == u'\\')
                ++i;
            else if (text[i] == u'`')
                return i + 1;
        }
        return at;
    }
    if (!text.sliced(at).startsWith(u"$("))
        return at;
    int depth = 0;
    QChar quote;
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quote == u'\'') {
            quote = c == u'\'' ? QChar() : quote;
        } else if (c == u'\\') {
            ++i;
        } else if (quote == u'"') {
            quote = c == u'"' ? QChar() : quote;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')' && --depth == 0) {
            return i + 1;
        }
    }
    return at;
}

// An argument as parallel quotes it, one word the shell reads back unchanged; where it
// holds substitutions the outer shell expanded (kept as written in the words), in double
// quotes with those left as they are and the rest escaped, so that what they print stands
// in their place within the one word.
QString quotedWord(const QString& text, const QStringList& substitutions)
{
    if (substitutions.isEmpty() || (!text.contains(u"$(") && !text.contains(u'`')))
        return ShellQuote::word(text);
    QString quoted;
    bool expanded = false;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype end = substitutionEnd(text, at);
        const QStringView form = QStringView(text).sliced(at, end - at);
        const bool ticks = form.startsWith(u'`');
        // In backquotes, the command they run may differ from the text by its backslashes.
        const auto runs = [&](const QString& command) { return ShellWords::backquotedEnd(text, at, command) == end; };
        const bool expands = end > at
                             && (substitutions.contains(form.sliced(ticks ? 1 : 2, form.size() - (ticks ? 2 : 3)))
                                 || (ticks && form.contains(u'\\')
                                     && std::any_of(substitutions.cbegin(), substitutions.cend(), runs)));
        if (expands) {
            quoted += form;
            expanded = true;
            at = end;
            continue;
        }
        const QChar c = text[at++];
        if (c == u'"' || c == u'\\' || c == u'$' || c == u'`')
            quoted += u'\\';
        quoted += c;
    }
    return expanded ? u'"' + quoted + u'"' : ShellQuote::word(text);
}

// Each word quoted, joined by single spaces.
QString quotedWords(const QStringList& words, const QStringList& substitutions)
{
    QStringList quoted;
    for (const QString& word : words)
        quoted.append(quotedWord(word, substitutions));
    return quoted.join(u' ');
}

// One job: its arguments (null where not known; each held by its source, which outlives
// the job) and its sequence number.
struct Job {
    QList<const QString*> arguments;  // the first of them, as many as its command uses
    qint64 sequence = 1;
    qsizetype count = 0;  // how many it has
};

// A piece of the command: text as written, or a replacement string.
struct Piece {
    QStringView text;
    std::optional<Token> token;
};

// The command as parallel fills it for each job.
class Template {
public:
    explicit Template(const Reading& reading) : m_reading(reading)
    {
        m_words = reading.quoted ? reading.command : QStringList{reading.command.join(u' ')};
        const NamedTokens names = namedTokens(reading.names);
        for (const QString& word : std::as_const(m_words)) {
            QList<Piece> pieces;
            qsizetype literal = 0;
            for (qsizetype at = 0; at < word.size();) {
                const std::optional<Token> token = tokenAt(word, at, names, reading.plus);
                if (!token) {
                    ++at;
                    continue;
                }
                if (at > literal)
                    pieces.append(Piece{QStringView(word).sliced(literal, at - literal), std::nullopt});
                pieces.append(Piece{QStringView(word).sliced(at, token->size), token});
                // Values are quoted unless the command's first word holds a replacement string.
                if (!reading.quoted && m_pieces.isEmpty() && !m_tokens) {
                    const auto blank = std::find_if(word.cbegin(), word.cbegin() + at, [](QChar c) { return c.isSpace(); });
                    m_quoteValues = blank != word.cbegin() + at;
                }
                m_tokens = true;
                if (token->kind == Token::Kind::argument && token->position <= 0)
                    m_usesAll = true;
                else if (token->kind == Token::Kind::argument)
                    m_mostUsed = std::max<qsizetype>(m_mostUsed, token->position);
                at += token->size;
                literal = at;
            }
            if (literal < word.size())
                pieces.append(Piece{QStringView(word).sliced(literal), std::nullopt});
            m_pieces.append(pieces);
            m_size += word.size() + 1;
        }
        if (reading.quoted)
            m_quoteValues = false;  // each word is quoted whole once filled
    }

    // How many of a job's first arguments its command line uses.
    qsizetype argumentsUsed() const
    {
        const bool all = m_reading.command.isEmpty() || !m_tokens || m_usesAll;
        return all ? std::numeric_limits<qsizetype>::max() : m_mostUsed;
    }

    // The command line of a job, cut where it grows past `limit` characters.
    QString fill(const Job& job, qsizetype limit) const
    {
        QString line;
        const auto append = [&line, limit](QStringView text) {
            if (line.size() < limit)
                line += text;
        };
        if (m_reading.command.isEmpty() || !m_tokens) {
            // The arguments follow the command, quoted; without one they are the command.
            if (!m_reading.command.isEmpty())
                append(m_reading.quoted ? quotedWords(m_reading.command, m_reading.substitutions) : m_words.constFirst());
            for (const QString* argument : job.arguments) {
                if (!argument)
                    continue;
                if (!line.isEmpty())
                    append(u" ");
                append(m_reading.command.isEmpty() ? *argument : quotedWord(*argument, m_reading.substitutions));
            }
            return line;
        }
        line.reserve(std::min(limit, m_size + 64));
        for (qsizetype w = 0; w < m_pieces.size() && line.size() < limit; ++w) {
            // The word is cut where the line before its space and the word pass the limit;
            // it is dropped where its space reaches it. Unquoted, its pieces go straight
            // into the line.
            const qsizetype start = line.size();
            if (w > 0)
                line += u' ';
            if (line.size() >= limit)
                break;
            QString quoted;
            QString& word = m_reading.quoted ? quoted : line;
            // What stands before the word's pieces, less the space when they are in the line.
            const qsizetype before = m_reading.quoted ? start : start - line.size();
            for (const Piece& piece : m_pieces.at(w)) {
                if (before + word.size() >= limit)
                    break;
                const std::optional<QString> value = piece.token ? valueOf(*piece.token, job) : std::nullopt;
                word += value ? QStringView(*value) : piece.text;
            }
            if (m_reading.quoted)
                line += quotedWord(quoted, m_reading.substitutions);
        }
        return line;
    }

private:
    // What a replacement string stands for in a job; absent where an argument is not known.
    std::optional<QString> valueOf(const Token& token, const Job& job) const
    {
        const auto form = [this, &token](const QString& argument) {
            const QString value = modified(argument, token.modifier);
            return m_quoteValues ? quotedWord(value, m_reading.substitutions) : value;
        };
        switch (token.kind) {
        case Token::Kind::sequence:
            return QString::number(job.sequence);
        case Token::Kind::slot:
            return u"1"_s;
        case Token::Kind::unknown:
            return std::nullopt;
        case Token::Kind::argument:
            break;
        }
        if (token.position == 0) {
            QStringList values;
            for (const QString* argument : job.arguments) {
                if (!argument)
                    return std::nullopt;
                values.append(form(*argument));
            }
            return values.join(u' ');
        }
        const qsizetype index = token.position > 0 ? token.position - 1 : job.count + token.position;
        if (index < 0 || index >= job.count)
            return QString();  // beyond the job's arguments: nothing
        const QString* argument = job.arguments.at(index);
        return argument ? std::optional(form(*argument)) : std::nullopt;
    }

    const Reading& m_reading;
    QStringList m_words;
    QList<QList<Piece>> m_pieces;  // of each word
    qsizetype m_size = 0;          // the length of its words as written
    bool m_tokens = false;
    bool m_usesAll = false;     // {} or a position from the end
    qsizetype m_mostUsed = 0;   // the last position from the start
    bool m_quoteValues = true;
};

// The command lines of the jobs tried, each once, within the limits.
class Jobs {
public:
    Jobs(const Reading& reading, const Template& filled)
        : m_filled(filled), m_budget(std::max<qsizetype>(reading.size, 1) * ParallelJobs::textFactor)
    {
    }

    // Adds a job's command line; false once no more are made.
    bool add(const Job& job)
    {
        if (!more())
            return false;
        ++m_tries;
        const QString line = m_filled.fill(job, m_budget);
        m_budget -= line.size();
        if (!line.trimmed().isEmpty() && !m_seen.contains(line)) {
            m_seen.insert(line);
            m_made.append(line);
        }
        return more();
    }

    QStringList made() const { return m_made; }

private:
    bool more() const
    {
        return m_made.size() < ParallelJobs::mostJobs && m_tries < ParallelJobs::mostTries && m_budget > 0;
    }

    const Template& m_filled;
    qsizetype m_budget;
    qsizetype m_tries = 0;
    QStringList m_made;
    QSet<QString> m_seen;
};

// a * b, or the largest number where that is larger.
qint64 saturatedProduct(qint64 a, qint64 b)
{
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    return b != 0 && a > largest / b ? largest : a * b;
}

// Sources that take their arguments together, job by job: one, or those ":::+" or
// --link pairs.
struct Group {
    QList<const Source*> sources;
    qsizetype length = 1;
};

QList<Group> groupsOf(const QList<Source>& sources, bool linked)
{
    QList<Group> groups;
    for (const Source& source : sources) {
        if (groups.isEmpty() || !(linked || source.paired))
            groups.append(Group{});
        groups.last().sources.append(&source);
    }
    // Paired sources run as many jobs as the shortest has arguments, linked ones as many as
    // the longest (the others wrapped). A source not known gives one argument, not known.
    for (Group& group : groups) {
        std::optional<qsizetype> length;
        for (const Source* source : std::as_const(group.sources)) {
            if (!source->known)
                continue;
            const qsizetype count = std::max<qsizetype>(source->values.size(), 1);
            length = !length ? count : linked ? std::max(*length, count) : std::min(*length, count);
        }
        group.length = length.value_or(1);
    }
    return groups;
}

// The job that takes the argument at each group's index, with as many of its first arguments
// as `used`.
Job jobAt(const QList<Group>& groups, const QList<qsizetype>& index, qsizetype used)
{
    Job job;
    for (const Group& group : groups)
        job.count += group.sources.size();
    job.arguments.reserve(std::min(job.count, used));
    qint64 sequence = 0;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        sequence = saturatedProduct(sequence, groups.at(g).length);
        sequence = sequence == std::numeric_limits<qint64>::max() ? sequence : sequence + index.at(g);
        for (const Source* source : groups.at(g).sources) {
            if (job.arguments.size() >= used)
                break;
            static const QString none;
            if (!source->known)
                job.arguments.append(nullptr);
            else if (source->values.isEmpty())
                job.arguments.append(&none);
            else
                job.arguments.append(&source->values.at(index.at(g) % source->values.size()));
        }
    }
    job.sequence = sequence == std::numeric_limits<qint64>::max() ? sequence : sequence + 1;
    return job;
}

} // namespace

bool ParallelJobs::Reading::readsInput() const
{
    return std::any_of(sources.cbegin(), sources.cend(), [](const Source& source) { return source.input; });
}

ParallelJobs::Reading ParallelJobs::read(const QStringList& words)
{
    static const QString valueLetters = u"adEIijLnNPSsC"_s;
    static const QStringList valueOptions{
        u"--arg-file"_s,         u"--delimiter"_s,  u"--colsep"_s,      u"--jobs"_s,           u"--max-procs"_s,
        u"--max-args"_s,         u"--max-lines"_s,  u"--sshlogin"_s,    u"--results"_s,        u"--joblog"_s,
        u"--halt"_s,             u"--delay"_s,      u"--timeout"_s,     u"--tmpdir"_s,         u"--workdir"_s,
        u"--basefile"_s,         u"--return"_s,     u"--env"_s,         u"--tagstring"_s,      u"--sshloginfile"_s,
        u"--memfree"_s,          u"--load"_s,       u"--retries"_s,     u"--nice"_s,           u"--arg-sep"_s,
        u"--arg-file-sep"_s,     u"--er"_s,         u"--bnr"_s,         u"--dnr"_s,            u"--bner"_s,
        u"--max-replace-args"_s, u"--seqreplace"_s, u"--slotreplace"_s, u"--extensionreplace"_s,
        u"--basenamereplace"_s,  u"--dirnamereplace"_s, u"--basenameextensionreplace"_s};
    Reading reading;
    QString argumentSeparator = u":::"_s;
    QString fileSeparator = u"::::"_s;
    bool piped = false;
    QString delimiter = u"\n"_s;
    const auto fileSource = [](const QString& file, bool paired) {
        const bool input = ShellPrograms::isStandardInput(file);
        return Source{{}, false, input, paired};
    };
    const auto perJob = [&reading](const QString& value) {
        bool number = false;
        const qsizetype count = value.toLongLong(&number);
        if (number && count >= 0)
            reading.perJob = count;
    };
    qsizetype i = 0;
    for (; i < words.size() && words.at(i).startsWith(u'-') && words.at(i).size() > 1; ++i) {
        const QString& word = words.at(i);
        if (word == u"--"_s) {
            ++i;
            break;
        }
        if (word.startsWith(u"--"_s)) {
            const QString option = word.section(u'=', 0, 0);
            const bool attached = word.contains(u'=');
            const QString value = attached ? word.section(u'=', 1) : valueOptions.contains(option) ? words.value(++i) : QString();
            if (option == u"--arg-file"_s)
                reading.sources.append(fileSource(value, false));
            else if (option == u"--null"_s)
                delimiter = QString(QChar(0));
            else if (option == u"--delimiter"_s)
                delimiter = delimiterOf(value);
            else if (option == u"--link"_s || option == u"--xapply"_s)
                reading.linked = true;
            else if (option == u"--plus"_s)
                reading.plus = true;
            else if (option == u"--dry-run"_s || option == u"--dryrun"_s)
                reading.dryRun = true;
            else if (option == u"--quote"_s)
                reading.quoted = true;
            else if (option == u"--max-args"_s || option == u"--max-replace-args"_s)
                perJob(value);
            else if (option == u"--replace"_s)
                reading.names.whole = attached ? value : u"{}"_s;
            else if (option == u"--extensionreplace"_s || option == u"--er"_s)
                reading.names.extensionless = value;
            else if (option == u"--basenamereplace"_s || option == u"--bnr"_s)
                reading.names.base = value;
            else if (option == u"--dirnamereplace"_s || option == u"--dnr"_s)
                reading.names.directory = value;
            else if (option == u"--basenameextensionreplace"_s || option == u"--bner"_s)
                reading.names.extensionlessBase = value;
            else if (option == u"--seqreplace"_s)
                reading.names.sequence = value;
            else if (option == u"--slotreplace"_s)
                reading.names.slot = value;
            else if (option == u"--arg-sep"_s)
                argumentSeparator = value;
            else if (option == u"--arg-file-sep"_s)
                fileSeparator = value;
            else if (option == u"--pipe"_s || option == u"--pipepart"_s || option == u"--pipe-part"_s)
                piped = true;
            continue;
        }
        for (qsizetype j = 1; j < word.size(); ++j) {
            const QChar letter = word.at(j);
            if (letter == u'q') {
                reading.quoted = true;
                continue;
            }
            if (letter == u'0') {
                delimiter = QString(QChar(0));
                continue;
            }
            if (!valueLetters.contains(letter))
                continue;
            const QString rest = word.mid(j + 1);
            const QString value = rest.isEmpty() ? words.value(++i) : rest;
            if (letter == u'a')
                reading.sources.append(fileSource(value, false));
            else if (letter == u'd')
                delimiter = delimiterOf(value);
            else if (letter == u'I' || letter == u'i')
                reading.names.whole = value;
            else if (letter == u'n' || letter == u'N')
                perJob(value);
            break;
        }
    }
    const QString argumentPairs = argumentSeparator + u'+';
    const QString filePairs = fileSeparator + u'+';
    for (; i < words.size(); ++i) {
        const QString& word = words.at(i);
        if (word == argumentSeparator || word == fileSeparator || word == argumentPairs || word == filePairs)
            break;
        reading.command.append(word);
    }
    // The sources: the words after each ":::" (split at the delimiter, as lines are), and
    // each file named after "::::".
    bool files = false;
    bool pairNext = false;
    for (; i < words.size(); ++i) {
        const QString& word = words.at(i);
        if (word == argumentSeparator || word == argumentPairs) {
            reading.sources.append(Source{{}, true, false, word != argumentSeparator});
            files = false;
        } else if (word == fileSeparator || word == filePairs) {
            files = true;
            pairNext = word != fileSeparator;
        } else if (files) {
            reading.sources.append(fileSource(word, pairNext));
            pairNext = false;
        } else if (!reading.sources.isEmpty()) {
            QStringList& values = reading.sources.last().values;
            if (word.contains(delimiter))
                values += split(word, delimiter);
            else
                values.append(word);
        }
    }
    if (reading.sources.isEmpty() && !piped)
        reading.sources.append(Source{{}, false, true, false});
    reading.delimiter = delimiter;
    for (const QString& word : words)
        reading.size += word.size() + 1;
    return reading;
}

QStringList ParallelJobs::commands(const Reading& reading, const std::optional<QString>& input)
{
    if (reading.sources.isEmpty())
        return reading.command.isEmpty() ? QStringList()
                                         : QStringList{reading.quoted ? quotedWords(reading.command, reading.substitutions)
                                                                      : reading.command.join(u' ')};
    // The lines it reads, where known, are the values of the source they are.
    QList<Source> sources = reading.sources;
    for (qsizetype i = 0; input && i < sources.size(); ++i) {
        if (sources.at(i).input) {
            sources[i].known = true;
            sources[i].values = split(*input, reading.delimiter);
        }
    }
    const Template filled(reading);
    Jobs jobs(reading, filled);
    // -N's groups of the arguments of its one source.
    if (reading.perJob && sources.size() == 1) {
        const Source& source = sources.constFirst();
        const qsizetype share = *reading.perJob;
        if (!source.known) {
            const qsizetype count = std::max<qsizetype>(share, 1);
            jobs.add(Job{QList<const QString*>(count, nullptr), 1, count});
            return jobs.made();
        }
        for (qsizetype start = 0, sequence = 1; start < std::max<qsizetype>(source.values.size(), 1);
             start += std::max<qsizetype>(share, 1), ++sequence) {
            Job job{{}, sequence};
            const qsizetype taken = std::min(share, source.values.size() - start);
            for (qsizetype v = start; v < start + taken; ++v)
                job.arguments.append(&source.values.at(v));
            job.count = job.arguments.size();
            if (!jobs.add(job))
                break;
        }
        return jobs.made();
    }
    const QList<Group> groups = groupsOf(sources, reading.linked);
    const qsizetype used = filled.argumentsUsed();
    QList<qsizetype> index(groups.size());
    // Each argument of every source in turn: the k'th of each group, the shorter ones wrapped.
    qsizetype longest = 1;
    for (const Group& group : groups)
        longest = std::max(longest, group.length);
    for (qsizetype k = 0; k < longest; ++k) {
        for (qsizetype g = 0; g < groups.size(); ++g)
            index[g] = k % groups.at(g).length;
        if (!jobs.add(jobAt(groups, index, used)))
            return jobs.made();
    }
    // Then every job in parallel's order, the last group changing fastest.
    for (qint64 job = 0;; ++job) {
        qint64 rest = job;
        for (qsizetype g = groups.size() - 1; g >= 0; --g) {
            index[g] = qsizetype(rest % groups.at(g).length);
            rest /= groups.at(g).length;
        }
        if (rest > 0 || !jobs.add(jobAt(groups, index, used)))
            break;
    }
    return jobs.made();
}
