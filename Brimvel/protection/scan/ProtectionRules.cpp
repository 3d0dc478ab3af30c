#include "protection/scan/ProtectionRules.h"

#include "protection/scan/ShellPrograms.h"
#include "protection/scan/ShellWords.h"
#include "shared/Regex.h"
#include "shared/RootedPaths.h"
#include "shared/ShellQuote.h"
#include "shared/TextOrder.h"

#include <QSet>

#include <algorithm>
#include <unordered_map>

namespace {

using namespace Qt::StringLiterals;

// An optional sudo and env, an optional folder, then one of the named programs as a word.
QString invocationOf(const QString& programs)
{
    return QStringLiteral(
               R"re(((?<![\w-])sudo(\s+-\S+){0,8}\s+)?((/usr/bin/|/bin/|/usr/local/bin/|/opt/homebrew/bin/)?(?<![\w-])env(\s+-\S+){0,8}\s+)?(/usr/bin/|/bin/|/usr/local/bin/|/opt/homebrew/bin/)?()re")
           + programs + QStringLiteral(R"re()\b)re");
}

// A place where text runs as code: eval, or an invocation with an option cluster holding
// c or e (sh -c, bash -ec, python3 -c, perl -e).
QString codeContextOf(const QString& invocation)
{
    return QStringLiteral(R"re(\b(?:eval|)re") + invocation
           + QStringLiteral(R"re((?:\s+-[a-z]+){0,8}\s+-[a-z]*[ce][a-z]*)\b)re");
}

ProtectionRules::PatternTexts buildPatternTexts()
{
    ProtectionRules::PatternTexts texts;
    texts.shellInvocation = invocationOf(QStringLiteral("sh|bash|zsh|osascript|python3?|perl"));
    texts.interpreterInvocation = invocationOf(QStringLiteral("sh|bash|zsh|osascript|python3?|perl|ruby|node"));
    texts.decodeCommand = QStringLiteral(
        R"re((base64\s+(-d|-D|--decode)\b|openssl\s+(base64|enc)\b[^|)`]{0,256}?\s-d\b|xxd\s+-r))re");
    texts.codeContext = codeContextOf(texts.shellInvocation);
    texts.codeContextPattern = texts.codeContext + QStringLiteral("(?:(?!") + texts.codeContext
                               + QStringLiteral(R"re()[^$`])*+)re");
    texts.parenContent = QStringLiteral("(?:(?!") + texts.codeContext + QStringLiteral(R"re()[^)]){0,2048}?)re");
    texts.backtickContent = QStringLiteral("(?:(?!") + texts.codeContext + QStringLiteral(R"re()[^`]){0,2048}?)re");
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
    Regex d2ProcessSubstitution;
    Regex downloadCommand;
    Regex downloadTarget;
    Regex remoteName;   // curl's -O: the file is named after the address
    Regex wgetOutput;   // wget's -O: the file is the one named
    Regex address;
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
    // An interpreter's one-line program that fetches an address and runs what it got.
    Regex programAddress;
    Regex programFetch;
    Regex programRun;
    Regex perUserTemporary;

    QList<const Regex*> all() const
    {
        return {&d2ProcessSubstitution, &downloadCommand, &downloadTarget, &remoteName,   &wgetOutput,
                &address,      &open,          &d3,           &d3Substitution, &osascript,
                &displayDialog, &hiddenAnswer, &security,     &dumpKeychain,   &findGenericPassword,
                &browserKey,   &browserAccount, &chmodTarget, &runTarget,      &programAddress,
                &programFetch, &programRun,    &perUserTemporary};
    }
};

const Patterns& patterns()
{
    static const Patterns shared = [] {
        const ProtectionRules::PatternTexts& texts = ProtectionRules::patternTexts();
        Patterns made;
        made.d2ProcessSubstitution = compiled(QStringLiteral(R"re(<\((?:(?!<\()[^)])*?\b(curl|wget)\b)re"));
        // A download command ends at a command separator, a line end included.
        made.downloadCommand = compiled(QStringLiteral(R"re(\b(?:curl|wget)\b(?:[^;&|\n]|(?<=[<>])&|&(?=>))*+)re"));
        // The file after -o, -O or --output (also at the end of a cluster such as -fsSLo,
        // or joined to a lone -o), or after a redirection of standard output.
        made.downloadTarget = compiled(QStringLiteral(
            R"re((?:\s(?:--output|-[a-z]*o)(?:\s+|=)|\s-o(?=[^\s=])|(?<![02-9])>>?\s*)([^\s;&|<>]+))re"));
        made.remoteName = Regex(QStringLiteral(R"re(\s(?:--remote-name(?:-all)?|-[fsSLkvqiIJgGnNRZ]*O[fsSLkvqiIJgGnNRZ]*)(?=\s|$))re"));
        made.wgetOutput = Regex(QStringLiteral(R"re(\s(?:--output-document|-[a-zA-Z]*O))re"));
        made.address = compiled(QStringLiteral(R"re(\b(?:https?|ftp)://[^\s;&|<>"'`()]+)re"));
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
        // Made executable: +x in any who/op form, or an octal mode whose owner digit is odd.
        made.chmodTarget = compiled(QStringLiteral(
            R"re(^([^<]+)<[\s\S]*?\bchmod\s+(-\S+\s+)*(?:[ugoa]*[+=][rwxXst]*x[rwxXst]*|[0-7]?[1357][0-7]{2})\s+(?:\./)?\1(?![^\s;&|]))re"));
        made.runTarget = compiled(QStringLiteral(R"re(^([^<]+)<[\s\S]*?(&&|;|\n)\s*((source|\.|sudo(\s+-\S+){0,8}|)re")
                                  + texts.interpreterInvocation + QStringLiteral(R"re()\s+)?(?:\./)?\1(?![^\s;&|]))re"));
        made.programAddress = compiled(QStringLiteral(R"re(\b(?:https?|ftp)://)re"));
        made.programFetch = compiled(QStringLiteral(
            R"re((?<![a-z0-9_])(?:urlopen|urllib[0-9]?|urlretrieve|requests|httpx|http\.client|net::http|net/http|open-uri|uri\.open|lwp|http::tiny|https?\.(?:get|request)|fetch|axios|curl|wget)(?![a-z0-9_])|require\(\s*["']https?["']\s*\))re"));
        made.programRun = compiled(QStringLiteral(
            R"re((?<![a-z0-9_])(?:exec|eval|system|popen|spawn|subprocess|child_process|execsync|execfile|instance_eval|class_eval|qx)(?![a-z0-9_])|`|%x[({\[]|new\s+function)re"));
        // The per-user temporary folders, /var/folders/<xx>/<id>/T/.
        made.perUserTemporary = Regex(QStringLiteral(R"re(^(?:/private)?/var/folders/[^/]+/[^/]+/T/)re"));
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

// ---- Download and run

// How deep the rules follow code written inside code (bash -c "sh -c '…'").
constexpr int maxNesting = 4;

// Whether a text may hold a download-and-run at all: it names curl or wget, or holds an
// address an interpreter's program could fetch.
bool mayDownload(QStringView text)
{
    return mayMention(text, {u"curl", u"wget", u"://"});
}

// A command that runs curl or wget: one of its words names them (also inside code it
// passes on, such as the program of a "sh -c" or the text of a substitution).
bool mentionsDownload(const ShellWords::Command& command, int depth)
{
    for (const ShellWords::Word& word : command.words) {
        const QString name = ShellPrograms::name(word.text);
        if (name == u"curl"_s || name == u"wget"_s)
            return true;
        if (depth >= maxNesting || !mayMention(word.text, {u"curl", u"wget"}))
            continue;
        QStringList inner = word.nested;
        if (word.quoted)
            inner.append(word.text);
        for (const QString& text : std::as_const(inner)) {
            const ShellWords::Commands parts(text);
            for (const ShellWords::Command& part : parts) {
                if (mentionsDownload(part, depth + 1))
                    return true;
            }
        }
    }
    return false;
}

// Whether each command of a list runs curl or wget, worked out once per command.
class DownloadCommands {
public:
    DownloadCommands(const ShellWords::Commands& commands, int depth)
        : m_commands(commands), m_depth(depth), m_known(commands.size(), -1)
    {
    }

    bool at(qsizetype index)
    {
        if (m_known[index] < 0)
            m_known[index] = mentionsDownload(m_commands.at(index), m_depth) ? 1 : 0;
        return m_known[index] == 1;
    }

    // The side of the pipe after command `index` that writes into it: the command
    // itself, or the commands of the group it closes ("( … ) |", "{ …; } |").
    bool writesPipe(qsizetype index)
    {
        constexpr qsizetype maxGroup = 256;
        if (at(index))
            return true;
        const ShellWords::Command& command = m_commands.at(index);
        const bool closesParenthesis =
            command.words.empty() && index > 0 && m_commands.at(index - 1).next == ShellWords::Joint::close;
        const bool closesBrace = !command.words.empty() && command.words.front().text == u"}"_s;
        if (!closesParenthesis && !closesBrace)
            return false;
        int open = 0;
        for (qsizetype j = index - 1; j >= 0 && index - j <= maxGroup; --j) {
            const ShellWords::Command& inside = m_commands.at(j);
            if (closesParenthesis) {
                if (inside.next == ShellWords::Joint::close)
                    ++open;
                else if (inside.next == ShellWords::Joint::open && --open == 0)
                    return false;
            }
            if (at(j))
                return true;
            if (closesBrace && !inside.words.empty() && inside.words.front().text == u"{"_s)
                return false;
        }
        return false;
    }

private:
    const ShellWords::Commands& m_commands;
    int m_depth;
    std::vector<signed char> m_known;
};

// An interpreter's one-line program (python -c, ruby -e, perl -e, node -e) that fetches
// an address and runs what it fetched.
bool programDownloadsAndRuns(const ShellPrograms::Call& call)
{
    const ShellPrograms::Kind kind = ShellPrograms::kind(call.program);
    if (kind != ShellPrograms::Kind::python && kind != ShellPrograms::Kind::perl && kind != ShellPrograms::Kind::ruby
        && kind != ShellPrograms::Kind::node)
        return false;
    const std::optional<QString> program = ShellPrograms::inlineProgram(call);
    if (!program || !mayMention(*program, {u"://"}))
        return false;
    const Patterns& p = patterns();
    if (!p.programAddress.contains(*program) || !p.programRun.contains(*program))
        return false;
    if (p.programFetch.contains(*program))
        return true;
    // The fetching module may be named in an option (perl -MLWP::Simple, ruby -rnet/http).
    return std::any_of(call.arguments.cbegin(), call.arguments.cend(), [&p](const QString& argument) {
        return argument.startsWith(u'-') && argument.size() > 2 && p.programFetch.contains(QStringView(argument).mid(2));
    });
}

// The code a call runs as code: eval's words, or the inline program of a shell or an
// interpreter (sh -c, python3 -c, perl -e, ruby -e, node -e, osascript -e).
std::optional<QString> codeOf(const ShellPrograms::Call& call)
{
    if (ShellPrograms::name(call.program) == u"eval"_s)
        return call.arguments.join(u' ');
    return ShellPrograms::inlineProgram(call);
}

// Code whose command substitution runs a download ("bash -c "$(curl …)"", "eval `wget …`"):
// what the download prints is run.
bool codeSubstitutesADownload(const ShellPrograms::Call& call, int depth)
{
    const std::optional<QString> code = codeOf(call);
    if (!code || depth >= maxNesting || (!code->contains(u"$("_s) && !code->contains(u'`')))
        return false;
    const ShellWords::Commands commands(*code);
    for (const ShellWords::Command& command : commands) {
        for (const ShellWords::Word& word : command.words) {
            for (const QString& inner : word.nested) {
                if (!mayMention(inner, {u"curl", u"wget"}))
                    continue;
                const ShellWords::Commands parts(inner);
                if (std::any_of(parts.begin(), parts.end(),
                                [depth](const ShellWords::Command& part) { return mentionsDownload(part, depth + 1); }))
                    return true;
            }
        }
    }
    return false;
}

// Printing commands, whose words are text, not code.
bool isPrinter(const ShellPrograms::Call& call)
{
    const QString name = ShellPrograms::name(call.program);
    return name == u"echo"_s || name == u"printf"_s || name == u"print"_s;
}

bool writesOnlyToTheTerminal(const ShellWords::Command& command)
{
    return std::all_of(command.outputs.cbegin(), command.outputs.cend(),
                       [](const QString& file) { return file == u"/dev/null"_s; });
}

// The download-and-run forms read word by word: a download piped into a program that
// runs what it reads (a shell, an interpreter given no script, source), code (eval's, a
// shell's or an interpreter's) whose command substitution runs a download, and an
// interpreter's one-line program that fetches and runs. Code passed to other commands
// (a quoted argument, a substitution) is read the same way, except the text a printing
// command only prints.
bool readsAsDownloadAndRun(QStringView text, int depth)
{
    // Without a pipe, quoting or a substitution there is nothing to read word by word.
    const bool structured = std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == u'|' || c == u'\'' || c == u'"' || c == u'\\' || c == u'$' || c == u'`' || c == u'(';
    });
    if (!structured)
        return false;
    const ShellWords::Commands commands(text);
    // The program of a command, read only where a test needs it.
    std::unordered_map<qsizetype, std::optional<ShellPrograms::Call>> calls;
    const auto callAt = [&](qsizetype index) -> const std::optional<ShellPrograms::Call>& {
        auto found = calls.find(index);
        if (found == calls.end())
            found = calls.emplace(index, ShellPrograms::call(commands.at(index))).first;
        return found->second;
    };
    DownloadCommands downloads(commands, depth);
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const ShellWords::Command& command = commands.at(i);
        const bool pipesIntoRunner = command.next == ShellWords::Joint::pipe && i + 1 < commands.size()
                                     && ShellPrograms::mayRunInput(commands.at(i + 1)) && callAt(i + 1)
                                     && ShellPrograms::readsProgramFromInput(*callAt(i + 1));
        if (pipesIntoRunner && downloads.writesPipe(i))
            return true;
        const bool mayHoldCode = std::any_of(command.words.begin(), command.words.end(), [](const ShellWords::Word& word) {
            return (word.quoted || !word.nested.isEmpty()) && mayDownload(word.text);
        });
        if (!mayHoldCode)
            continue;
        const std::optional<ShellPrograms::Call>& call = callAt(i);
        if (call && (programDownloadsAndRuns(*call) || codeSubstitutesADownload(*call, depth)))
            return true;
        if (depth >= maxNesting)
            continue;
        const bool printedText = call && isPrinter(*call) && !pipesIntoRunner && writesOnlyToTheTerminal(command);
        for (const ShellWords::Word& word : command.words) {
            if (word.quoted && !printedText) {
                if (mayDownload(word.text) && readsAsDownloadAndRun(word.text, depth + 1))
                    return true;
                continue;
            }
            for (const QString& inner : word.nested) {
                if (mayDownload(inner) && readsAsDownloadAndRun(inner, depth + 1))
                    return true;
            }
        }
    }
    return false;
}

// The last path component of an address, without a query or fragment.
QString addressFileName(const QString& address)
{
    QString path = address.section(u'?', 0, 0).section(u'#', 0, 0);
    const qsizetype scheme = path.indexOf(u"://"_s);
    path = path.mid(scheme + 3);
    const qsizetype slash = path.indexOf(u'/');
    return slash < 0 ? QString() : path.mid(slash).section(u'/', -1);
}

// The files one download command writes: its output options and redirections, and the
// file named after the address for curl -O and for wget without -O.
QStringList downloadTargets(const QString& command)
{
    const Patterns& p = patterns();
    QStringList targets;
    const auto add = [&targets](QString file) {
        if (file == u"/dev/null"_s || file == u"-"_s || file.isEmpty())
            return;
        if (file.startsWith(u"./"_s))
            file.remove(0, 2);
        if (!file.isEmpty() && !targets.contains(file))
            targets.append(file);
    };
    const bool wget = command.startsWith(u"wget"_s, Qt::CaseInsensitive);
    const bool options = command.contains(u'-') || command.contains(u'>');
    if (!options && !wget)
        return targets;
    if (options) {
        for (const Regex::Match& target : p.downloadTarget.allMatches(command)) {
            if (target.hasCaptured(1))
                add(target.captured(1));
        }
    }
    const bool named = wget ? !p.wgetOutput.contains(command) : p.remoteName.contains(command);
    if (named && mayMention(command, {u"://"})) {
        for (const Regex::Match& address : p.address.allMatches(command))
            add(addressFileName(address.captured(0)));
    }
    return targets;
}

// A downloaded file, as a later command may name it: without a leading "./", lower-case.
QString fileKey(QStringView file)
{
    return (file.startsWith(u"./") ? file.mid(2) : file).toString().toLower();
}

// The words of a text that name something run or made executable: each command's
// program, the script a shell, an interpreter or "source" runs, and what chmod changes,
// also inside code passed to other commands. Only a downloaded file among them can be
// run later in the text, so only for such a file do the patterns look further. The
// commands are read in order, as far as a question needs.
class RunWords {
public:
    explicit RunWords(const QString& words) : m_words(words) {}

    bool contains(const QString& file)
    {
        if (!m_commands)
            m_commands.emplace(m_words);
        const QString key = fileKey(file);
        while (!m_keys.contains(key) && m_next < m_commands->size())
            collect(m_commands->at(m_next++), 0);
        return m_keys.contains(key);
    }

private:
    void collect(const ShellWords::Command& command, int depth)
    {
        const std::optional<ShellPrograms::Call> call = ShellPrograms::call(command);
        if (call) {
            m_keys.insert(fileKey(call->program));
            if (const std::optional<QString> script = ShellPrograms::scriptOperand(*call))
                m_keys.insert(fileKey(*script));
            if (ShellPrograms::name(call->program) == u"chmod"_s) {
                for (const QString& argument : call->arguments)
                    m_keys.insert(fileKey(argument));
            }
        }
        if (depth >= maxNesting || (call && isPrinter(*call)))
            return;
        for (const ShellWords::Word& word : command.words) {
            if (word.quoted) {
                collectAll(word.text, depth + 1);
                continue;
            }
            for (const QString& inner : word.nested)
                collectAll(inner, depth + 1);
        }
    }

    void collectAll(QStringView text, int depth)
    {
        const ShellWords::Commands commands(text);
        for (const ShellWords::Command& command : commands)
            collect(command, depth);
    }

    QString m_words;
    std::optional<ShellWords::Commands> m_commands;  // read on the first question
    qsizetype m_next = 0;
    QSet<QString> m_keys;
};

// The download-and-run forms the patterns find in one form of a text: a process
// substitution of a download, and a downloaded file opened, made executable or run later
// in the text.
bool patternsFindDownloadAndRun(const QString& text, RunWords& runWords)
{
    if (!mayMention(text, {u"curl", u"wget"}))
        return false;
    const Patterns& p = patterns();
    if (text.contains(u"<("_s) && p.d2ProcessSubstitution.contains(text))
        return true;
    // A downloaded file is named by an option or a redirection, or by wget itself.
    if (!text.contains(u'-') && !text.contains(u'>') && !mayMention(text, {u"wget"}))
        return false;
    // Where the last "open", chmod and command separator stand: a download before one of
    // them has it in its rest.
    qsizetype lastOpen = -1;
    for (const Regex::Match& open : p.open.allMatches(text))
        lastOpen = open.start();
    const qsizetype lastChmod = text.lastIndexOf(u"chmod"_s, -1, Qt::CaseInsensitive);
    const qsizetype lastNext =
        std::max({text.lastIndexOf(u"&&"_s), text.lastIndexOf(u';'), text.lastIndexOf(u'\n')});
    int counted = 0;
    for (const Regex::Match& command : p.downloadCommand.allMatches(text)) {
        if (command.start() < 0)
            continue;
        QStringList targets = downloadTargets(command.captured(0));
        if (targets.isEmpty())
            continue;
        const qsizetype end = command.end();
        if (lastOpen >= end)
            return true;
        std::sort(targets.begin(), targets.end(),
                  [](const QString& a, const QString& b) { return TextOrder::lessThan(a, b); });
        for (const QString& target : std::as_const(targets)) {
            if (counted >= ProtectionRules::maxDownloadTargets)
                return true;
            ++counted;
            if (text.indexOf(target, end, Qt::CaseInsensitive) < 0 || !runWords.contains(target))
                continue;
            // The target, a "<" (which no target holds) and the rest: the fixed patterns
            // find the target again through a back-reference, case-insensitively.
            const QString probe = target + u'<' + text.mid(end);
            if ((lastChmod >= end && p.chmodTarget.contains(probe)) || (lastNext >= end && p.runTarget.contains(probe)))
                return true;
        }
    }
    return false;
}

// The download-and-run test of one text: `words` (the text as the shell reads it) word by
// word, its forms by the patterns; then the same with the variables it sets put in.
bool downloadsAndRuns(const QString& text, const QString& words)
{
    if (!mayDownload(text) && !mayDownload(words))
        return false;
    const auto patternsFind = [](const QString& form, const QString& formWords) {
        RunWords runWords(formWords);
        const QStringList forms = formsOf(form);
        return std::any_of(forms.cbegin(), forms.cend(),
                           [&runWords](const QString& one) { return patternsFindDownloadAndRun(one, runWords); });
    };
    if (readsAsDownloadAndRun(words, 0) || patternsFind(text, words))
        return true;
    const QString expandedWords = ShellPrograms::withVariables(words);
    if (expandedWords == words)
        return false;
    const QString expanded = words == text ? expandedWords : ShellPrograms::withVariables(text);
    return readsAsDownloadAndRun(expandedWords, 0) || patternsFind(expanded, expandedWords);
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

namespace {

// Whether the text has more than 16,384 UTF-8 bytes; a UTF-16 unit is one to three
// bytes, a surrogate pair four.
bool isLong(const QString& text)
{
    if (text.size() > ProtectionRules::examinedBytes)
        return true;
    return text.size() * 3 > ProtectionRules::examinedBytes && ProtectionRules::utf8Size(text) > ProtectionRules::examinedBytes;
}

bool isLongEncodedPayload(const QString& text)
{
    return isLong(text) && containsBase64(text);
}

// The dangerous rules found in a text, gathered over its forms and lines.
struct Found {
    bool d2 = false;
    bool d3 = false;
    bool d5 = false;
    bool d6 = false;

    void merge(const Found& other)
    {
        d2 = d2 || other.d2;
        d3 = d3 || other.d3;
        d5 = d5 || other.d5;
        d6 = d6 || other.d6;
    }

    bool all() const { return d2 && d3 && d5 && d6; }
};

// The rules of the examined forms of a text, leaving out those already found. `words` is
// the same text as a shell reads it (for a startup item, its arguments quoted where
// `text` joins them with spaces).
Found judgeForms(const QString& text, const QString& words, const Found& already = {})
{
    const QString cut = ProtectionRules::examined(text);
    const QStringList forms = formsOf(cut);
    Found found;
    found.d2 = !already.d2 && downloadsAndRuns(cut, words == text ? cut : ProtectionRules::examined(words));
    found.d3 = !already.d3 && anyForm(forms, matchesD3);
    found.d5 = !already.d5 && anyForm(forms, matchesD5);
    found.d6 = !already.d6 && anyForm(forms, matchesD6);
    return found;
}

// The rules of a command line: the download and decode rules on its first 16,384 bytes,
// the rest on all of it.
Found judgeCommand(const QString& text, const Found& already = {})
{
    Found found = judgeForms(text, text, already);
    found.d3 = found.d3 || (!already.d3 && isLongEncodedPayload(text));
    if (isLong(text)) {
        const QStringList full = formsOf(text);
        found.d5 = !already.d5 && anyForm(full, matchesD5);
        found.d6 = !already.d6 && anyForm(full, matchesD6);
    }
    return found;
}

// The non-blank lines of a text, split at line feeds and carriage returns.
QStringList linesOf(const QString& text)
{
    QStringList lines;
    for (const QStringView line : QStringView(text).tokenize(u'\n')) {
        for (const QStringView piece : line.tokenize(u'\r')) {
            if (std::any_of(piece.begin(), piece.end(), [](QChar c) { return c != u' ' && c != u'\t'; }))
                lines.append(piece.toString());
        }
    }
    return lines;
}

// Whether a line names anything a rule looks for, so that judging it alone may find a rule.
bool mayBreakARule(QStringView line)
{
    return mayMention(line, {u"curl", u"wget", u"://", u"base64", u"openssl", u"xxd", u"osascript", u"security"});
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
    const ShellWords::Commands commands(text);
    for (const ShellWords::Command& command : commands) {
        const std::optional<ShellPrograms::Call> call = ShellPrograms::call(command);
        if (!call)
            continue;
        if (ProtectionRules::isTemporaryFolderPath(call->program, roots))
            return true;
        if (const std::optional<QString> script = ShellPrograms::scriptOperand(*call);
            script && ProtectionRules::isTemporaryFolderPath(*script, roots))
            return true;
        if (depth < maxNesting && ShellPrograms::kind(call->program) == ShellPrograms::Kind::shell) {
            if (const std::optional<QString> program = ShellPrograms::inlineProgram(*call);
                program && readsFromTemporaryFolder(*program, roots, depth + 1))
                return true;
        }
    }
    return false;
}

} // namespace

QString ProtectionRules::examined(const QString& text)
{
    if (!isLong(text))
        return text;
    const QByteArray bytes = text.toUtf8();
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
        Found found = judgeCommand(code);
        if (found.d2 && admitted && admitted(lines.value(0, code)))
            found.d2 = false;
        return rulesOf(found);
    }
    // Several lines: the joined command and each line alone, an admitted installer line
    // left out of both.
    QStringList kept;
    for (const QString& line : lines) {
        if (!admitted || !admitted(line))
            kept.append(line);
    }
    Found found = judgeCommand(kept.join(u'\n'));
    QSet<QString> judged;
    for (const QString& line : std::as_const(kept)) {
        if (found.all())
            break;
        if (mayBreakARule(line) && !judged.contains(line)) {
            judged.insert(line);
            found.merge(judgeCommand(line, found));
        }
    }
    return rulesOf(found);
}

bool ProtectionRules::isTemporaryFolderPath(const QString& path, const PathRoots& roots)
{
    static const QString folders[] = {u"/tmp/"_s,          u"/private/tmp/"_s, u"/var/tmp/"_s, u"/private/var/tmp/"_s,
                                      u"/Users/Shared/"_s, u"$TMPDIR/"_s,      u"${TMPDIR}/"_s};
    if (std::any_of(std::begin(folders), std::end(folders),
                    [&path](const QString& folder) { return path.startsWith(folder); }))
        return true;
    if (path.startsWith(u"/var/folders/"_s) || path.startsWith(u"/private/var/folders/"_s)) {
        if (patterns().perUserTemporary.contains(path))
            return true;
    }
    return !roots.temp.isEmpty() && path.startsWith(roots.temp + u'/');
}

bool ProtectionRules::runsFromTemporaryFolder(const QString& commandLine, const PathRoots& roots)
{
    return readsFromTemporaryFolder(ShellWords::code(commandLine), roots, 0);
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
    // The arguments joined with spaces for the patterns; quoted, for reading them word by
    // word; and each line of an argument that holds several, on its own.
    const QString line = item.programArguments.join(u' ');
    QStringList words;
    for (const QString& argument : item.programArguments)
        words.append(ShellQuote::word(argument));
    Found found = judgeForms(line, words.join(u' '));
    found.d3 = found.d3 || std::any_of(item.programArguments.cbegin(), item.programArguments.cend(),
                                       [](const QString& argument) { return isLongEncodedPayload(argument); });
    for (const QString& argument : item.programArguments) {
        if (!argument.contains(u'\n') && !argument.contains(u'\r'))
            continue;
        for (const QString& argumentLine : linesOf(ShellWords::code(argument))) {
            if (mayBreakARule(argumentLine))
                found.merge(judgeCommand(argumentLine, found));
        }
    }
    const bool d2 = found.d2;
    const bool d3 = found.d3;
    const bool d5 = found.d5;
    const bool d6 = found.d6;
    const bool inlineCode = hasInlineCode(item.programPath, item.programArguments);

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
    if (item.programPath && isTemporaryFolderPath(*item.programPath, roots))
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
