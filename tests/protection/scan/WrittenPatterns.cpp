/*
 * Searches a command line for four kinds of suspicious shell use and returns the rules that apply.
 * The text is cut to a fixed number of bytes and taken in two forms, as written and with its
 * quoting removed; a rule applies when either form matches. Rule d2 is a download that gets run,
 * d3 decoded data that gets run, d5 an osascript dialog with a hidden answer, and d6 a keychain
 * read. The pattern texts are assembled from shared fragments, compiled once, and used by both
 * entry points through rulesOf.
 */
#include "WrittenPatterns.h"

#include "shared/Regex.h"

#include <QStringList>

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

// Counted in UTF-8 bytes, not in the UTF-16 units of QString::size().
constexpr qsizetype examinedBytes = 16'384;
// Shared by all download commands of one form. The 33rd target makes the form match d2 outright,
// so piling up file names cannot end the search without a finding.
constexpr int mostTargets = 32;

// The fragments, joined in their order with nothing between them.
const QString shellInvocation =
    uR"re(((?<![\w-])sudo(\s+-\S+){0,8}\s+)?((/usr/bin/|/bin/|/usr/local/bin/|/opt/homebrew/bin/)?(?<![\w-])env(\s+-\S+){0,8}\s+)?(/usr/bin/|/bin/|/usr/local/bin/|/opt/homebrew/bin/)?(sh|bash|zsh|osascript|python3?|perl)\b)re"_s;
const QString decodeCommand =
    uR"re((base64\s+(-d|-D|--decode)\b|openssl\s+(base64|enc)\b[^|)`]{0,256}?\s-d\b|xxd\s+-r))re"_s;
// Either eval or a shell with an option cluster holding c or e, such as bash -c, bash -lc or perl
// -e.
const QString codeContext = uR"re(\b(?:eval|)re"_s + shellInvocation + uR"re((?:\s+-[a-z]+){0,8}\s+-[a-z]*[ce][a-z]*)\b)re"_s;
// The run after the context stops before a further context, a dollar sign or a backtick. It is
// possessive because giving characters back could not help: what must follow is $( or a backtick,
// and the run holds neither.
const QString codeContextPattern = codeContext + u"(?:(?!"_s + codeContext + uR"re()[^$`])*+)re"_s;
const QString parenContent = u"(?:(?!"_s + codeContext + uR"re()[^)]){0,2048}?)re"_s;
const QString backtickContent = u"(?:(?!"_s + codeContext + uR"re()[^`]){0,2048}?)re"_s;

// Matches curl x | sh. The run may not cross another curl or wget, so a match starts at the last
// download before the pipe and earlier ones do not rescan the same text.
const QString d2PipeText = uR"re(\b(curl|wget)\b(?:(?!\b(curl|wget)\b)[^|;&])*+\|\s*)re"_s + shellInvocation;
const QString d2SubstitutionText = codeContextPattern + uR"re((\$\()re"_s + parenContent + uR"re(\b(curl|wget)\b|`)re"_s
                                   + backtickContent + uR"re(\b(curl|wget)\b))re"_s;
const QString d3Text = decodeCommand + u"(?:(?!"_s + decodeCommand + uR"re()[^|])*+\|\s*)re"_s + shellInvocation;
const QString d3SubstitutionText = codeContextPattern + uR"re((\$\()re"_s + parenContent + decodeCommand + u"|`"_s
                                   + backtickContent + decodeCommand + u")"_s;

struct Fixed {
    Regex d2Pipe{d2PipeText, Regex::CaseInsensitive};
    Regex d2Substitution{d2SubstitutionText, Regex::CaseInsensitive};
    // Any <( ) that holds curl or wget is enough, whatever program reads it.
    Regex d2ProcessSubstitution{uR"re(<\((?:(?!<\()[^)])*?\b(curl|wget)\b)re"_s, Regex::CaseInsensitive};
    // Runs to the next separator, but an ampersand beside a redirection sign belongs to the
    // command: in curl x > f 2>&1; sh f the match ends at the semicolon, not inside 2>&1.
    Regex downloadCommand{uR"re(\b(?:curl|wget)\b(?:[^;&|]|(?<=[<>])&|&(?=>))*+)re"_s, Regex::CaseInsensitive};
    // Group 1 is the file written to. The lookbehind leaves out 2> err, while > f and 1> f count.
    Regex downloadTarget{uR"re((?:\s(?:-o|-O|--output)(?:\s+|=)?|(?<![02-9])>>?\s*)([^\s;&|<>]+))re"_s,
                         Regex::CaseInsensitive};
    Regex open{uR"re(\bopen\s)re"_s, Regex::CaseInsensitive};
    Regex d3{d3Text, Regex::CaseInsensitive};
    Regex d3Substitution{d3SubstitutionText, Regex::CaseInsensitive};
    Regex osascript{uR"re((?<![\w-])osascript(?![\w-]))re"_s, Regex::CaseInsensitive};
    Regex displayDialog{uR"re(display\s+dialog)re"_s, Regex::CaseInsensitive};
    Regex hiddenAnswer{uR"re(hidden\s+answer)re"_s, Regex::CaseInsensitive};
    Regex security{uR"re((?<![\w-])security(?![\w-]))re"_s, Regex::CaseInsensitive};
    Regex dumpKeychain{uR"re(dump-keychain(?![\w-]))re"_s, Regex::CaseInsensitive};
    Regex findGenericPassword{uR"re(find-generic-password(?![\w-]))re"_s, Regex::CaseInsensitive};
    Regex browserKey{uR"re((?:chrome|chromium|brave|microsoft\s+edge|opera|vivaldi|arc)\s+safe\s+storage)re"_s,
                     Regex::CaseInsensitive};
    // Accepts a cluster ending in a, and an opening quote for the form that still has its quotes:
    // -wa "Chrome" matches.
    Regex browserAccount{
        uR"re((?<![\w-])-[a-z]*a\s+["']?(?:chrome|chromium|brave|microsoft\s+edge|opera|vivaldi|arc)(?![\w-]))re"_s,
        Regex::CaseInsensitive};
};

// Compiled on the first call and kept; the language runs this initialisation once even when
// threads arrive together.
const Fixed& fixed()
{
    static const Fixed patterns;
    return patterns;
}

qsizetype utf8Bytes(const QString& text)
{
    return text.toUtf8().size();
}

QString examined(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() <= examinedBytes)
        return text;
    // The cut may fall inside a multi-byte character, which then decodes to a replacement
    // character at the end.
    return QString::fromUtf8(bytes.first(examinedBytes));
}

// Quotes dropped wherever they stand, a backslash dropped and the character after it kept.
QString unquoted(const QString& text)
{
    QString result;
    bool escaped = false;
    for (const QChar character : text) {
        if (escaped) {
            result += character;
            escaped = false;
        } else if (character == u'\\') {
            escaped = true;
        } else if (character != u'"' && character != u'\'') {
            result += character;
        }
    }
    return result;
}

QStringList formsOf(const QString& text)
{
    const QString plain = unquoted(text);
    return plain == text ? QStringList{text} : QStringList{text, plain};
}

// Every character a pattern gives a meaning, with a backslash before it.
QString escaped(const QString& text)
{
    // The closing square bracket needs no entry: once the opening one is escaped, it is an
    // ordinary character.
    static const QString special = uR"(\*?+[(){}^$|./)"_s;
    QString result;
    for (const QChar character : text) {
        if (special.contains(character))
            result += u'\\';
        result += character;
    }
    return result;
}

// Tries the fixed patterns first, then looks for a download saved to a file that is used later. In
// curl -o a.sh x; sh a.sh the target is a.sh, the rest is ; sh a.sh, and the run pattern matches.
bool matchesD2(const QString& form)
{
    const Fixed& p = fixed();
    if (p.d2Pipe.contains(form) || p.d2Substitution.contains(form) || p.d2ProcessSubstitution.contains(form))
        return true;
    int counted = 0;
    for (const Regex::Match& command : p.downloadCommand.allMatches(form)) {
        QStringList targets;
        for (const Regex::Match& target : p.downloadTarget.allMatches(command.captured()))
            targets.append(target.captured(1));
        // Output to these two leaves no file that could be run later.
        targets.removeAll(u"/dev/null"_s);
        targets.removeAll(u"-"_s);
        targets.removeDuplicates();
        if (targets.isEmpty())
            continue;
        // Starts at the separator that ended the download, which the run pattern needs to see.
        const QString rest = form.mid(command.end());
        if (p.open.contains(rest))
            return true;
        std::sort(targets.begin(), targets.end());
        for (const QString& target : std::as_const(targets)) {
            if (counted == mostTargets)
                return true;
            ++counted;
            // Both patterns below contain the target, so its absence rules them out without
            // compiling either. The target has used up a place in the count by then.
            if (!rest.contains(target, Qt::CaseInsensitive))
                continue;
            const QString literal = escaped(target);
            // The closing lookahead wants the end, a space or a separator after the name, so a.sh
            // does not match within a.sh.bak.
            const Regex chmod(uR"re(\bchmod\s+(-\S+\s+)*[ugoa]*\+x\s+)re"_s + literal + uR"re((?![^\s;&|]))re"_s,
                              Regex::CaseInsensitive);
            if (chmod.isValid() && chmod.contains(rest))
                return true;
            const Regex run(uR"re((&&|;)\s*((source|\.|)re"_s + shellInvocation + uR"re()\s+)?)re"_s + literal
                                + uR"re((?![^\s;&|]))re"_s,
                            Regex::CaseInsensitive);
            if (run.isValid() && run.contains(rest))
                return true;
        }
    }
    return false;
}

// The words may stand anywhere and in any order. A dump is enough by itself, but
// find-generic-password also needs a browser's storage name or account.
bool keychainRead(const QString& form)
{
    const Fixed& p = fixed();
    return p.security.contains(form)
           && (p.dumpKeychain.contains(form)
               || (p.findGenericPassword.contains(form) && (p.browserKey.contains(form) || p.browserAccount.contains(form))));
}

// Makes d3 apply to a text too long to be examined whole, since the decoding step may lie beyond
// the cut.
bool isLongPayload(const QString& text)
{
    return utf8Bytes(text) > examinedBytes && unquoted(text).contains(u"base64"_s, Qt::CaseInsensitive);
}

// The rules of the forms of a text, the dialog and keychain rules of `fullForms`, a long
// payload given.
QList<ProtectionRule> rulesOf(const QStringList& forms, const QStringList& fullForms, bool longPayload)
{
    const Fixed& p = fixed();
    const bool d2 = std::any_of(forms.cbegin(), forms.cend(), matchesD2);
    const bool d3 = std::any_of(forms.cbegin(), forms.cend(),
                                [&p](const QString& form) { return p.d3.contains(form) || p.d3Substitution.contains(form); })
                    || longPayload;
    const bool d5 = std::any_of(fullForms.cbegin(), fullForms.cend(), [&p](const QString& form) {
        // All three have to occur in the same form, in any order.
        return p.osascript.contains(form) && p.displayDialog.contains(form) && p.hiddenAnswer.contains(form);
    });
    const bool d6 = std::any_of(fullForms.cbegin(), fullForms.cend(), keychainRead);
    QList<ProtectionRule> rules;
    if (d2)
        rules.append(ProtectionRule::d2);
    if (d3)
        rules.append(ProtectionRule::d3);
    if (d5)
        rules.append(ProtectionRule::d5);
    if (d6)
        rules.append(ProtectionRule::d6);
    return rules;
}

} // namespace

QList<ProtectionRule> WrittenPatterns::evaluate(const QString& commandLine)
{
    const QStringList forms = formsOf(examined(commandLine));
    const bool beyondTheCut = utf8Bytes(commandLine) > examinedBytes;
    // The d5 and d6 patterns get the whole text, so padding in front does not hide them; without a
    // cut the forms are reused.
    return rulesOf(forms, beyondTheCut ? formsOf(commandLine) : forms, isLongPayload(commandLine));
}

QList<ProtectionRule> WrittenPatterns::evaluateArguments(const QStringList& programArguments)
{
    const QStringList forms = formsOf(examined(programArguments.join(u' ')));
    // Length is judged for each argument alone: two of 10,000 bytes do not make a long payload,
    // though their joined text is cut.
    return rulesOf(forms, forms, std::any_of(programArguments.cbegin(), programArguments.cend(), isLongPayload));
}

WrittenPatterns::Lengths WrittenPatterns::lengths()
{
    // Filled by position, so the order has to follow the members of Lengths; d3Text comes before
    // d2SubstitutionText.
    return {shellInvocation.size(), decodeCommand.size(), codeContext.size(),        codeContextPattern.size(),
            parenContent.size(),    backtickContent.size(), d2PipeText.size(),       d3Text.size(),
            d2SubstitutionText.size(), d3SubstitutionText.size()};
}

bool WrittenPatterns::allValid()
{
    // The list is kept by hand, so a pattern added to Fixed has to be added here too. The chmod
    // and run patterns depend on the target and are checked where they are built.
    const Fixed& p = fixed();
    const Regex* all[] = {&p.d2Pipe,   &p.d2Substitution, &p.d2ProcessSubstitution, &p.downloadCommand,
                          &p.downloadTarget, &p.open,     &p.d3,                    &p.d3Substitution,
                          &p.osascript, &p.displayDialog, &p.hiddenAnswer,          &p.security,
                          &p.dumpKeychain, &p.findGenericPassword, &p.browserKey,   &p.browserAccount};
    return std::all_of(std::begin(all), std::end(all), [](const Regex* regex) { return regex->isValid(); });
}
