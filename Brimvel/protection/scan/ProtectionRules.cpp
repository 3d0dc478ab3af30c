#include "protection/scan/ProtectionRules.h"

#include "protection/scan/RootedPaths.h"
#include "shared/Regex.h"
#include "shared/TextOrder.h"

#include <QSet>

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

QString buildShellInvocation()
{
    return QStringLiteral(
        R"re(((?<![\w-])sudo(\s+-\S+){0,8}\s+)?((/usr/bin/|/bin/|/usr/local/bin/|/opt/homebrew/bin/)?(?<![\w-])env(\s+-\S+){0,8}\s+)?(/usr/bin/|/bin/|/usr/local/bin/|/opt/homebrew/bin/)?(sh|bash|zsh|osascript|python3?|perl)\b)re");
}

ProtectionRules::PatternTexts buildPatternTexts()
{
    ProtectionRules::PatternTexts texts;
    texts.shellInvocation = buildShellInvocation();
    texts.decodeCommand = QStringLiteral(
        R"re((base64\s+(-d|-D|--decode)\b|openssl\s+(base64|enc)\b[^|)`]{0,256}?\s-d\b|xxd\s+-r))re");
    texts.codeContext = QStringLiteral(R"re(\b(?:eval|)re") + texts.shellInvocation
                        + QStringLiteral(R"re((?:\s+-[a-z]+){0,8}\s+-[a-z]*[ce][a-z]*)\b)re");
    texts.codeContextPattern = texts.codeContext + QStringLiteral("(?:(?!") + texts.codeContext
                               + QStringLiteral(R"re()[^$`])*+)re");
    texts.parenContent = QStringLiteral("(?:(?!") + texts.codeContext + QStringLiteral(R"re()[^)]){0,2048}?)re");
    texts.backtickContent = QStringLiteral("(?:(?!") + texts.codeContext + QStringLiteral(R"re()[^`]){0,2048}?)re");
    texts.d2Pipe = QStringLiteral(R"re(\b(curl|wget)\b(?:(?!\b(curl|wget)\b)[^|;&])*+\|\s*)re") + texts.shellInvocation;
    texts.d2Substitution = texts.codeContextPattern + QStringLiteral(R"re((\$\()re") + texts.parenContent
                           + QStringLiteral(R"re(\b(curl|wget)\b|`)re") + texts.backtickContent
                           + QStringLiteral(R"re(\b(curl|wget)\b))re");
    texts.d3 = texts.decodeCommand + QStringLiteral("(?:(?!") + texts.decodeCommand
               + QStringLiteral(R"re()[^|])*+\|\s*)re") + texts.shellInvocation;
    texts.d3Substitution = texts.codeContextPattern + QStringLiteral(R"re((\$\()re") + texts.parenContent
                           + texts.decodeCommand + QStringLiteral("|`") + texts.backtickContent + texts.decodeCommand
                           + QStringLiteral(")");
    return texts;
}

Regex compiled(const QString& pattern)
{
    return Regex(pattern, Regex::CaseInsensitive);
}

// Every fixed pattern, compiled once on first use (a function-local static is made once,
// thread-safely) and shared read-only afterwards.
struct Patterns {
    Regex d2Pipe;
    Regex d2Substitution;
    Regex d2ProcessSubstitution;
    Regex downloadCommand;
    Regex downloadTarget;
    Regex open;
    Regex d3;
    Regex d3Substitution;
    Regex osascript;
    Regex displayDialog;
    Regex hiddenAnswer;
    Regex security;
    Regex dumpKeychain;
    Regex findGenericPassword;
    Regex browserKey;
    Regex browserAccount;
    // "<target><<rest>": the target made executable, or run next, in the rest.
    Regex chmodTarget;
    Regex runTarget;

    QList<const Regex*> all() const
    {
        return {&d2Pipe,      &d2Substitution, &d2ProcessSubstitution, &downloadCommand, &downloadTarget, &open,
                &d3,          &d3Substitution, &osascript,             &displayDialog,   &hiddenAnswer,   &security,
                &dumpKeychain, &findGenericPassword, &browserKey,      &browserAccount, &chmodTarget,
                &runTarget};
    }
};

const Patterns& patterns()
{
    static const Patterns shared = [] {
        const ProtectionRules::PatternTexts& texts = ProtectionRules::patternTexts();
        Patterns made;
        made.d2Pipe = compiled(texts.d2Pipe);
        made.d2Substitution = compiled(texts.d2Substitution);
        made.d2ProcessSubstitution = compiled(QStringLiteral(R"re(<\((?:(?!<\()[^)])*?\b(curl|wget)\b)re"));
        made.downloadCommand = compiled(QStringLiteral(R"re(\b(?:curl|wget)\b(?:[^;&|]|(?<=[<>])&|&(?=>))*+)re"));
        made.downloadTarget =
            compiled(QStringLiteral(R"re((?:\s(?:-o|-O|--output)(?:\s+|=)?|(?<![02-9])>>?\s*)([^\s;&|<>]+))re"));
        made.open = compiled(QStringLiteral(R"re(\bopen\s)re"));
        made.d3 = compiled(texts.d3);
        made.d3Substitution = compiled(texts.d3Substitution);
        made.osascript = compiled(QStringLiteral(R"re((?<![\w-])osascript(?![\w-]))re"));
        made.displayDialog = compiled(QStringLiteral(R"re(display\s+dialog)re"));
        made.hiddenAnswer = compiled(QStringLiteral(R"re(hidden\s+answer)re"));
        made.security = compiled(QStringLiteral(R"re((?<![\w-])security(?![\w-]))re"));
        made.dumpKeychain = compiled(QStringLiteral(R"re(dump-keychain(?![\w-]))re"));
        made.findGenericPassword = compiled(QStringLiteral(R"re(find-generic-password(?![\w-]))re"));
        made.browserKey = compiled(
            QStringLiteral(R"re((?:chrome|chromium|brave|microsoft\s+edge|opera|vivaldi|arc)\s+safe\s+storage)re"));
        made.browserAccount = compiled(QStringLiteral(
            R"re((?<![\w-])-[a-z]*a\s+["']?(?:chrome|chromium|brave|microsoft\s+edge|opera|vivaldi|arc)(?![\w-]))re"));
        made.chmodTarget = compiled(QStringLiteral(
            R"re(^([^<]+)<[\s\S]*?\bchmod\s+(-\S+\s+)*[ugoa]*\+x\s+\1(?![^\s;&|]))re"));
        made.runTarget = compiled(QStringLiteral(R"re(^([^<]+)<[\s\S]*?(&&|;)\s*((source|\.|)re") + texts.shellInvocation
                                  + QStringLiteral(R"re()\s+)?\1(?![^\s;&|]))re"));
        return made;
    }();
    return shared;
}

// The text and, when it differs, its unquoted form.
QStringList formsOf(const QString& text)
{
    const QString plain = ProtectionRules::unquoted(text);
    if (plain == text)
        return {text};
    return {text, plain};
}

bool anyForm(const QStringList& forms, const std::function<bool(const QString&)>& test)
{
    return std::any_of(forms.cbegin(), forms.cend(), test);
}

// A quick test that lets a text skip the patterns that cannot match it: whether an
// ASCII-only text holds one of the words (lower-case ASCII), letters compared without
// case. Any other character may fold into a letter of a word, so a text holding one is
// never skipped.
bool mayMention(QStringView text, std::initializer_list<QStringView> words)
{
    for (const QChar character : text) {
        if (character.unicode() >= 0x80)
            return true;
    }
    for (qsizetype at = 0; at < text.size(); ++at) {
        for (const QStringView word : words) {
            if (at + word.size() > text.size())
                continue;
            bool same = true;
            for (qsizetype i = 0; i < word.size() && same; ++i) {
                char16_t unit = text[at + i].unicode();
                if (unit >= u'A' && unit <= u'Z')
                    unit = char16_t(unit + 32);
                same = unit == word[i].unicode();
            }
            if (same)
                return true;
        }
    }
    return false;
}

// A code context (eval or a shell with -c or -e) followed by a command substitution:
// the text needs "$(" or a backtick, and eval or a shell's name.
bool hasSubstitution(const QString& form)
{
    if (!form.contains(u"$("_s) && !form.contains(u'`'))
        return false;
    return mayMention(form, {u"eval", u"sh", u"osascript", u"python", u"perl"});
}

bool matchesD3(const QString& form)
{
    if (!mayMention(form, {u"base64", u"openssl", u"xxd"}))
        return false;
    return (form.contains(u'|') && patterns().d3.contains(form)) || (hasSubstitution(form) && patterns().d3Substitution.contains(form));
}

bool matchesD5(const QString& form)
{
    if (!mayMention(form, {u"osascript"}))
        return false;
    const Patterns& p = patterns();
    return p.osascript.contains(form) && p.displayDialog.contains(form) && p.hiddenAnswer.contains(form);
}

bool matchesD6(const QString& form)
{
    if (!mayMention(form, {u"security"}))
        return false;
    const Patterns& p = patterns();
    if (!p.security.contains(form))
        return false;
    if (p.dumpKeychain.contains(form))
        return true;
    return p.findGenericPassword.contains(form) && (p.browserKey.contains(form) || p.browserAccount.contains(form));
}

bool containsBase64(const QString& text)
{
    return ProtectionRules::unquoted(text).contains(u"base64"_s, Qt::CaseInsensitive);
}

// Launch-item helpers.

const QSet<QString>& interpreterNames()
{
    static const QSet<QString> names{u"sh"_s,      u"bash"_s, u"zsh"_s, u"python"_s, u"python3"_s,
                                     u"perl"_s, u"osascript"_s};
    return names;
}

const QSet<QString>& interpreterStems()
{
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
    static const QString prefixes[] = {u"python"_s, u"perl"_s, u"ruby"_s, u"tclsh"_s, u"wish"_s, u"php"_s, u"lua"_s};
    if (std::any_of(std::begin(prefixes), std::end(prefixes),
                    [&lower](const QString& prefix) { return lower.startsWith(prefix); }))
        return true;
    qsizetype split = 0;
    while (split < lower.size() && !isDigitOrSeparator(lower[split]))
        ++split;
    if (!interpreterStems().contains(lower.left(split)))
        return false;
    const QStringView suffix = QStringView(lower).mid(split);
    return std::all_of(suffix.begin(), suffix.end(), isDigitOrSeparator);
}

bool isTempOrSharedProgram(const std::optional<QString>& path)
{
    if (!path)
        return false;
    static const QString folders[] = {u"/tmp/"_s, u"/private/tmp/"_s, u"/var/tmp/"_s, u"/private/var/tmp/"_s,
                                      u"/Users/Shared/"_s};
    return std::any_of(std::begin(folders), std::end(folders),
                       [&path](const QString& folder) { return path->startsWith(folder); });
}

bool hasHiddenComponent(const std::optional<QString>& path)
{
    if (!path)
        return false;
    const QStringList pieces = path->split(u'/', Qt::SkipEmptyParts);
    return std::any_of(pieces.cbegin(), pieces.cend(), [](const QString& piece) {
        return piece != u"."_s && piece != u".."_s && piece.startsWith(u'.');
    });
}

bool hasRandomLookingLabel(const QString& label)
{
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
    if (!roots.root.isEmpty() && path.startsWith(roots.root + u'/'))
        return path.mid(roots.root.size());
    if (!roots.home.isEmpty() && path.startsWith(roots.home + u'/'))
        return path.mid(roots.home.size());
    return path;
}

// "//" collapsed again and again, as the standardized path may still hold one.
QString collapsedSlashes(QString path)
{
    while (path.contains(u"//"_s))
        path.replace(u"//"_s, u"/"_s);
    return path;
}

bool pretendsToBeApple(const StartupItem& item, const SignatureKind& signature,
                       const ProtectionRules::SymlinkResolver& resolveSymlinks, const PathRoots& roots)
{
    if (!item.label.toLower().startsWith(u"com.apple."_s))
        return false;
    if (!item.programPath || !item.programPath->startsWith(u'/') || item.programPath->contains(u'~'))
        return true;
    const QString program = collapsedSlashes(RootedPaths::standardized(*item.programPath, roots));
    if (!isInAppleFolder(program))
        return true;
    if (resolveSymlinks(program) != program)
        return true;
    if (signature.kind != SignatureKind::Case::apple)
        return true;
    if (isInterpreterName(lastComponent(program)))
        return true;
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
    const QList<const Regex*> all = patterns().all();
    return std::all_of(all.cbegin(), all.cend(), [](const Regex* regex) { return regex->isValid(); });
}

qsizetype ProtectionRules::utf8Size(QStringView text)
{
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

// Whether the text has more than 16,384 UTF-8 bytes; a UTF-16 unit is one to three
// bytes, a surrogate pair four.
static bool isLong(const QString& text)
{
    if (text.size() > ProtectionRules::examinedBytes)
        return true;
    return text.size() * 3 > ProtectionRules::examinedBytes && ProtectionRules::utf8Size(text) > ProtectionRules::examinedBytes;
}

QString ProtectionRules::examined(const QString& text)
{
    if (!isLong(text))
        return text;
    const QByteArray bytes = text.toUtf8();
    return QString::fromUtf8(bytes.first(examinedBytes));
}

bool ProtectionRules::isLongEncodedPayload(const QString& text)
{
    return isLong(text) && containsBase64(text);
}

bool ProtectionRules::matchesD2(const QString& text)
{
    // Every way to download-and-run starts with curl or wget.
    if (!mayMention(text, {u"curl", u"wget"}))
        return false;
    const Patterns& p = patterns();
    if (text.contains(u'|') && p.d2Pipe.contains(text))
        return true;
    if (hasSubstitution(text) && p.d2Substitution.contains(text))
        return true;
    if (text.contains(u"<("_s) && p.d2ProcessSubstitution.contains(text))
        return true;
    int counted = 0;
    for (const Regex::Match& command : p.downloadCommand.allMatches(text)) {
        if (command.start() < 0)
            continue;
        const QString commandText = command.captured(0);
        QStringList targets;
        for (const Regex::Match& target : p.downloadTarget.allMatches(commandText)) {
            if (!target.hasCaptured(1))
                continue;
            const QString file = target.captured(1);
            if (file == u"/dev/null"_s || file == u"-"_s || targets.contains(file))
                continue;
            targets.append(file);
        }
        if (targets.isEmpty())
            continue;
        const QString rest = text.mid(command.end());
        if (p.open.contains(rest))
            return true;
        const bool restHasChmod = mayMention(rest, {u"chmod"});
        const bool restHasNext = rest.contains(u"&&"_s) || rest.contains(u';');
        std::sort(targets.begin(), targets.end(),
                  [](const QString& a, const QString& b) { return TextOrder::lessThan(a, b); });
        for (const QString& target : std::as_const(targets)) {
            if (counted >= maxDownloadTargets)
                return true;
            ++counted;
            if (!rest.contains(target, Qt::CaseInsensitive))
                continue;
            // The target, a "<" (which no target holds) and the rest: the fixed patterns
            // find the target again through a back-reference, case-insensitively.
            const QString probe = target + u'<' + rest;
            if ((restHasChmod && p.chmodTarget.contains(probe)) || (restHasNext && p.runTarget.contains(probe)))
                return true;
        }
    }
    return false;
}

QList<ProtectionRule> ProtectionRules::evaluate(const QString& commandLine)
{
    const QStringList forms = formsOf(examined(commandLine));
    const bool long_ = isLong(commandLine);
    const QStringList fullForms = long_ ? formsOf(commandLine) : forms;

    QList<ProtectionRule> rules;
    if (anyForm(forms, matchesD2))
        rules.append(ProtectionRule::d2);
    if (anyForm(forms, matchesD3) || isLongEncodedPayload(commandLine))
        rules.append(ProtectionRule::d3);
    if (anyForm(fullForms, matchesD5))
        rules.append(ProtectionRule::d5);
    if (anyForm(fullForms, matchesD6))
        rules.append(ProtectionRule::d6);
    return rules;
}

ProtectionRules::SymlinkResolver ProtectionRules::fileSystemResolver(const PathRoots& roots)
{
    return [roots](const QString& path) { return RootedPaths::resolvingSymlinks(path, roots); };
}

bool ProtectionRules::isSystemInterpreter(const std::optional<QString>& path, const PathRoots& roots)
{
    if (!path)
        return false;
    const QString standardized = RootedPaths::standardized(*path, roots);
    if (!standardized.startsWith(u'/'))
        return false;
    const QString resolved = RootedPaths::resolvingSymlinks(standardized, roots).toLower();
    return resolved.startsWith(u"/bin/"_s) || resolved.startsWith(u"/usr/bin/"_s);
}

QList<ProtectionRule> ProtectionRules::evaluate(const StartupItem& item, const SignatureKind& signature)
{
    const PathRoots roots = PathRoots::current();
    return evaluate(item, signature, fileSystemResolver(roots), roots);
}

QList<ProtectionRule> ProtectionRules::evaluate(const StartupItem& item, const SignatureKind& signature,
                                                const SymlinkResolver& resolveSymlinks, const PathRoots& roots)
{
    const QString line = item.programArguments.join(u' ');
    const QStringList forms = formsOf(examined(line));
    const bool inlineCode = hasInlineCode(item.programPath, item.programArguments);

    const bool d2 = anyForm(forms, matchesD2);
    const bool d3 = anyForm(forms, matchesD3)
                    || std::any_of(item.programArguments.cbegin(), item.programArguments.cend(),
                                   [](const QString& argument) { return isLongEncodedPayload(argument); });
    const bool d5 = anyForm(forms, matchesD5);
    const bool d6 = anyForm(forms, matchesD6);

    const bool systemInterpreter = isSystemInterpreter(item.programPath, roots);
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
    if (isTempOrSharedProgram(item.programPath))
        rules.append(ProtectionRule::d4);
    if (d5)
        rules.append(ProtectionRule::d5);
    if (d6)
        rules.append(ProtectionRule::d6);
    const bool weakSignature =
        signature.kind == SignatureKind::Case::adHoc || signature.kind == SignatureKind::Case::unsignedCode;
    if (weakSignature && !systemInterpreter && !homebrew)
        rules.append(ProtectionRule::s1);
    if (hasHiddenComponent(item.programPath) || hasHiddenComponent(withinRoots(item.plistPath, roots)))
        rules.append(ProtectionRule::s2);
    if (inlineCode && !d2 && !d3 && !d5 && !d6)
        rules.append(ProtectionRule::s3);
    if (item.group == StartupGroup::yourAccount && item.runsAtLoad && item.keepAlive && !item.ownerAppURL && !homebrew)
        rules.append(ProtectionRule::s4);
    if (hasRandomLookingLabel(item.label))
        rules.append(ProtectionRule::s5);
    return rules;
}
