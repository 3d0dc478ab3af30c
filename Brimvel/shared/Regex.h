#pragma once

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>
#include <utility>

// A regular expression in ICU syntax, the syntax of the rooms' patterns: look-behind,
// possessive quantifiers, \b, \w and the inline flags all work as ICU defines them.
//
// The pattern is compiled once, in the constructor; a pattern that does not compile
// gives an invalid Regex that matches nothing, with the reason in errorText(). Matching
// is thread-safe: every call makes its own matcher over the shared compiled pattern, so
// one Regex can serve every thread. Copies share the compiled pattern.
//
// Offsets are UTF-16 code-unit offsets into the text, as QString counts them.
class Regex {
public:
    enum Option : unsigned {
        NoOption = 0,
        CaseInsensitive = 1u << 0,
        AllowCommentsAndWhitespace = 1u << 1,
        IgnoreMetacharacters = 1u << 2,      // the pattern is literal text
        DotMatchesLineSeparators = 1u << 3,
        AnchorsMatchLines = 1u << 4,         // ^ and $ at every line
        UseUnixLineSeparators = 1u << 5,     // only \n ends a line
        UseUnicodeWordBoundaries = 1u << 6,
    };
    Q_DECLARE_FLAGS(Options, Option)

    struct Match {
        // Per group, 0 being the whole match: [start, end) in the text, (-1, -1) for a
        // group that took no part in the match.
        QList<std::pair<qsizetype, qsizetype>> ranges;
        // Per group, the text it matched; a null QString for a group that took no part.
        QStringList captures;

        qsizetype start() const { return ranges.value(0, {-1, -1}).first; }
        qsizetype end() const { return ranges.value(0, {-1, -1}).second; }
        // The text of a group; a null QString when it took no part or does not exist.
        QString captured(int group = 0) const { return captures.value(group); }
        bool hasCaptured(int group) const { return ranges.value(group, {-1, -1}).first >= 0; }

        bool operator==(const Match&) const = default;
    };

    Regex();
    explicit Regex(const QString& pattern, Options options = NoOption);

    bool isValid() const { return m_compiled != nullptr; }
    // Why the pattern did not compile ("U_REGEX_MISMATCHED_PAREN at offset 9"), or empty.
    QString errorText() const { return m_error; }
    QString pattern() const { return m_pattern; }
    // The number of capture groups of the pattern.
    int captureCount() const;

    // True when the whole text matches.
    bool matchesWhole(QStringView text) const;
    // True when a match exists anywhere in the text.
    bool contains(QStringView text) const;
    // The first match starting at or after `from`.
    std::optional<Match> firstMatch(QStringView text, qsizetype from = 0) const;
    // Every match, left to right, not overlapping.
    QList<Match> allMatches(QStringView text) const;
    // The text with every match replaced by the template, where $n stands for group n
    // and a backslash takes the next character literally. An invalid Regex returns the
    // text unchanged.
    QString replaceAll(QStringView text, const QString& replacement) const;

private:
    struct Compiled;
    std::shared_ptr<const Compiled> m_compiled;
    QString m_pattern;
    QString m_error;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Regex::Options)
