/*
 * Judges command lines and startup items and returns the rules they break, in a fixed order. A
 * text is reduced to the code a shell runs, then read by CommandRuns as it stands and again with
 * its variables put in; PatternFloor afterwards fills in only the rules that reading left open. A
 * startup item becomes a quoted shell line and takes the same path, with further checks of its
 * label, signature, paths and launch settings. Pattern texts and name tables are built on first
 * use and only read afterwards.
 */
#include "protection/scan/ProtectionRules.h"

#include "protection/scan/BraceExpansion.h"
#include "protection/scan/CommandRuns.h"
#include "protection/scan/PatternFloor.h"
#include "protection/scan/PrintedText.h"
#include "protection/scan/ProgramGlobs.h"
#include "protection/scan/ShellPrograms.h"
#include "protection/scan/ShellWords.h"
#include "shared/Regex.h"
#include "shared/RootedPaths.h"
#include "shared/ShellQuote.h"

#include <QSet>

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

// An optional sudo and env, an optional folder, then one of the named programs as a word.
QString invocationOf(const QString& programs)
{
    // The lookbehinds keep sudo and env from matching at the end of a longer word such as
    // "my-env", and the closing \b keeps "sh" from matching in "shell". Nothing anchors the front
    // of the program name itself, so the patterns built below put a \b or a pipe before this text.
    // The counts of eight bound the backtracking over options.
    return QStringLiteral(
               R"re(((?<![\w-])sudo(\s+-\S+){0,8}\s+)?((/usr/bin/|/bin/|/usr/local/bin/|/opt/homebrew/bin/)?(?<![\w-])env(\s+-\S+){0,8}\s+)?(/usr/bin/|/bin/|/usr/local/bin/|/opt/homebrew/bin/)?()re")
           + programs + QStringLiteral(R"re()\b)re");
}

// A place where text runs as code: eval, or an invocation with an option cluster holding
// c or e (sh -c, bash -ec, python3 -c, perl -e).
QString codeContextOf(const QString& invocation)
{
    // Up to eight plain letter clusters may come before the one that holds c or e: in "bash -x
    // -ec" the first is skipped and -ec makes the match.
    return QStringLiteral(R"re(\b(?:eval|)re") + invocation
           + QStringLiteral(R"re((?:\s+-[a-z]+){0,8}\s+-[a-z]*[ce][a-z]*)\b)re");
}

// The order matters, as later texts are put together from earlier ones: the code context needs the
// shell invocation, and the substitution patterns need the context, its contents and the decode
// command.
ProtectionRules::PatternTexts buildPatternTexts()
{
    ProtectionRules::PatternTexts texts;
    texts.shellInvocation = invocationOf(QStringLiteral("sh|bash|zsh|osascript|python3?|perl"));
    texts.interpreterInvocation = invocationOf(QStringLiteral("sh|bash|zsh|osascript|python3?|perl|ruby|node"));
    // For openssl the -d may follow at most 256 characters later, with no pipe, closing
    // parenthesis or backtick between, so that it belongs to the same command.
    texts.decodeCommand = QStringLiteral(
        R"re((base64\s+(-d|-D|--decode)\b|openssl\s+(base64|enc)\b[^|)`]{0,256}?\s-d\b|xxd\s+-r))re");
    texts.codeContext = codeContextOf(texts.shellInvocation);
    // From a code context this runs on to the next "$" or backtick, but not into another context,
    // which has to start a match of its own. The possessive *+ gives nothing back, which keeps
    // long texts from being tried again at every length.
    texts.codeContextPattern = texts.codeContext + QStringLiteral("(?:(?!") + texts.codeContext
                               + QStringLiteral(R"re()[^$`])*+)re");
    // The content of a substitution is taken lazily, at most 2,048 characters, and stops before
    // its closing character or a further code context.
    texts.parenContent = QStringLiteral("(?:(?!") + texts.codeContext + QStringLiteral(R"re()[^)]){0,2048}?)re");
    texts.backtickContent = QStringLiteral("(?:(?!") + texts.codeContext + QStringLiteral(R"re()[^`]){0,2048}?)re");
    // "curl -s x | sh" matches; in "curl x; ls | sh" the semicolon ends the run before the pipe is
    // reached. A second downloader also ends it, so the match starts at the one nearest the pipe.
    texts.d2Pipe = QStringLiteral(R"re(\b(curl|wget)\b(?:(?!\b(curl|wget)\b)[^|;&])*+\|\s*)re") + texts.shellInvocation;
    // Covers both spellings of a substitution, as in sh -c "$(curl x)" and the same with
    // backticks.
    texts.d2Substitution = texts.codeContextPattern + QStringLiteral(R"re((\$\()re") + texts.parenContent
                           + QStringLiteral(R"re(\b(curl|wget)\b|`)re") + texts.backtickContent
                           + QStringLiteral(R"re(\b(curl|wget)\b))re");
    // Here only a pipe or another decode command ends the run, so "base64 -d x && cat y | sh"
    // matches although a separator lies between.
    texts.d3 = texts.decodeCommand + QStringLiteral("(?:(?!") + texts.decodeCommand
               + QStringLiteral(R"re()[^|])*+\|\s*)re") + texts.shellInvocation;
    texts.d3Substitution = texts.codeContextPattern + QStringLiteral(R"re((\$\()re") + texts.parenContent
                           + texts.decodeCommand + QStringLiteral("|`") + texts.backtickContent + texts.decodeCommand
                           + QStringLiteral(")");
    return texts;
}

// The per-user temporary folders, /var/folders/<xx>/<id>/T/, compiled once on first use
// and shared read-only afterwards.
const Regex& perUserTemporary()
{
    // "/var/folders/ab/cd/T/run" matches, while the same path with "C" in place of "T" does not.
    static const Regex pattern(QStringLiteral(R"re(^(?:/private)?/var/folders/[^/]+/[^/]+/T/)re"));
    return pattern;
}

bool containsBase64(const QString& text)
{
    // Quotes are removed first, so that ba"se"64 is found as well.
    return ProtectionRules::unquoted(text).contains(u"base64"_s, Qt::CaseInsensitive);
}

// How deep the temporary-folder rule follows code written inside code.
constexpr int maxNesting = 4;

// Launch-item helpers.

const QSet<QString>& interpreterNames()
{
    // Compared with the whole last component, so "python3.11" is not among them; isInterpreterName
    // is the wider test that accepts versions.
    static const QSet<QString> names{u"sh"_s,      u"bash"_s, u"zsh"_s, u"python"_s, u"python3"_s,
                                     u"perl"_s, u"osascript"_s};
    return names;
}

const QSet<QString>& interpreterStems()
{
    // These names count only when nothing but digits and separators follows. env and open are here
    // because they start another program named in their arguments.
    static const QSet<QString> stems{u"sh"_s,   u"bash"_s,  u"zsh"_s,  u"dash"_s,  u"ksh"_s,
                                     u"tcsh"_s, u"csh"_s,   u"osascript"_s, u"expect"_s, u"jsc"_s,
                                     u"env"_s,  u"open"_s,  u"node"_s, u"awk"_s,   u"swift"_s};
    return stems;
}

QString lastComponent(const QString& path)
{
    return path.section(u'/', -1);
}

bool isInAppleFolder(const QString& path)
{
    // Lower case, because the Mac's disks usually ignore case. /System/Volumes has to be turned
    // away before the list is tried, as it also holds the writable data volume and would pass as
    // "/system/".
    const QString lower = path.toLower();
    if (lower.startsWith(u"/system/volumes/"_s))
        return false;
    static const QString folders[] = {u"/system/"_s, u"/usr/libexec/"_s, u"/usr/sbin/"_s, u"/sbin/"_s,
                                      u"/library/apple/"_s};
    return std::any_of(std::begin(folders), std::end(folders),
                       [&lower](const QString& folder) { return lower.startsWith(folder); });
}

bool isDigitOrSeparator(QChar character)
{
    return character.isDigit() || character == u'.' || character == u'-' || character == u'_';
}

bool isInterpreterName(const QString& name)
{
    const QString lower = name.toLower();
    // These count with any ending, so "python3.11" and "perl5.30" pass without a look at the rest.
    static const QString prefixes[] = {u"python"_s, u"perl"_s, u"ruby"_s, u"tclsh"_s, u"wish"_s, u"php"_s, u"lua"_s};
    if (std::any_of(std::begin(prefixes), std::end(prefixes),
                    [&lower](const QString& prefix) { return lower.startsWith(prefix); }))
        return true;
    // The name is split at its first digit or separator. "ksh-93" gives the stem "ksh" and the
    // suffix "-93" and counts; "swift-format" gives "swift" and "-format", whose letters rule it
    // out.
    qsizetype split = 0;
    while (split < lower.size() && !isDigitOrSeparator(lower[split]))
        ++split;
    if (!interpreterStems().contains(lower.left(split)))
        return false;
    const QStringView suffix = QStringView(lower).mid(split);
    return std::all_of(suffix.begin(), suffix.end(), isDigitOrSeparator);
}

bool hasHiddenComponent(const std::optional<QString>& path)
{
    if (!path)
        return false;
    const QStringList pieces = path->split(u'/', Qt::SkipEmptyParts);
    // "." and ".." are steps in a path and not hidden names; "/Users/Shared/.cache/run" counts
    // because of ".cache".
    return std::any_of(pieces.cbegin(), pieces.cend(), [](const QString& piece) {
        return piece != u"."_s && piece != u".."_s && piece.startsWith(u'.');
    });
}

bool hasRandomLookingLabel(const QString& label)
{
    // Only the last piece of the label is judged, and only when it is at least 12 characters, all
    // of them a to z. With 12 letters, two vowels give 0.17 and count as random; three give
    // exactly 0.25 and do not.
    const QStringList pieces = label.split(u'.', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return false;
    const QString& last = pieces.constLast();
    if (last.size() < 12)
        return false;
    int vowels = 0;
    for (const QChar character : last) {
        if (character < u'a' || character > u'z')
            return false;
        if (QStringView(u"aeiou").contains(character))
            ++vowels;
    }
    return double(vowels) / double(last.size()) < 0.25;
}

bool hasInlineCode(const std::optional<QString>& program, const QStringList& arguments)
{
    if (!program)
        return false;
    if (!interpreterNames().contains(lastComponent(*program).toLower()))
        return false;
    // One argument is enough, if it is a single hyphen followed by letters alone, among them a
    // lower-case c or e: "-lc" counts, "-c1" and "--execute" do not.
    return std::any_of(arguments.cbegin(), arguments.cend(), [](const QString& argument) {
        if (!argument.startsWith(u'-') || argument.startsWith(u"--"_s) || argument.size() < 2)
            return false;
        bool codeLetter = false;
        for (const QChar character : QStringView(argument).mid(1)) {
            const char16_t unit = character.unicode();
            const bool letter = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
            if (!letter)
                return false;
            if (unit == u'c' || unit == u'e')
                codeLetter = true;
        }
        return codeLetter;
    });
}

// The part of a real path below the file-system root or the home folder, so that the
// folders holding a scanned tree never count as the item's own.
std::optional<QString> withinRoots(const QString& path, const PathRoots& roots)
{
    // The added slash keeps "/scan" from matching "/scanner/x", and the cut leaves the leading
    // slash: "/scan/Library/x" becomes "/Library/x". An empty root must be skipped, since "/"
    // alone would match every absolute path and the home folder would never be cut.
    if (!roots.root.isEmpty() && path.startsWith(roots.root + u'/'))
        return path.mid(roots.root.size());
    if (!roots.home.isEmpty() && path.startsWith(roots.home + u'/'))
        return path.mid(roots.home.size());
    return path;
}

// "//" collapsed again and again, as the standardized path may still hold one.
QString collapsedSlashes(QString path)
{
    // One pass is not enough: "////" becomes "//" first and "/" only on the second pass.
    while (path.contains(u"//"_s))
        path.replace(u"//"_s, u"/"_s);
    return path;
}

// An item whose label claims Apple must pass every test below; the first one it fails makes it a
// pretender. Other labels are not judged here.
bool pretendsToBeApple(const StartupItem& item, const SignatureKind& signature,
                       const ProtectionRules::SymlinkResolver& resolveSymlinks, const PathRoots& roots)
{
    if (!item.label.toLower().startsWith(u"com.apple."_s))
        return false;
    // Without an absolute path it cannot be shown that the program lies in an Apple folder, so a
    // missing path counts against the item too.
    if (!item.programPath || !item.programPath->startsWith(u'/') || item.programPath->contains(u'~'))
        return true;
    const QString program = collapsedSlashes(RootedPaths::standardized(*item.programPath, roots));
    if (!isInAppleFolder(program))
        return true;
    // A link inside an Apple folder may lead out of it, so the path has to be its own target.
    if (resolveSymlinks(program) != program)
        return true;
    if (signature.kind != SignatureKind::Case::apple)
        return true;
    // An interpreter can carry Apple's signature and still run whatever its arguments say, so the
    // signature proves nothing about the code.
    if (isInterpreterName(lastComponent(program)))
        return true;
    // Starts at 1, as the first argument is the program's own name. Arguments with a slash or a
    // leading "~" are taken as paths and must lie in an Apple folder too; plain words are passed
    // over.
    for (qsizetype i = 1; i < item.programArguments.size(); ++i) {
        const QString& argument = item.programArguments.at(i);
        if (!argument.contains(u'/') && !argument.startsWith(u'~'))
            continue;
        if (!isInAppleFolder(collapsedSlashes(RootedPaths::standardized(argument, roots))))
            return true;
    }
    return false;
}

} // namespace

const ProtectionRules::PatternTexts& ProtectionRules::patternTexts()
{
    static const PatternTexts texts = buildPatternTexts();
    return texts;
}

bool ProtectionRules::allPatternsValid()
{
    // Compiles the composed texts whole, since a piece with an open group is not valid alone. The
    // contents and the code context pattern are covered through the substitution patterns that
    // contain them.
    const PatternTexts& texts = patternTexts();
    const QString composite[] = {texts.shellInvocation, texts.interpreterInvocation, texts.decodeCommand,
                                 texts.codeContext,     texts.d2Pipe,                texts.d2Substitution,
                                 texts.d3,              texts.d3Substitution};
    return perUserTemporary().isValid() && CommandRuns::patternsValid() && PatternFloor::patternsValid()
           && std::all_of(std::begin(composite), std::end(composite),
                          [](const QString& pattern) { return Regex(pattern, Regex::CaseInsensitive).isValid(); });
}

qsizetype ProtectionRules::utf8Size(QStringView text)
{
    // Counts without converting the text: "a", "é" and "€" add 1, 2 and 3 bytes. The low half of a
    // pair is stepped over, so that it is not counted again.
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80)
            bytes += 1;
        else if (unit < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

QString ProtectionRules::unquoted(const QString& text)
{
    if (!text.contains(u'"') && !text.contains(u'\'') && !text.contains(u'\\'))
        return text;
    QString result;
    result.reserve(text.size());
    // A backslash keeps the next character, even a quote, and is dropped itself: cu\r"l" becomes
    // curl. This holds inside single quotes too, and a backslash at the very end disappears.
    bool escaped = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar character = text[i];
        if (escaped) {
            result += character;
            // A character outside the basic plane is one scalar in two units.
            if (character.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                result += text[++i];
            escaped = false;
            continue;
        }
        if (character == u'"' || character == u'\'')
            continue;
        if (character == u'\\') {
            escaped = true;
            continue;
        }
        result += character;
    }
    return result;
}

namespace {

// Whether the text has more than 16,384 UTF-8 bytes; a UTF-16 unit is one to three
// bytes, a surrogate pair four.
bool isLong(const QString& text)
{
    if (text.size() > ProtectionRules::examinedBytes)
        return true;
    // Up to 5,461 units make at most 16,383 bytes, so short texts are settled by the
    // multiplication and the exact count is left to those in between.
    return text.size() * 3 > ProtectionRules::examinedBytes && ProtectionRules::utf8Size(text) > ProtectionRules::examinedBytes;
}


using Found = CommandRuns::Found;
using Reading = CommandRuns::Reading;

// The rules of a text as a shell runs it; then of the same text with the variables it
// sets put in where it uses them, which is read whole where that one is.
Reading judgeText(const QString& text)
{
    Reading reading = CommandRuns::judge(text);
    if (!reading.found.all()) {
        // In "c=curl; $c x | sh" the downloader stands in its place only after this step. When
        // nothing changes, the second reading would repeat the first and is skipped.
        const QString expanded = ShellPrograms::withVariables(text);
        if (expanded != text) {
            const Reading again = CommandRuns::judge(expanded);
            reading.found.merge(again.found);
            reading.whole = again.whole;
            reading.names = reading.names || again.names;
        }
    }
    return reading;
}

// The rules of one command line: the download and decode rules on its first 16,384
// bytes, the dialog and keychain rules on all of it.
Reading judgeCommand(const QString& text)
{
    if (!isLong(text))
        return judgeText(text);
    // A long text is read twice. The cut reading supplies the download and decode rules and
    // whether it was read whole; from the full reading only the dialog and keychain results and
    // the names are taken. A long text that holds base64 breaks the decode rule by that alone.
    Reading reading = judgeText(ProtectionRules::examined(text));
    reading.found.d3 = reading.found.d3 || ProtectionRules::isLongEncodedPayload(text);
    const Reading full = judgeText(text);
    reading.found.d5 = full.found.d5;
    reading.found.d6 = full.found.d6;
    reading.names = reading.names || full.names;
    return reading;
}

// What the reading of `read` found, with what the fixed patterns find below it in `text`,
// the text as written: the dialog and keychain rules always, the download and decode rules
// where the reading could not read the whole text (there it cannot tell code from text). A
// text the reading found to name nothing the patterns look for is that text.
Found withFloor(const QString& text, const QString& read, const Reading& reading, PatternFloor::Reach reach)
{
    Found found = reading.found;
    // The patterns may be skipped only when the text read is the text as written; otherwise a name
    // could stand in a part the reading left out.
    if (!reading.names && text == read)
        return found;
    // In the order d2, d3, d5, d6: a reading that was whole and found only d5 leaves just d6 to
    // ask for. With nothing left to ask, the patterns are not run.
    const Found wanted{!reading.whole && !found.d2, !reading.whole && !found.d3, !found.d5, !found.d6};
    if (wanted != Found{})
        found.merge(PatternFloor::judge(text, wanted, reach));
    return found;
}

// Whether a line names anything a rule looks for, or spells a name the shell or a
// printing command decodes, so that judging it alone may find a rule.
bool mayBreakARule(QStringView line)
{
    // A false answer means the line is not judged alone, so doubtful lines must get true. $'...'
    // can spell characters by code, and IFS can stand in for the spaces between words.
    if (line.contains(u"$'") || line.contains(u"IFS") || PrintedText::spellsByCode(line)
        || CommandRuns::mayMention(line, CommandRuns::ruleNames))
        return true;
    // Braces ("{cu,}rl") or a pattern ("c?rl") may spell a name.
    return BraceExpansion::mayExpand(line) || ProgramGlobs::mayName(line);
}

// The lines of a text as a shell runs them; a line longer than the rules look at also
// gives its own lines, so that what lies beyond the cut is judged too.
QStringList linesOf(const QString& code)
{
    QStringList lines;
    // A single line is returned untouched, and a blank text gives an empty list, which callers
    // have to allow for.
    if (!code.contains(u'\n') && !code.contains(u'\r'))
        return code.trimmed().isEmpty() ? lines : QStringList{code};
    for (const QString& line : ShellWords::lines(code)) {
        lines.append(line);
        if (!isLong(line))
            continue;
        for (const QStringView piece : QStringView(line).tokenize(u'\n')) {
            // A piece as long as the line is the line itself, which is already in the list.
            if (!piece.trimmed().isEmpty() && piece.size() != line.size())
                lines.append(piece.toString());
        }
    }
    return lines;
}

QList<ProtectionRule> rulesOf(const Found& found)
{
    QList<ProtectionRule> rules;
    if (found.d2)
        rules.append(ProtectionRule::d2);
    if (found.d3)
        rules.append(ProtectionRule::d3);
    if (found.d5)
        rules.append(ProtectionRule::d5);
    if (found.d6)
        rules.append(ProtectionRule::d6);
    return rules;
}

bool readsFromTemporaryFolder(QStringView text, const PathRoots& roots, int depth)
{
    bool reads = false;
    // Three things count for each command: the program itself, the script it is given, and code
    // written inside a shell's arguments. For sh -c "bash /tmp/x" the inner text is read one level
    // down, where /tmp/x is the script. Returning false after a hit ends the walk.
    ShellWords::forEachCommand(text, [&](const ShellWords::Command& command) {
        const std::optional<ShellPrograms::Call> call = ShellPrograms::call(command);
        if (!call)
            return true;
        if (ProtectionRules::isTemporaryFolderPath(call->program, roots))
            reads = true;
        else if (const std::optional<QString> script = ShellPrograms::scriptOperand(*call);
                 script && ProtectionRules::isTemporaryFolderPath(*script, roots))
            reads = true;
        else if (depth < maxNesting && ShellPrograms::kind(call->program) == ShellPrograms::Kind::shell) {
            if (const std::optional<QString> program = ShellPrograms::inlineProgram(*call);
                program && readsFromTemporaryFolder(*program, roots, depth + 1))
                reads = true;
        }
        return !reads;
    });
    return reads;
}

} // namespace

bool ProtectionRules::isLongEncodedPayload(const QString& text)
{
    // The whole text is searched, so base64 beyond the examined part counts as well.
    return isLong(text) && containsBase64(text);
}

QString ProtectionRules::examined(const QString& text)
{
    if (!isLong(text))
        return text;
    const QByteArray bytes = text.toUtf8();
    // The cut is made in bytes and may split a character, which then ends the text as a
    // replacement character.
    return QString::fromUtf8(bytes.first(examinedBytes));
}

QList<ProtectionRule> ProtectionRules::evaluate(const QString& commandLine)
{
    return evaluate(commandLine, {});
}

QList<ProtectionRule> ProtectionRules::evaluate(const QString& commandLine, const AdmittedDownload& admitted)
{
    const QString code = ShellWords::code(commandLine);
    const QStringList lines = linesOf(code);
    if (lines.size() <= 1) {
        // A blank text has no lines, so the code itself is handed to the admission test. Admission
        // clears the download rule alone; whatever else the line breaks is still reported.
        Found found = withFloor(commandLine, code, judgeCommand(code), PatternFloor::Reach::commandLine);
        if (found.d2 && admitted && admitted(lines.value(0, code).trimmed()))
            found.d2 = false;
        return rulesOf(found);
    }
    // Several lines: the joined command and each line alone, an admitted installer line
    // left out of both.
    QStringList kept;
    for (const QString& line : lines) {
        if (!admitted || !admitted(line.trimmed()))
            kept.append(line);
    }
    const QString joined = kept.join(u'\n');
    // The joined text finds what spans lines, such as a variable set on one and used on the next;
    // the single lines find what lies beyond its cut.
    Reading reading = judgeCommand(joined);
    QSet<QString> judged;
    for (const QString& line : std::as_const(kept)) {
        if (reading.found.all())
            break;
        // Repeated lines are judged once. Only their findings are merged: whether the reading was
        // whole, and which names it saw, stay those of the joined text, which the final step
        // compares with.
        if (mayBreakARule(line) && !judged.contains(line)) {
            judged.insert(line);
            reading.found.merge(judgeCommand(line).found);
        }
    }
    // The fixed patterns see the text as written, less the admitted lines.
    const QString& written = kept.size() == lines.size() ? commandLine : joined;
    return rulesOf(withFloor(written, joined, reading, PatternFloor::Reach::commandLine));
}

bool ProtectionRules::isTemporaryFolderPath(const QString& path, const PathRoots& roots)
{
    // The closing slash keeps "/tmpfiles/x" out, and the folder itself does not count. $TMPDIR is
    // listed as spelled, because the words of a command may reach this test unexpanded.
    static const QString folders[] = {u"/tmp/"_s,          u"/private/tmp/"_s, u"/var/tmp/"_s, u"/private/var/tmp/"_s,
                                      u"/Users/Shared/"_s, u"$TMPDIR/"_s,      u"${TMPDIR}/"_s};
    if (std::any_of(std::begin(folders), std::end(folders),
                    [&path](const QString& folder) { return path.startsWith(folder); }))
        return true;
    if (path.startsWith(u"/var/folders/"_s) || path.startsWith(u"/private/var/folders/"_s)) {
        if (perUserTemporary().contains(path))
            return true;
    }
    // With an empty temporary folder the prefix would be "/" and every absolute path would count.
    return !roots.temp.isEmpty() && path.startsWith(roots.temp + u'/');
}

bool ProtectionRules::runsFromTemporaryFolder(const QString& commandLine, const PathRoots& roots)
{
    return readsFromTemporaryFolder(ShellWords::code(commandLine), roots, 0);
}

ProtectionRules::SymlinkResolver ProtectionRules::fileSystemResolver(const PathRoots& roots)
{
    // The roots are captured by value, so the resolver may outlive the reference it was made from.
    return [roots](const QString& path) { return RootedPaths::resolvingSymlinks(path, roots); };
}

bool ProtectionRules::isSystemInterpreter(const std::optional<QString>& path, const PathRoots& roots)
{
    if (!path)
        return false;
    const QString standardized = RootedPaths::standardized(*path, roots);
    if (!standardized.startsWith(u'/'))
        return false;
    // Judges the folder alone, after links are resolved: any program that ends up in /bin or
    // /usr/bin counts, and a link there that leads elsewhere does not.
    const QString resolved = RootedPaths::resolvingSymlinks(standardized, roots).toLower();
    return resolved.startsWith(u"/bin/"_s) || resolved.startsWith(u"/usr/bin/"_s);
}

QList<ProtectionRule> ProtectionRules::evaluate(const StartupItem& item, const SignatureKind& signature)
{
    // Taken once, so that the resolver and the path tests work with the same roots.
    const PathRoots roots = PathRoots::current();
    return evaluate(item, signature, fileSystemResolver(roots), roots);
}

QList<ProtectionRule> ProtectionRules::evaluate(const StartupItem& item, const SignatureKind& signature,
                                                const SymlinkResolver& resolveSymlinks, const PathRoots& roots)
{
    // What launchd runs: the program, given the arguments after the first. Its words,
    // each quoted, are read as a shell line; the lines of a shell program it runs are also
    // judged on their own, so that what lies beyond the cut is judged too.
    QStringList run = item.programArguments;
    if (item.programPath) {
        if (run.isEmpty())
            run.append(*item.programPath);
        else
            run[0] = *item.programPath;
    }
    // Quoting keeps an argument such as "a; b" one word, so that only a program that really is a
    // shell has its argument read as code.
    QStringList runWords;
    for (const QString& argument : std::as_const(run))
        runWords.append(ShellQuote::word(argument));
    const QString line = runWords.join(u' ');
    Reading reading = judgeText(examined(line));
    // Tested for each argument as a whole, since the reading above saw only the first part of the
    // line.
    reading.found.d3 = reading.found.d3 || std::any_of(item.programArguments.cbegin(), item.programArguments.cend(),
                                                       [](const QString& argument) { return isLongEncodedPayload(argument); });
    const std::optional<ShellPrograms::Call> call = ShellPrograms::callOf(run);
    const std::optional<QString> program = call && ShellPrograms::kind(call->program) == ShellPrograms::Kind::shell
                                               ? ShellPrograms::inlineProgram(*call)
                                               : std::nullopt;
    // A program of one line was already read as part of the whole line, so only several lines are
    // taken apart.
    if (program && (program->contains(u'\n') || program->contains(u'\r'))) {
        for (const QString& programLine : linesOf(ShellWords::code(*program))) {
            if (!reading.found.all() && mayBreakARule(programLine))
                reading.found.merge(judgeCommand(programLine).found);
        }
    }
    // The fixed patterns see the arguments joined by spaces.
    const Found found = withFloor(item.programArguments.join(u' '), line, reading, PatternFloor::Reach::launchItem);
    // The program path is tested directly, and the line is walked as well to find a script handed
    // to an interpreter.
    const bool temporary = (item.programPath && isTemporaryFolderPath(*item.programPath, roots))
                           || readsFromTemporaryFolder(line, roots, 0);
    const bool d2 = found.d2;
    const bool d3 = found.d3;
    const bool d5 = found.d5;
    const bool d6 = found.d6;
    const bool inlineCode = hasInlineCode(item.programPath, item.programArguments);

    const bool systemInterpreter = isSystemInterpreter(item.programPath, roots);
    // The label alone can be chosen freely, so the program must also lie in one of Homebrew's
    // folders before the item is spared the signature and keep-alive rules.
    const bool homebrew = item.label.startsWith(u"homebrew.mxcl."_s) && item.programPath
                          && (item.programPath->startsWith(u"/opt/homebrew/"_s)
                              || item.programPath->startsWith(u"/usr/local/"_s));

    QList<ProtectionRule> rules;
    if (pretendsToBeApple(item, signature, resolveSymlinks, roots))
        rules.append(ProtectionRule::d1);
    if (d2)
        rules.append(ProtectionRule::d2);
    if (d3)
        rules.append(ProtectionRule::d3);
    if (temporary)
        rules.append(ProtectionRule::d4);
    if (d5)
        rules.append(ProtectionRule::d5);
    if (d6)
        rules.append(ProtectionRule::d6);
    const bool weakSignature =
        signature.kind == SignatureKind::Case::adHoc || signature.kind == SignatureKind::Case::unsignedCode;
    if (weakSignature && !systemInterpreter && !homebrew)
        rules.append(ProtectionRule::s1);
    // Only the property list's path is shortened to the part below the roots; the program's path
    // is searched from its start.
    if (hasHiddenComponent(item.programPath) || hasHiddenComponent(withinRoots(item.plistPath, roots)))
        rules.append(ProtectionRule::s2);
    // Inline code is reported by itself only when none of the more specific command rules already
    // covers it.
    if (inlineCode && !d2 && !d3 && !d5 && !d6)
        rules.append(ProtectionRule::s3);
    // All of these must hold together: an item of the user's own account that starts at load, is
    // kept alive and belongs to no known app.
    if (item.group == StartupGroup::yourAccount && item.runsAtLoad && item.keepAlive && !item.ownerAppURL && !homebrew)
        rules.append(ProtectionRule::s4);
    if (hasRandomLookingLabel(item.label))
        rules.append(ProtectionRule::s5);
    return rules;
}
