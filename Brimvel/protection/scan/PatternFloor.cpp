#include "protection/scan/PatternFloor.h"

#include "protection/scan/ProtectionRules.h"
#include "shared/Regex.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

namespace {

using namespace Qt::StringLiterals;
using CommandRuns::Found;
using CommandRuns::mayMention;

Regex compiled(const QString& pattern)
{
    return Regex(pattern, Regex::CaseInsensitive);
}

// Each rule's patterns, compiled once on first use: a text that never needs a rule's floor
// never pays for its patterns.
struct DownloadPatterns {
    Regex pipe;
    Regex processSubstitution;
    Regex command;
    Regex target;
    Regex open;
    // The file a command runs, as the next command or through source, "." or a shell; and
    // the file chmod makes executable. The patterns of the rules put each target T in the
    // place of the captured word, which is T exactly where T stands there.
    Regex run;
    Regex runThrough;
    Regex chmod;
};

const DownloadPatterns& downloadPatterns()
{
    static const DownloadPatterns shared = [] {
        const ProtectionRules::PatternTexts& texts = ProtectionRules::patternTexts();
        const QString word = uR"re(([^\s;&|<>]+)(?![^\s;&|]))re"_s;
        DownloadPatterns made;
        made.pipe = compiled(texts.d2Pipe);
        made.processSubstitution = compiled(uR"re(<\((?:(?!<\()[^)])*?\b(curl|wget)\b)re"_s);
        made.command = compiled(uR"re(\b(?:curl|wget)\b(?:[^;&|]|(?<=[<>])&|&(?=>))*+)re"_s);
        made.target = compiled(uR"re((?:\s(?:-o|-O|--output)(?:\s+|=)?|(?<![02-9])>>?\s*)([^\s;&|<>]+))re"_s);
        made.open = compiled(uR"re(\bopen\s)re"_s);
        made.run = compiled(uR"re((?:&&|;)\s*)re"_s + word);
        made.runThrough = compiled(uR"re((?:&&|;)\s*(?:source|\.|)re"_s + texts.shellInvocation + uR"re()\s+)re"_s + word);
        made.chmod = compiled(uR"re(\bchmod\s+(?:-\S+\s+)*[ugoa]*\+x\s+)re"_s + word);
        return made;
    }();
    return shared;
}

// The patterns of substitutions into code, the longest, each compiled on its own.
const Regex& downloadSubstitutionPattern()
{
    static const Regex pattern = compiled(ProtectionRules::patternTexts().d2Substitution);
    return pattern;
}

const Regex& decodePipePattern()
{
    static const Regex pattern = compiled(ProtectionRules::patternTexts().d3);
    return pattern;
}

const Regex& decodeSubstitutionPattern()
{
    static const Regex pattern = compiled(ProtectionRules::patternTexts().d3Substitution);
    return pattern;
}

// The dialog's and the keychain's patterns, for a text outside ASCII (an ASCII text is
// searched without them); each rule's compiled on its first use.
struct DialogPatterns {
    Regex osascript{compiled(uR"re((?<![\w-])osascript(?![\w-]))re"_s)};
    Regex displayDialog{compiled(uR"re(display\s+dialog)re"_s)};
    Regex hiddenAnswer{compiled(uR"re(hidden\s+answer)re"_s)};
};

const DialogPatterns& dialogPatterns()
{
    static const DialogPatterns shared;
    return shared;
}

struct KeychainPatterns {
    Regex security{compiled(uR"re((?<![\w-])security(?![\w-]))re"_s)};
    Regex dumpKeychain{compiled(uR"re(dump-keychain(?![\w-]))re"_s)};
    Regex findGenericPassword{compiled(uR"re(find-generic-password(?![\w-]))re"_s)};
    Regex browserKey{compiled(uR"re((?:chrome|chromium|brave|microsoft\s+edge|opera|vivaldi|arc)\s+safe\s+storage)re"_s)};
    Regex browserAccount{compiled(
        uR"re((?<![\w-])-[a-z]*a\s+["']?(?:chrome|chromium|brave|microsoft\s+edge|opera|vivaldi|arc)(?![\w-]))re"_s)};
};

const KeychainPatterns& keychainPatterns()
{
    static const KeychainPatterns shared;
    return shared;
}

// The words the rules' patterns cannot match without, one bit each.
enum Word : unsigned {
    curl = 1u << 0,
    wget = 1u << 1,
    base64 = 1u << 2,
    openssl = 1u << 3,
    xxd = 1u << 4,
    osascript = 1u << 5,
    security = 1u << 6,
    dialog = 1u << 7,
    answer = 1u << 8,
    dumpKeychain = 1u << 9,         // as "keychain", which it holds
    findGenericPassword = 1u << 10,  // as "generic", which it holds
    storage = 1u << 11,
    browser = 1u << 12,  // a browser's name, or its start ("chrom")
};

constexpr unsigned downloadWords = curl | wget;
constexpr unsigned decodeWords = base64 | openssl | xxd;

// Which of the words `looked` for the text names, letters compared without case and the
// quotes and backslashes between a word's letters passed over, as its unquoted form names
// them (or more). Any character outside ASCII may fold into a letter, so a text holding one
// names every word. One pass, a table look-up for most characters.
unsigned wordsIn(QStringView text, unsigned looked)
{
    struct Spelling {
        QStringView letters;
        Word word;
    };
    static constexpr Spelling spellings[] = {
        {u"curl", curl},         {u"wget", wget},       {u"base64", base64},
        {u"openssl", openssl},   {u"xxd", xxd},         {u"osascript", osascript},
        {u"security", security}, {u"dialog", dialog},   {u"answer", answer},
        {u"keychain", dumpKeychain}, {u"generic", findGenericPassword},
        {u"storage", storage},   {u"chrom", browser},   {u"brave", browser},
        {u"edge", browser},      {u"opera", browser},   {u"vivaldi", browser},
        {u"arc", browser}};
    struct Tables {
        std::array<quint32, 0x80> begins{};  // for each ASCII character, the spellings it begins
        std::array<quint32, 16> ofWord{};    // for each word's bit, its spellings
    };
    static const Tables tables = [] {
        Tables made;
        for (std::size_t i = 0; i < std::size(spellings); ++i) {
            const char16_t first = spellings[i].letters.front().unicode();
            made.begins[first] |= 1u << i;
            made.begins[first - 32] |= 1u << i;
            made.ofWord[std::countr_zero(unsigned(spellings[i].word))] |= 1u << i;
        }
        return made;
    }();
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    // The spellings still looked for.
    quint32 open = 0;
    for (unsigned bits = looked; bits != 0; bits &= bits - 1)
        open |= tables.ofWord[std::countr_zero(bits)];
    const quint32* table = tables.begins.data();
    const char16_t* data = text.utf16();
    const qsizetype size = text.size();
    unsigned found = 0;
    for (qsizetype at = 0; at < size; ++at) {
        // Four characters at a time where none begins a word looked for.
        if (at + 4 <= size) {
            quint64 four;
            std::memcpy(&four, data + at, sizeof four);
            if ((four & 0xff80'ff80'ff80'ff80ull) == 0
                && ((table[data[at]] | table[data[at + 1]] | table[data[at + 2]] | table[data[at + 3]]) & open) == 0) {
                at += 3;
                continue;
            }
        }
        const char16_t first = data[at];
        if (first >= 0x80)
            return looked;
        quint32 begun = table[first] & open;
        if (begun == 0)
            continue;
        for (; begun != 0; begun &= begun - 1) {
            const Spelling& spelling = spellings[std::countr_zero(begun)];
            qsizetype i = at + 1;
            qsizetype matched = 1;
            while (i < size && matched < spelling.letters.size()) {
                const char16_t c = data[i++];
                if (c == u'"' || c == u'\'' || c == u'\\')
                    continue;
                if (c >= 0x80)
                    return looked;
                if (lower(c) != spelling.letters[matched].unicode())
                    break;
                ++matched;
            }
            if (matched == spelling.letters.size()) {
                found |= spelling.word;
                open &= ~tables.ofWord[std::countr_zero(unsigned(spelling.word))];
            }
        }
        if (open == 0)
            break;
    }
    return found;
}

// The forms of a text the patterns search: the text and, when it differs, the text with
// quoting removed.
QStringList formsOf(const QString& text)
{
    const QString plain = ProtectionRules::unquoted(text);
    return plain == text ? QStringList{text} : QStringList{text, plain};
}

// Where a pattern's word (its last group) stands, for each match.
struct Placed {
    qsizetype at;
    QString word;
};

QList<Placed> placedWords(const Regex& pattern, QStringView form)
{
    const int group = pattern.captureCount();
    QList<Placed> placed;
    for (const Regex::Match& match : pattern.allMatches(form))
        placed.append(Placed{match.start(), match.captured(group)});
    return placed;
}

// A download followed by a run of what it wrote: the file run, sourced or given to a shell
// as the next command, made executable or opened; more than 32 files written count as run.
bool runsDownloadedFile(const QString& form)
{
    const DownloadPatterns& p = downloadPatterns();
    const QList<Regex::Match> commands = p.command.allMatches(form);
    if (commands.isEmpty())
        return false;
    // Where files are run or made executable, and where the last "open" stands, once.
    std::optional<QList<Placed>> runs;
    qsizetype lastOpen = -2;
    int counted = 0;
    for (const Regex::Match& command : commands) {
        QStringList targets;
        for (const Regex::Match& target : p.target.allMatches(command.captured()))
            targets.append(target.captured(1));
        targets.removeIf([](const QString& target) { return target == u"/dev/null"_s || target == u"-"_s; });
        targets.removeDuplicates();
        if (targets.isEmpty())
            continue;
        if (lastOpen == -2) {
            const QList<Regex::Match> opens = p.open.allMatches(form);
            lastOpen = opens.isEmpty() ? -1 : opens.constLast().start();
        }
        if (lastOpen >= command.end())
            return true;
        if (!runs)
            runs = placedWords(p.run, form) + placedWords(p.runThrough, form) + placedWords(p.chmod, form);
        std::sort(targets.begin(), targets.end());
        for (const QString& target : std::as_const(targets)) {
            if (counted == ProtectionRules::maxDownloadTargets)
                return true;
            ++counted;
            const bool run = std::any_of(runs->cbegin(), runs->cend(), [&](const Placed& placed) {
                return placed.at >= command.end() && placed.word.compare(target, Qt::CaseInsensitive) == 0;
            });
            if (run)
                return true;
        }
    }
    return false;
}

// Whether a form may hold a command substitution in a place where text runs as code: a
// "$(" or "`", and eval or a shell or interpreter the patterns name.
bool maySubstituteIntoCode(const QString& form)
{
    return (form.contains(u"$("_s) || form.contains(u'`')) && mayMention(form, {u"eval", u"sh", u"osascript", u"python", u"perl"});
}

bool downloadsAndRuns(const QString& form)
{
    const DownloadPatterns& p = downloadPatterns();
    if (form.contains(u'|') && p.pipe.contains(form))
        return true;
    if (form.contains(u"<("_s) && p.processSubstitution.contains(form))
        return true;
    if ((form.contains(u'>') || form.contains(u"-o"_s, Qt::CaseInsensitive)) && runsDownloadedFile(form))
        return true;
    return maySubstituteIntoCode(form) && downloadSubstitutionPattern().contains(form);
}

bool decodesAndRuns(const QString& form)
{
    return (form.contains(u'|') && decodePipePattern().contains(form))
           || (maySubstituteIntoCode(form) && decodeSubstitutionPattern().contains(form));
}

// The single words of the dialog's and the keychain's patterns over an ASCII text, where
// \w is a letter, a digit or "_", \s a blank, tab or line end, and letters compare without
// case as the patterns compare them. `word` is lower-case.
bool isWordOrDash(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
}

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Whether `word` stands at `at`.
bool wordAt(QStringView text, qsizetype at, QStringView word)
{
    if (at + word.size() > text.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        char16_t c = text[at + i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        if (c != word[i].unicode())
            return false;
    }
    return true;
}

// "(?<![\w-])word(?![\w-])", or "word(?![\w-])" when `alone` is false.
bool hasWord(QStringView text, QStringView word, bool alone)
{
    for (qsizetype at = 0; at + word.size() <= text.size(); ++at) {
        if (!wordAt(text, at, word))
            continue;
        const bool before = !alone || at == 0 || !isWordOrDash(text[at - 1].unicode());
        const qsizetype end = at + word.size();
        if (before && (end == text.size() || !isWordOrDash(text[end].unicode())))
            return true;
    }
    return false;
}

// "first\s+second".
bool hasSpacedWords(QStringView text, QStringView first, QStringView second)
{
    for (qsizetype at = 0; at + first.size() < text.size(); ++at) {
        if (!wordAt(text, at, first))
            continue;
        qsizetype next = at + first.size();
        if (!isSpace(text[next].unicode()))
            continue;
        while (next < text.size() && isSpace(text[next].unicode()))
            ++next;
        if (wordAt(text, next, second))
            return true;
    }
    return false;
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool asksInADialog(const QString& form)
{
    if (!isAscii(form)) {
        const DialogPatterns& p = dialogPatterns();
        return p.osascript.contains(form) && p.displayDialog.contains(form) && p.hiddenAnswer.contains(form);
    }
    return hasWord(form, u"osascript", true) && hasSpacedWords(form, u"display", u"dialog")
           && hasSpacedWords(form, u"hidden", u"answer");
}

bool readsTheBrowsersKey(const QString& form)
{
    if (!isAscii(form)) {
        const KeychainPatterns& p = keychainPatterns();
        return p.security.contains(form)
               && (p.dumpKeychain.contains(form)
                   || (p.findGenericPassword.contains(form) && (p.browserKey.contains(form) || p.browserAccount.contains(form))));
    }
    if (!hasWord(form, u"security", true))
        return false;
    if (hasWord(form, u"dump-keychain", false))
        return true;
    if (!hasWord(form, u"find-generic-password", false))
        return false;
    const KeychainPatterns& p = keychainPatterns();
    return p.browserKey.contains(form) || p.browserAccount.contains(form);
}

} // namespace

Found PatternFloor::judge(const QString& line, const Found& wanted, Reach reach)
{
    Found found;
    // The words the wanted rules' patterns need that the whole line names (its first bytes
    // name no more), looked for in two steps: the rarest first, then those that go with them.
    const unsigned looked = (wanted.d2 ? downloadWords : 0u) | (wanted.d3 ? decodeWords : 0u)
                            | (wanted.d5 ? unsigned(osascript) : 0u)
                            | (wanted.d6 ? unsigned(dumpKeychain | findGenericPassword) : 0u);
    unsigned named = looked != 0 ? wordsIn(line, looked) : 0u;
    const unsigned more = ((named & osascript) ? dialog | answer : 0u)
                          | ((named & (dumpKeychain | findGenericPassword)) ? security | storage | browser : 0u);
    if (more != 0)
        named |= wordsIn(line, more);
    if ((wanted.d2 && (named & downloadWords)) || (wanted.d3 && (named & decodeWords))) {
        const QString examined = ProtectionRules::examined(line);
        const bool cut = !examined.isSharedWith(line);
        const unsigned namedFirst = cut ? wordsIn(examined, looked & (downloadWords | decodeWords)) : named;
        const bool d2 = wanted.d2 && (namedFirst & downloadWords);
        const bool d3 = wanted.d3 && (namedFirst & decodeWords);
        if (d2 || d3) {
            const QStringList forms = formsOf(examined);
            found.d2 = d2 && std::any_of(forms.cbegin(), forms.cend(), downloadsAndRuns);
            found.d3 = d3 && std::any_of(forms.cbegin(), forms.cend(), decodesAndRuns);
        }
        // A command line too long to read that names base64 runs decoded code; a launch
        // item's arguments count so one by one, as the reading counts them.
        found.d3 = found.d3 || (wanted.d3 && reach == Reach::commandLine && cut && ProtectionRules::isLongEncodedPayload(line));
    }
    const bool d5 = wanted.d5 && (named & osascript) && (named & dialog) && (named & answer);
    const bool d6 = wanted.d6 && (named & security)
                    && ((named & dumpKeychain) || ((named & findGenericPassword) && (named & (storage | browser))));
    if (d5 || d6) {
        const QString all = reach == Reach::commandLine ? line : ProtectionRules::examined(line);
        const QStringList forms = formsOf(all);
        found.d5 = d5 && std::any_of(forms.cbegin(), forms.cend(), asksInADialog);
        found.d6 = d6 && std::any_of(forms.cbegin(), forms.cend(), readsTheBrowsersKey);
    }
    return found;
}

bool PatternFloor::patternsValid()
{
    const DownloadPatterns& d2 = downloadPatterns();
    const DialogPatterns& d5 = dialogPatterns();
    const KeychainPatterns& d6 = keychainPatterns();
    const Regex* all[] = {&d2.pipe,         &downloadSubstitutionPattern(), &d2.processSubstitution, &d2.command,
                          &d2.target,       &d2.open,                       &d2.run,                 &d2.runThrough,
                          &d2.chmod,        &decodePipePattern(),           &decodeSubstitutionPattern(),
                          &d5.osascript,    &d5.displayDialog,              &d5.hiddenAnswer,        &d6.security,
                          &d6.dumpKeychain, &d6.findGenericPassword,        &d6.browserKey,          &d6.browserAccount};
    return std::all_of(std::begin(all), std::end(all), [](const Regex* regex) { return regex->isValid(); });
}
