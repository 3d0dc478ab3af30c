/*
 * Compiles ICU patterns and runs them over Qt strings. The constructor sets m_compiled only on
 * success; each search then builds a Matching on the stack, which reads the caller's text in place
 * and makes a fresh ICU matcher over the shared pattern. Where no matcher can be made, the
 * searches answer as if nothing matched, and replaceAll gives the text back. Offsets need no
 * conversion, since both libraries count UTF-16 units.
 */
#include "shared/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <limits>

// Defined here so that the ICU types stay out of the header.
struct Regex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

uint32_t icuFlags(Regex::Options options)
{
    uint32_t flags = 0;
    if (options & Regex::CaseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & Regex::AllowCommentsAndWhitespace)
        flags |= UREGEX_COMMENTS;
    if (options & Regex::IgnoreMetacharacters)
        flags |= UREGEX_LITERAL;
    if (options & Regex::DotMatchesLineSeparators)
        flags |= UREGEX_DOTALL;
    if (options & Regex::AnchorsMatchLines)
        flags |= UREGEX_MULTILINE;
    if (options & Regex::UseUnixLineSeparators)
        flags |= UREGEX_UNIX_LINES;
    if (options & Regex::UseUnicodeWordBoundaries)
        flags |= UREGEX_UWORD;
    return flags;
}

// A read-only ICU view of the text; nothing is copied. The text must outlive it.
icu::UnicodeString alias(QStringView text)
{
    // An empty view may hold a null pointer, so it gets an ordinary empty string instead of an
    // alias.
    if (text.isEmpty())
        return icu::UnicodeString();
    // False tells ICU that no NUL need follow the text, as is the case for a view into the middle
    // of a longer string.
    return icu::UnicodeString(false, text.utf16(), int32_t(text.size()));
}

// ICU counts lengths in int32_t. Matching asks this before its cast, which would otherwise give a
// wrong length for a longer text.
bool fitsICU(QStringView text)
{
    return text.size() <= std::numeric_limits<int32_t>::max();
}

QString toQString(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

Regex::Match currentMatch(const icu::RegexMatcher& matcher, QStringView text)
{
    Regex::Match match;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t groups = matcher.groupCount();
    match.ranges.reserve(groups + 1);
    match.captures.reserve(groups + 1);
    // The bound is inclusive because groupCount() leaves out group 0, the whole match: a pattern
    // with two groups gives three entries.
    for (int32_t group = 0; group <= groups; ++group) {
        const int32_t start = matcher.start(group, status);
        const int32_t end = matcher.end(group, status);
        // ICU reports -1 for a group that took no part, as group 2 does when (a)|(b) matches "a".
        // The status is cleared because ICU calls do nothing once it holds a failure, and the
        // later groups would be lost too. An entry is appended either way, so list positions stay
        // equal to group numbers.
        if (U_FAILURE(status) || start < 0) {
            status = U_ZERO_ERROR;
            match.ranges.append({-1, -1});
            match.captures.append(QString());
        } else {
            match.ranges.append({start, end});
            match.captures.append(text.mid(start, end - start).toString());
        }
    }
    return match;
}

// A matcher of a compiled pattern over a text, with the ICU view of the text that it
// reads. Empty when there is no compiled pattern, the text is too long for ICU or ICU
// cannot make a matcher.
class Matching {
public:
    template <typename CompiledPointer>
    Matching(const CompiledPointer& compiled, QStringView text)
    {
        if (!compiled || !fitsICU(text))
            return;
        if (!text.isEmpty())
            m_input.setTo(false, text.utf16(), int32_t(text.size()));
        UErrorCode status = U_ZERO_ERROR;
        m_matcher.reset(compiled->pattern->matcher(m_input, status));
        if (U_FAILURE(status))
            m_matcher.reset();
    }
    // The matcher refers to this object's own m_input, so the two must stay together at one
    // address.
    Matching(const Matching&) = delete;
    Matching& operator=(const Matching&) = delete;

    explicit operator bool() const { return m_matcher != nullptr; }
    icu::RegexMatcher& operator*() const { return *m_matcher; }
    icu::RegexMatcher* operator->() const { return m_matcher.get(); }

private:
    icu::UnicodeString m_input;                     // a read-only alias of the text
    std::unique_ptr<icu::RegexMatcher> m_matcher;  // destroyed before the input it reads
};

} // namespace

Regex::Regex() = default;

Regex::Regex(const QString& pattern, Options options) : m_pattern(pattern)
{
    UParseError where{};
    UErrorCode status = U_ZERO_ERROR;
    // The pattern is copied into ICU's own string: the compiled pattern may keep it.
    const icu::UnicodeString source(pattern.utf16(), int32_t(pattern.size()));
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(source, icuFlags(options), where, status));
    if (U_FAILURE(status) || !compiled) {
        m_error = QString::fromLatin1(u_errorName(status));
        if (where.offset >= 0)
            m_error += QStringLiteral(" at offset %1").arg(where.offset);
        // m_compiled stays null, which is what isValid() and Matching test.
        return;
    }
    // Filled while still writable, then stored as a pointer to const, so copies of the Regex can
    // share it across threads.
    auto holder = std::make_shared<Compiled>();
    holder->pattern = std::move(compiled);
    m_compiled = std::move(holder);
}

int Regex::captureCount() const
{
    if (!m_compiled)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    // ICU gives the group count through a matcher; this one needs no input text.
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->pattern->matcher(status));
    return U_SUCCESS(status) && matcher ? matcher->groupCount() : 0;
}

bool Regex::matchesWhole(QStringView text) const
{
    const Matching matcher(m_compiled, text);
    if (!matcher)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    // The match must span the whole input: a+ accepts "aa" but not "aab".
    const bool matched = matcher->matches(status);
    return U_SUCCESS(status) && matched;
}

bool Regex::contains(QStringView text) const
{
    const Matching matcher(m_compiled, text);
    if (!matcher)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher->find(0, status);
    return U_SUCCESS(status) && found;
}

std::optional<Regex::Match> Regex::firstMatch(QStringView text, qsizetype from) const
{
    // An offset equal to the size is allowed, since an empty match such as that of $ can lie at
    // the very end.
    if (from < 0 || from > text.size())
        return std::nullopt;
    const Matching matcher(m_compiled, text);
    if (!matcher)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // The search starts at the offset but the input is still the whole text, so the offsets found
    // count from the text's beginning and look-behind can see what precedes `from`.
    if (!matcher->find(int64_t(from), status) || U_FAILURE(status))
        return std::nullopt;
    return currentMatch(*matcher, text);
}

QList<Regex::Match> Regex::allMatches(QStringView text) const
{
    QList<Match> matches;
    const Matching matcher(m_compiled, text);
    if (!matcher)
        return matches;
    UErrorCode status = U_ZERO_ERROR;
    // find() moves past an empty match by itself, so this loop always ends.
    while (matcher->find(status) && U_SUCCESS(status))
        matches.append(currentMatch(*matcher, text));
    return matches;
}

QString Regex::replaceAll(QStringView text, const QString& replacement) const
{
    const Matching matcher(m_compiled, text);
    if (!matcher)
        return text.toString();
    UErrorCode status = U_ZERO_ERROR;
    // With the pattern (a)(b), the template $2$1 turns "ab" into "ba".
    const icu::UnicodeString result = matcher->replaceAll(alias(replacement), status);
    // A template that names a group the pattern lacks, such as $3 with two groups, fails here, and
    // the caller gets the text unchanged.
    if (U_FAILURE(status))
        return text.toString();
    return toQString(result);
}
