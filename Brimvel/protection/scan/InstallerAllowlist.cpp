#include "protection/scan/InstallerAllowlist.h"

#include "protection/scan/ProtectionRules.h"
#include "shared/Regex.h"

#include <QHostAddress>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

using namespace Qt::StringLiterals;

const QString rawContentHost = u"raw.githubusercontent.com"_s;
const QString poetryHost = u"install.python-poetry.org"_s;

struct Entry {
    QString host;
    QString pathPrefix;
};

const QList<Entry>& entries()
{
    static const QList<Entry> table{
        {rawContentHost, u"/Homebrew/"_s},
        {rawContentHost, u"/nvm-sh/"_s},
        {rawContentHost, u"/ohmyzsh/"_s},
        {u"sh.rustup.rs"_s, u"/"_s},
        {u"install.ohmyz.sh"_s, u"/"_s},
        {u"bun.sh"_s, u"/install"_s},
        {u"astral.sh"_s, u"/"_s},
        {u"get.docker.com"_s, u"/"_s},
        {u"deno.land"_s, u"/install.sh"_s},
        {poetryHost, u"/"_s},
        {u"get.sdkman.io"_s, u"/"_s},
        {u"claude.ai"_s, u"/install.sh"_s},
        // The official installers of further language toolchains and version managers.
        {rawContentHost, u"/pyenv/"_s},
        {u"pyenv.run"_s, u"/"_s},
        {u"deno.land"_s, u"/x/install/install.sh"_s},
        {u"get-ghcup.haskell.org"_s, u"/"_s},
        {u"get.haskellstack.org"_s, u"/"_s},
        {u"install.julialang.org"_s, u"/"_s},
        {u"get.volta.sh"_s, u"/"_s},
        {u"get.pnpm.io"_s, u"/install.sh"_s},
        {u"mise.run"_s, u"/"_s},
        {u"bootstrap.pypa.io"_s, u"/get-pip.py"_s},
        {u"nixos.org"_s, u"/nix/install"_s},
        {u"install.determinate.systems"_s, u"/nix"_s},
    };
    return table;
}

const QSet<QString>& sharedHosts()
{
    static const QSet<QString> hosts{u"github.com"_s, u"gitlab.com"_s, u"pastebin.com"_s};
    return hosts;
}

// The code-hosting site, its raw-content domain and the cloud object store.
const QStringList& sharedDomains()
{
    static const QStringList domains{u"github.com"_s, u"githubusercontent.com"_s, u"amazonaws.com"_s};
    return domains;
}

const QStringList& shellPathPrefixes()
{
    static const QStringList prefixes{QString(), u"/bin/"_s, u"/usr/bin/"_s};
    return prefixes;
}

const QStringList& shells()
{
    static const QStringList names{u"sh"_s, u"bash"_s, u"zsh"_s};
    return names;
}

const QSet<QString>& allowedFlags()
{
    static const QSet<QString> flags{u"-f"_s,     u"-s"_s,     u"-S"_s,      u"-L"_s,        u"-sSf"_s,
                                     u"-fsSL"_s,  u"-sSL"_s,   u"-fsS"_s,    u"-fSL"_s,      u"-LsSf"_s,
                                     u"-o-"_s,    u"-O-"_s,    u"-q"_s,      u"-qO-"_s,      u"--fail"_s,
                                     u"--silent"_s, u"--show-error"_s, u"--location"_s, u"--tlsv1.2"_s};
    return flags;
}

const QStringList& bannedSubstrings()
{
    static const QStringList banned{u"`"_s, u"\\"_s, u"$"_s, u"("_s, u")"_s, u"!"_s, u"{"_s, u"}"_s, u";"_s,
                                    u"&"_s, u"||"_s, u">"_s, u"<"_s, u"*"_s, u"?"_s, u"["_s, u"\n"_s, u"\r"_s};
    return banned;
}

bool isURLCharacter(QChar character)
{
    static const QString allowed = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._~/:%-"_s;
    return allowed.contains(character);
}

QStringList words(const QString& text)
{
    QStringList result;
    QString current;
    for (const QChar character : text) {
        if (character == u' ' || character == u'\t') {
            if (!current.isEmpty())
                result.append(std::exchange(current, QString()));
        } else {
            current += character;
        }
    }
    if (!current.isEmpty())
        result.append(current);
    return result;
}

bool hasQuote(const QString& text)
{
    return text.contains(u'\'') || text.contains(u'"');
}

std::optional<QString> unwrapToken(const QString& token)
{
    if (token.isEmpty())
        return std::nullopt;
    const bool single = token.contains(u'\'');
    const bool double_ = token.contains(u'"');
    if (!single && !double_)
        return token;
    if (single && double_)
        return std::nullopt;
    const QChar quote = single ? u'\'' : u'"';
    if (token.size() < 2 || !token.startsWith(quote) || !token.endsWith(quote))
        return std::nullopt;
    const QString inner = token.mid(1, token.size() - 2);
    if (inner.contains(quote))
        return std::nullopt;
    return inner;
}

bool hasBannedText(const QString& text)
{
    return std::any_of(bannedSubstrings().cbegin(), bannedSubstrings().cend(),
                       [&text](const QString& banned) { return text.contains(banned); });
}

std::optional<QStringList> unwrappedAll(const QStringList& textWords)
{
    QStringList tokens;
    tokens.reserve(textWords.size());
    for (const QString& word : textWords) {
        const std::optional<QString> token = unwrapToken(word);
        if (!token)
            return std::nullopt;
        tokens.append(*token);
    }
    return tokens;
}

std::optional<QStringList> tokenize(const QString& text)
{
    if (hasBannedText(text))
        return std::nullopt;
    return unwrappedAll(words(text));
}

// The openings of the wrapped form: a shell's -c, or ruby's -e (Homebrew's former
// installer), each with a command substitution in double quotes.
const QStringList& wrappedOpenings()
{
    static const QStringList openings = [] {
        QStringList made;
        for (const QString& prefix : shellPathPrefixes()) {
            for (const QString& shell : shells())
                made.append(prefix + shell + u" -c \"$("_s);
            made.append(prefix + u"ruby -e \"$("_s);
        }
        return made;
    }();
    return openings;
}

// The wrapped form: the download inside the substitution, and the words after it.
struct Wrapped {
    QString inner;
    QStringList arguments;
    bool ruby = false;
};

std::optional<Wrapped> wrappedForm(const QString& text)
{
    for (const QString& opening : wrappedOpenings()) {
        if (!text.startsWith(opening))
            continue;
        // The download holds no parenthesis, so the first one closes the substitution.
        const qsizetype close = text.indexOf(u')', opening.size());
        if (close <= opening.size() || close + 1 >= text.size() || text.at(close + 1) != u'"')
            return std::nullopt;
        const QString after = text.mid(close + 2);
        if (!after.isEmpty() && after.front() != u' ' && after.front() != u'\t')
            return std::nullopt;
        return Wrapped{text.mid(opening.size(), close - opening.size()), words(after), opening.contains(u"ruby"_s)};
    }
    return std::nullopt;
}

// The process-substitution form, "bash <(curl …)", with nothing after it but plain
// options for the installer ("--daemon"): the download inside.
std::optional<QString> processSubstitutionInner(const QString& text)
{
    static const Regex plainOption(u"^--?[A-Za-z0-9][A-Za-z0-9-]*$"_s);
    for (const QString& prefix : shellPathPrefixes()) {
        for (const QString& shell : shells()) {
            const QString opening = prefix + shell + u" <("_s;
            if (!text.startsWith(opening))
                continue;
            const qsizetype close = text.indexOf(u')', opening.size());
            if (close < 0)
                return std::nullopt;
            const QStringList after = words(text.mid(close + 1));
            if (!std::all_of(after.cbegin(), after.cend(), [](const QString& word) { return plainOption.contains(word); }))
                return std::nullopt;
            const QString inner = text.mid(opening.size(), close - opening.size());
            if (inner.isEmpty())
                return std::nullopt;
            return inner;
        }
    }
    return std::nullopt;
}

// The single-quoted form, "bash -c '<one-liner>'" (as nvm documents it, and as a running
// shell's command line is written): the one-liner inside.
std::optional<QString> singleQuotedInner(const QString& text)
{
    if (!text.endsWith(u'\''))
        return std::nullopt;
    for (const QString& prefix : shellPathPrefixes()) {
        for (const QString& shell : shells()) {
            const QString opening = prefix + shell + u" -c '"_s;
            if (!text.startsWith(opening) || text.size() < opening.size() + 1)
                continue;
            const QString inner = text.mid(opening.size(), text.size() - opening.size() - 1);
            if (inner.isEmpty() || inner.contains(u'\''))
                return std::nullopt;
            return inner;
        }
    }
    return std::nullopt;
}

// Settings that make the shell, Python or the dynamic loader run other code than the
// installer's, or make the download tool read another configuration (which can name
// other addresses): with one of them the command is no longer the installer's own.
bool changesWhatRuns(QStringView name)
{
    static const QSet<QString> names{u"PATH"_s,    u"HOME"_s,      u"ENV"_s,       u"BASH_ENV"_s,
                                     u"ZDOTDIR"_s, u"SHELLOPTS"_s, u"BASHOPTS"_s,  u"PS4"_s,
                                     u"IFS"_s,     u"CURL_HOME"_s, u"WGETRC"_s,    u"SYSTEM_WGETRC"_s,
                                     u"XDG_CONFIG_HOME"_s};
    static const QStringList prefixes{u"LD_"_s, u"DYLD_"_s, u"PYTHON"_s};
    if (names.contains(name.toString()))
        return true;
    return std::any_of(prefixes.cbegin(), prefixes.cend(), [name](const QString& prefix) { return name.startsWith(prefix); });
}

bool isVariableName(QStringView name)
{
    const auto nameCharacter = [](QChar character) {
        return (character >= u'a' && character <= u'z') || (character >= u'A' && character <= u'Z')
            || (character >= u'0' && character <= u'9') || character == u'_';
    };
    return !name.isEmpty() && !name.front().isDigit() && std::all_of(name.begin(), name.end(), nameCharacter);
}

// An environment assignment, NAME=value, with a plain value (bare, or wholly in quotes of
// one kind: no character the shell would read as syntax) that changes nothing of what runs.
bool isPlainAssignment(const QString& word)
{
    static const QString valueCharacters =
        u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._/=:+,@%~-"_s;
    const qsizetype equals = word.indexOf(u'=');
    if (equals < 0)
        return false;
    const QStringView name = QStringView(word).first(equals);
    if (!isVariableName(name) || changesWhatRuns(name))
        return false;
    const std::optional<QString> value = hasQuote(word) ? unwrapToken(word.mid(equals + 1)) : word.mid(equals + 1);
    return value && std::all_of(value->cbegin(), value->cend(),
                                [](QChar character) { return valueCharacters.contains(character); });
}

bool isShellToken(const QString& token)
{
    for (const QString& prefix : shellPathPrefixes()) {
        for (const QString& shell : shells()) {
            if (token == prefix + shell)
                return true;
        }
    }
    return false;
}

bool isIPAddress(const QString& host)
{
    QHostAddress address;
    return address.setAddress(host);
}

std::optional<InstallerAllowlist::Hit> structuralHostPath(const QString& address)
{
    if (!std::all_of(address.cbegin(), address.cend(), isURLCharacter))
        return std::nullopt;
    const qsizetype schemeEnd = address.indexOf(u"://"_s);
    if (schemeEnd < 0 || address.left(schemeEnd).compare(u"https"_s, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const qsizetype hostStart = schemeEnd + 3;
    qsizetype pathStart = address.indexOf(u'/', hostStart);
    if (pathStart < 0)
        pathStart = address.size();
    const QString authority = address.mid(hostStart, pathStart - hostStart);
    // A colon gives a port (or is malformed); "@" cannot occur, so there is no user.
    if (authority.isEmpty() || authority.contains(u':') || authority.contains(u'%'))
        return std::nullopt;
    const QString host = authority.toLower();
    if (host.contains(u"xn--"_s) || host.endsWith(u'.') || isIPAddress(host))
        return std::nullopt;
    const QString encodedPath = address.mid(pathStart);
    if (encodedPath.toLower().contains(u"%2e"_s))
        return std::nullopt;
    const QByteArray decodedBytes = QByteArray::fromPercentEncoding(encodedPath.toLatin1());
    const QString decoded = QString::fromUtf8(decodedBytes);
    if (decoded.toUtf8() != decodedBytes)
        return std::nullopt;  // percent-escapes that are no UTF-8 text
    if (decoded.contains(u".."_s))
        return std::nullopt;
    const QStringList pieces = decoded.split(u'/');
    if (pieces.contains(u"."_s))
        return std::nullopt;
    return InstallerAllowlist::Hit{host, decoded.isEmpty() ? u"/"_s : decoded};
}

std::optional<InstallerAllowlist::Hit> curlOrWgetHostPath(const QStringList& tokens)
{
    if (tokens.size() < 2)
        return std::nullopt;
    const QString& tool = tokens.constFirst();
    if (tool != u"curl"_s && tool != u"wget"_s)
        return std::nullopt;
    const bool wget = tool == u"wget"_s;
    std::optional<QString> address;
    for (qsizetype i = 1; i < tokens.size(); ++i) {
        const QString& token = tokens.at(i);
        if (token == u"--proto"_s) {
            if (i + 1 >= tokens.size() || tokens.at(i + 1) != u"=https"_s)
                return std::nullopt;
            ++i;
        } else if (wget && token == u"-O"_s) {
            if (i + 1 >= tokens.size() || tokens.at(i + 1) != u"-"_s)
                return std::nullopt;
            ++i;
        } else if (!token.startsWith(u'-')) {
            if (address)
                return std::nullopt;
            address = token;
        } else if (!allowedFlags().contains(token)) {
            return std::nullopt;
        }
    }
    if (!address)
        return std::nullopt;
    return structuralHostPath(*address);
}

QString trimmedBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

// The text without its leading environment assignments ("NONINTERACTIVE=1 /bin/bash …");
// absent when one of them is not plain.
std::optional<QString> withoutAssignments(QString text)
{
    for (;;) {
        const qsizetype blank = text.indexOf(u' ');
        const qsizetype tab = text.indexOf(u'\t');
        const qsizetype end = blank < 0 ? tab : (tab < 0 ? blank : std::min(blank, tab));
        const QString word = end < 0 ? text : text.left(end);
        if (!word.contains(u'='))
            return text;
        if (!isPlainAssignment(word))
            return std::nullopt;
        if (end < 0)
            return QString();
        text = trimmedBlanks(text.mid(end));
    }
}

// The hit of a download (curl or wget with its flags and one address) written alone.
std::optional<InstallerAllowlist::Hit> downloadHit(const QString& text)
{
    const std::optional<QStringList> tokens = tokenize(text);
    if (!tokens)
        return std::nullopt;
    const QStringList textWords = words(text);
    if (!textWords.isEmpty() && hasQuote(textWords.constFirst()))
        return std::nullopt;
    return curlOrWgetHostPath(*tokens);
}

// The script's own arguments, each a plain word, bare or wholly quoted. Where the shell
// still reads options (after "-s" without "--") none may look like one.
bool scriptArguments(const QStringList& arguments, bool optionsAllowed)
{
    static const Regex plain(u"^[A-Za-z0-9._/=:+,@%-]+$"_s);
    return std::all_of(arguments.cbegin(), arguments.cend(), [optionsAllowed](const QString& word) {
        const std::optional<QString> argument = unwrapToken(word);
        return argument && plain.contains(*argument)
            && (optionsAllowed || (!argument->startsWith(u'-') && !argument->startsWith(u'+')));
    });
}

// The words after a shell that reads the script from standard input: none, "-", or "-s"
// and the script's own arguments ("sh -s 1.2.3"), options among them only after "--" or
// "-" ("sh -s -- -y").
bool shellReadsTheScript(const QStringList& arguments)
{
    if (arguments.isEmpty() || arguments == QStringList{u"-"_s})
        return true;
    if (arguments.size() < 2 || arguments.constFirst() != u"-s"_s)
        return false;
    QStringList own = arguments.mid(1);
    const bool separated = own.constFirst() == u"--"_s || own.constFirst() == u"-"_s;
    if (separated)
        own.removeFirst();
    return !own.isEmpty() && scriptArguments(own, separated);
}

// The words after the wrapped form: none, or the script's name ($0, often "") and its
// arguments. The name may not look like an option, which a shell could still take for
// one; ruby reads options after its program, so nothing may follow it there.
bool wrappedArguments(const Wrapped& form)
{
    if (form.arguments.isEmpty())
        return true;
    if (form.ruby)
        return false;
    const std::optional<QString> name = unwrapToken(form.arguments.constFirst());
    if (!name || (!name->isEmpty() && !scriptArguments({*name}, false)))
        return false;
    return scriptArguments(form.arguments.mid(1), true);
}

// What follows the pipe runs the downloaded script: "env" and settings, then a plain shell
// reading it, fish's source, or python3 with "-" and its arguments for Poetry's installer.
bool runsTheDownload(const QStringList& after, const InstallerAllowlist::Hit& hit)
{
    qsizetype runner = 0;
    const bool env = !after.isEmpty() && after.constFirst() == u"env"_s;
    if (env)
        ++runner;
    while (runner < after.size() && isPlainAssignment(after.at(runner)))
        ++runner;
    if (runner >= after.size())
        return false;
    const QString& program = after.at(runner);
    const QStringList arguments = after.mid(runner + 1);
    if (isShellToken(program))
        return shellReadsTheScript(arguments);
    if (program == u"source"_s)
        return !env && arguments.isEmpty();
    if (program == u"python3"_s) {
        if (hit.host != poetryHost || !InstallerAllowlist::isTableAllowed(hit.host, hit.path))
            return false;
        return arguments.isEmpty() || (arguments.constFirst() == u"-"_s && scriptArguments(arguments.mid(1), true));
    }
    return false;
}

// The piped form: one download piped into what runs it.
std::optional<InstallerAllowlist::Hit> pipedHit(const QString& text)
{
    if (hasBannedText(text))
        return std::nullopt;
    const QStringList textWords = words(text);
    const qsizetype bar = textWords.indexOf(u"|"_s);
    if (bar <= 0 || textWords.indexOf(u"|"_s, bar + 1) >= 0 || hasQuote(textWords.constFirst()))
        return std::nullopt;
    const std::optional<QStringList> download = unwrappedAll(textWords.first(bar));
    if (!download)
        return std::nullopt;
    const std::optional<InstallerAllowlist::Hit> hit = curlOrWgetHostPath(*download);
    if (!hit || !runsTheDownload(textWords.mid(bar + 1), *hit))
        return std::nullopt;
    return hit;
}

// The download-then-run form the projects document: the script saved under a plain
// name ("curl -fsSL URL -o get.sh", "wget -O get.sh URL"), then "&&" and a shell (or
// Python, for an admitted script) running that file, with the script's own arguments.
std::optional<InstallerAllowlist::Hit> savedThenRunHit(const QString& text)
{
    const qsizetype joint = text.indexOf(u"&&"_s);
    if (joint < 0 || text.indexOf(u"&&"_s, joint + 2) >= 0)
        return std::nullopt;
    const std::optional<QStringList> download = tokenize(trimmedBlanks(text.left(joint)));
    const std::optional<QStringList> run = tokenize(trimmedBlanks(text.mid(joint + 2)));
    if (!download || !run || download->isEmpty() || run->isEmpty())
        return std::nullopt;
    const QStringList downloadWords = words(text.left(joint));
    if (hasQuote(downloadWords.constFirst()))
        return std::nullopt;
    // The output option and its file come out; the rest must be an allowed download.
    const bool wget = download->constFirst() == u"wget"_s;
    QStringList tokens;
    std::optional<QString> file;
    for (qsizetype i = 0; i < download->size(); ++i) {
        const QString& token = download->at(i);
        const bool output = wget ? token == u"-O"_s : (token == u"-o"_s || token == u"--output"_s);
        if (output && !file && i + 1 < download->size() && download->at(i + 1) != u"-"_s) {
            file = download->at(++i);
            continue;
        }
        tokens.append(token);
    }
    static const Regex plainFile(u"^[A-Za-z0-9_][A-Za-z0-9._-]*$"_s);
    if (!file || !plainFile.contains(*file))
        return std::nullopt;
    const std::optional<InstallerAllowlist::Hit> hit = curlOrWgetHostPath(tokens);
    if (!hit)
        return std::nullopt;
    QStringList runner = *run;
    if (runner.constFirst() == u"sudo"_s)
        runner.removeFirst();
    if (runner.size() < 2)
        return std::nullopt;
    const bool shell = isShellToken(runner.constFirst());
    const bool python = runner.constFirst() == u"python3"_s || runner.constFirst() == u"python"_s;
    const QString& script = runner.at(1);
    if ((!shell && !python) || (script != *file && script != u"./"_s + *file) || !scriptArguments(runner.mid(2), true))
        return std::nullopt;
    if (python && !InstallerAllowlist::isTableAllowed(hit->host, hit->path))
        return std::nullopt;
    return hit;
}

// A guard before an installer: a test that it is not installed yet ("[ -d … ] ||",
// "command -v … >/dev/null ||", "if ! … then … fi"). The installer's text, or absent.
std::optional<QString> guardedInstaller(const QString& text)
{
    static const QString guard = uR"re((?:\[\[?\s(?:[^\[\]$`;&|<>()\\]|\$\{?[A-Za-z_]\w*\}?)*\]\]?|test\s(?:[^$`;&|<>()\\]|\$\{?[A-Za-z_]\w*\}?)*?|(?:command\s+-v|which|type|hash)\s+[A-Za-z0-9._+-]+)(?:\s*(?:[12]?>\s*/dev/null|2>&1|&>\s*/dev/null))*)re"_s;
    static const Regex orForm(uR"re(^\s*(?:!\s+)?)re"_s + guard + uR"re(\s*(?:\|\||&&)\s*(.+)$)re"_s);
    static const Regex ifForm(uR"re(^\s*if\s+(?:!\s+)?)re"_s + guard + uR"re(\s*;\s*then\s+(.+?)\s*;?\s*fi\s*$)re"_s);
    for (const Regex* form : {&orForm, &ifForm}) {
        const std::optional<Regex::Match> match = form->firstMatch(text);
        if (match && match->hasCaptured(1))
            return match->captured(1);
    }
    return std::nullopt;
}

// A recognised one-liner, also behind a guard.
std::optional<InstallerAllowlist::Hit> guardedHit(const QString& commandLine)
{
    if (const std::optional<InstallerAllowlist::Hit> hit = InstallerAllowlist::structuralHit(commandLine))
        return hit;
    if (ProtectionRules::utf8Size(commandLine) > ProtectionRules::examinedBytes)
        return std::nullopt;
    if (const std::optional<QString> installer = guardedInstaller(commandLine))
        return InstallerAllowlist::structuralHit(*installer);
    return std::nullopt;
}

} // namespace

std::optional<InstallerAllowlist::Hit> InstallerAllowlist::structuralHit(const QString& commandLine)
{
    if (ProtectionRules::utf8Size(commandLine) > ProtectionRules::examinedBytes)
        return std::nullopt;
    const std::optional<QString> text = withoutAssignments(trimmedBlanks(commandLine));
    if (!text || text->isEmpty())
        return std::nullopt;
    if (const std::optional<Wrapped> form = wrappedForm(*text)) {
        if (!wrappedArguments(*form))
            return std::nullopt;
        return downloadHit(form->inner);
    }
    if (const std::optional<QString> inner = processSubstitutionInner(*text))
        return downloadHit(*inner);
    if (const std::optional<QString> inner = singleQuotedInner(*text))
        return pipedHit(trimmedBlanks(*inner));
    if (const std::optional<Hit> hit = pipedHit(*text))
        return hit;
    return savedThenRunHit(*text);
}

bool InstallerAllowlist::isTableAllowed(const QString& host, const QString& path)
{
    const QList<Entry>& table = entries();
    const auto row = std::find_if(table.cbegin(), table.cend(), [&](const Entry& entry) {
        return entry.host == host && path.startsWith(entry.pathPrefix);
    });
    if (row == table.cend())
        return false;
    if (host != rawContentHost)
        return true;
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() < 3)
        return true;
    static const Regex commit(u"^[0-9a-fA-F]{7,40}$"_s);
    return !commit.contains(pieces.at(2));
}

bool InstallerAllowlist::isSharedHost(const QString& host)
{
    if (sharedHosts().contains(host))
        return true;
    for (const QString& domain : sharedDomains()) {
        if (host == domain || host.endsWith(u'.' + domain))
            return true;
    }
    const QList<Entry>& table = entries();
    return std::any_of(table.cbegin(), table.cend(),
                       [&host](const Entry& entry) { return entry.host == host && entry.pathPrefix != u"/"_s; });
}

bool InstallerAllowlist::allows(const QString& commandLine, const QSet<QString>& trustedHosts)
{
    const std::optional<Hit> hit = guardedHit(commandLine);
    if (!hit)
        return false;
    if (isTableAllowed(hit->host, hit->path))
        return true;
    return trustedHosts.contains(hit->host) && !isSharedHost(hit->host);
}

std::optional<QString> InstallerAllowlist::trustableHost(const QString& commandLine)
{
    const std::optional<Hit> hit = guardedHit(commandLine);
    if (!hit || isTableAllowed(hit->host, hit->path) || isSharedHost(hit->host))
        return std::nullopt;
    static const Regex hostName(
        u"^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)*\\.[a-z]([a-z0-9-]*[a-z0-9])?$"_s);
    if (!hostName.contains(hit->host))
        return std::nullopt;
    return hit->host;
}
