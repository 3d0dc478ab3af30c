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

// How a value is written: a plain word (a switch's "1" or "no"), a folder, or a version
// in the installer's own form.
enum class Form { word, folder, version };

// A setting an installer documents that chooses nothing of where its code comes from.
struct Setting {
    QString name;
    Form form;
};

// A word the installer's script takes, and what may follow it.
struct Option {
    QString word;
    enum class Takes { nothing, version, choice } takes = Takes::nothing;
    QStringList choices;
};

// What an installer documents besides its address: its settings, the words its script
// takes, and the form of its versions.
struct Documented {
    QList<Setting> settings;
    QList<Option> options;
    bool takesVersion = false;   // a version or channel as a word of its own
    QString versionPrefix;       // the installer's own, besides "v" ("bun-v")
    QStringList channels;        // "latest", "stable", …
};

using Takes = Option::Takes;

// Every installer of the table.
struct Installers {
    Documented homebrew;
    Documented nvm;
    Documented ohmyzsh;
    Documented rustup;
    Documented bun;
    Documented astral;
    Documented docker;
    Documented deno;
    Documented poetry;
    Documented sdkman;
    Documented claude;
    Documented pyenv;
    Documented ghcup;
    Documented stack;
    Documented julia;
    Documented volta;
    Documented pnpm;
    Documented mise;
    Documented pip;
    Documented nix;
    Documented determinate;
};

const Installers& installers()
{
    static const Installers all{
        .homebrew = {.settings = {{u"NONINTERACTIVE"_s, Form::word}, {u"CI"_s, Form::word}}},
        .nvm = {.settings = {{u"NVM_DIR"_s, Form::folder}, {u"PROFILE"_s, Form::folder}}},
        .ohmyzsh = {.settings = {{u"ZSH"_s, Form::folder},
                                 {u"RUNZSH"_s, Form::word},
                                 {u"CHSH"_s, Form::word},
                                 {u"KEEP_ZSHRC"_s, Form::word}},
                    .options = {{u"--unattended"_s}, {u"--keep-zshrc"_s}, {u"--skip-chsh"_s}}},
        .rustup = {.settings = {{u"RUSTUP_INIT_SKIP_PATH_CHECK"_s, Form::word},
                                {u"CARGO_HOME"_s, Form::folder},
                                {u"RUSTUP_HOME"_s, Form::folder}},
                   .options = {{u"-y"_s},
                               {u"--no-modify-path"_s},
                               {u"--default-toolchain"_s, Takes::version},
                               {u"--profile"_s, Takes::choice, {u"minimal"_s, u"default"_s, u"complete"_s}}},
                   .channels = {u"stable"_s, u"beta"_s, u"nightly"_s, u"none"_s}},
        .bun = {.settings = {{u"BUN_INSTALL"_s, Form::folder}}, .takesVersion = true, .versionPrefix = u"bun-v"_s},
        .astral = {.settings = {{u"UV_INSTALL_DIR"_s, Form::folder},
                                {u"UV_NO_MODIFY_PATH"_s, Form::word},
                                {u"UV_UNMANAGED_INSTALL"_s, Form::folder},
                                {u"RUFF_INSTALL_DIR"_s, Form::folder},
                                {u"RUFF_NO_MODIFY_PATH"_s, Form::word}}},
        .docker = {.options = {{u"--dry-run"_s}}},
        .deno = {.settings = {{u"DENO_INSTALL"_s, Form::folder}},
                 .options = {{u"-y"_s}, {u"--yes"_s}, {u"--no-modify-path"_s}},
                 .takesVersion = true},
        .poetry = {.settings = {{u"POETRY_HOME"_s, Form::folder},
                                {u"POETRY_VERSION"_s, Form::version},
                                {u"POETRY_UNINSTALL"_s, Form::word}},
                   .options = {{u"--version"_s, Takes::version}, {u"--uninstall"_s}}},
        .sdkman = {.settings = {{u"SDKMAN_DIR"_s, Form::folder}}},
        .claude = {.takesVersion = true, .channels = {u"latest"_s, u"stable"_s}},
        .pyenv = {.settings = {{u"PYENV_ROOT"_s, Form::folder}}},
        .ghcup = {.settings = {{u"BOOTSTRAP_HASKELL_NONINTERACTIVE"_s, Form::word},
                               {u"BOOTSTRAP_HASKELL_GHC_VERSION"_s, Form::version},
                               {u"BOOTSTRAP_HASKELL_CABAL_VERSION"_s, Form::version},
                               {u"BOOTSTRAP_HASKELL_INSTALL_STACK"_s, Form::word},
                               {u"BOOTSTRAP_HASKELL_INSTALL_HLS"_s, Form::word},
                               {u"BOOTSTRAP_HASKELL_ADJUST_BASHRC"_s, Form::word},
                               {u"GHCUP_INSTALL_BASE_PREFIX"_s, Form::folder}},
                  .channels = {u"latest"_s, u"recommended"_s}},
        .stack = {.options = {{u"-f"_s}}},
        .julia = {.options = {{u"-y"_s}, {u"--yes"_s}}},
        .volta = {.settings = {{u"VOLTA_HOME"_s, Form::folder}}, .options = {{u"--skip-setup"_s}}},
        .pnpm = {.settings = {{u"PNPM_VERSION"_s, Form::version}, {u"PNPM_HOME"_s, Form::folder}}},
        .mise = {.settings = {{u"MISE_INSTALL_PATH"_s, Form::folder}, {u"MISE_VERSION"_s, Form::version}}},
        .pip = {.options = {{u"--user"_s}}},
        .nix = {.options = {{u"--daemon"_s}, {u"--no-daemon"_s}}},
        .determinate = {.options = {{u"install"_s}, {u"--determinate"_s}, {u"--no-confirm"_s}}},
    };
    return all;
}

struct Entry {
    QString host;
    QString pathPrefix;
    const Documented* documented;
};

const QList<Entry>& entries()
{
    static const QList<Entry> table{
        {rawContentHost, u"/Homebrew/"_s, &installers().homebrew},
        {rawContentHost, u"/nvm-sh/"_s, &installers().nvm},
        {rawContentHost, u"/ohmyzsh/"_s, &installers().ohmyzsh},
        {u"sh.rustup.rs"_s, u"/"_s, &installers().rustup},
        {u"install.ohmyz.sh"_s, u"/"_s, &installers().ohmyzsh},
        {u"bun.sh"_s, u"/install"_s, &installers().bun},
        {u"bun.com"_s, u"/install"_s, &installers().bun},  // the host Bun's documentation gives today
        {u"astral.sh"_s, u"/"_s, &installers().astral},
        {u"get.docker.com"_s, u"/"_s, &installers().docker},
        {u"deno.land"_s, u"/install.sh"_s, &installers().deno},
        {poetryHost, u"/"_s, &installers().poetry},
        {u"get.sdkman.io"_s, u"/"_s, &installers().sdkman},
        {u"claude.ai"_s, u"/install.sh"_s, &installers().claude},
        // The official installers of further language toolchains and version managers.
        {rawContentHost, u"/pyenv/"_s, &installers().pyenv},
        {u"pyenv.run"_s, u"/"_s, &installers().pyenv},
        {u"deno.land"_s, u"/x/install/install.sh"_s, &installers().deno},
        {u"get-ghcup.haskell.org"_s, u"/"_s, &installers().ghcup},
        {u"get.haskellstack.org"_s, u"/"_s, &installers().stack},
        {u"install.julialang.org"_s, u"/"_s, &installers().julia},
        {u"get.volta.sh"_s, u"/"_s, &installers().volta},
        {u"get.pnpm.io"_s, u"/install.sh"_s, &installers().pnpm},
        {u"mise.run"_s, u"/"_s, &installers().mise},
        {u"bootstrap.pypa.io"_s, u"/get-pip.py"_s, &installers().pip},
        {u"nixos.org"_s, u"/nix/install"_s, &installers().nix},
        {u"install.determinate.systems"_s, u"/nix"_s, &installers().determinate},
    };
    return table;
}

// An installer from a host outside the table, which the user may trust: no setting, and
// only the words some installer of the table documents, none of which says where code
// comes from.
const Documented& anyInstaller()
{
    static const Documented documented = [] {
        Documented made;
        made.takesVersion = true;
        made.versionPrefix = installers().bun.versionPrefix;
        QSet<const Documented*> seen;
        for (const Entry& entry : entries()) {
            if (seen.contains(entry.documented))
                continue;
            seen.insert(entry.documented);
            made.options += entry.documented->options;
            for (const QString& channel : entry.documented->channels) {
                if (!made.channels.contains(channel))
                    made.channels.append(channel);
            }
        }
        return made;
    }();
    return documented;
}

// The first row that names the host and begins the path.
const Entry* rowOf(const QString& host, const QString& path)
{
    const QList<Entry>& table = entries();
    const auto row = std::find_if(table.cbegin(), table.cend(), [&](const Entry& entry) {
        return entry.host == host && path.startsWith(entry.pathPrefix);
    });
    return row == table.cend() ? nullptr : &*row;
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

// The process-substitution form, "bash <(curl …)": the download inside, and the words
// after it, which the script is given.
struct Substituted {
    QString inner;
    QStringList arguments;
};

std::optional<Substituted> processSubstitution(const QString& text)
{
    for (const QString& prefix : shellPathPrefixes()) {
        for (const QString& shell : shells()) {
            const QString opening = prefix + shell + u" <("_s;
            if (!text.startsWith(opening))
                continue;
            const qsizetype close = text.indexOf(u')', opening.size());
            if (close < 0)
                return std::nullopt;
            const QString after = text.mid(close + 1);
            const QString inner = text.mid(opening.size(), close - opening.size());
            if (inner.isEmpty() || hasBannedText(after))
                return std::nullopt;
            return Substituted{inner, words(after)};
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

bool isVariableName(QStringView name)
{
    const auto nameCharacter = [](QChar character) {
        return (character >= u'a' && character <= u'z') || (character >= u'A' && character <= u'Z')
            || (character >= u'0' && character <= u'9') || character == u'_';
    };
    return !name.isEmpty() && !name.front().isDigit() && std::all_of(name.begin(), name.end(), nameCharacter);
}

// An environment assignment, NAME=value, whatever its value.
bool isAssignment(const QString& word)
{
    const qsizetype equals = word.indexOf(u'=');
    return equals > 0 && isVariableName(QStringView(word).first(equals));
}

bool consistsOf(QStringView text, QStringView characters)
{
    return !text.isEmpty()
           && std::all_of(text.begin(), text.end(), [characters](QChar character) { return characters.contains(character); });
}

// A version in the installer's form (digits and dots, after "v" or its own prefix), or
// one of its channels.
bool isVersion(const Documented& documented, const QString& text)
{
    if (documented.channels.contains(text))
        return true;
    static const Regex number(u"^[0-9]+(?:\\.[0-9]+)*$"_s);
    if (number.contains(text))
        return true;
    for (const QString& prefix : {u"v"_s, documented.versionPrefix}) {
        if (!prefix.isEmpty() && text.startsWith(prefix) && number.contains(QStringView(text).mid(prefix.size())))
            return true;
    }
    return false;
}

bool hasForm(const Documented& documented, Form form, const QString& value)
{
    switch (form) {
    case Form::word:
        return consistsOf(value, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");
    case Form::folder:
        return consistsOf(value, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._/~+,@%-");
    case Form::version:
        return isVersion(documented, value);
    }
    return false;
}

// A setting the installer documents, with a plain value of its form (bare, or wholly in
// quotes of one kind).
bool isDocumentedSetting(const Documented& documented, const QString& word)
{
    const qsizetype equals = word.indexOf(u'=');
    const QString name = word.left(equals);
    const auto setting = std::find_if(documented.settings.cbegin(), documented.settings.cend(),
                                      [&name](const Setting& each) { return each.name == name; });
    if (equals <= 0 || setting == documented.settings.cend())
        return false;
    const QString raw = word.mid(equals + 1);
    const std::optional<QString> value = hasQuote(raw) ? unwrapToken(raw) : std::optional<QString>(raw);
    return value && hasForm(documented, setting->form, *value);
}

// Whether the script's words are all its documented ones: its options (with the value
// each takes) and, where it takes one, its version. Where a shell still reads options
// (after "sh -s" without "--") none may look like one.
bool isDocumentedArguments(const Documented& documented, const QStringList& arguments, bool optionsAllowed)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const std::optional<QString> argument = unwrapToken(arguments.at(i));
        if (!argument || (!optionsAllowed && (argument->startsWith(u'-') || argument->startsWith(u'+'))))
            return false;
        const auto option = std::find_if(documented.options.cbegin(), documented.options.cend(),
                                         [&argument](const Option& each) { return each.word == *argument; });
        if (option == documented.options.cend()) {
            if (documented.takesVersion && isVersion(documented, *argument))
                continue;
            return false;
        }
        if (option->takes == Takes::nothing)
            continue;
        const std::optional<QString> value = i + 1 < arguments.size() ? unwrapToken(arguments.at(++i)) : std::nullopt;
        const bool fits = value && (option->takes == Takes::version ? isVersion(documented, *value)
                                                                     : option->choices.contains(*value));
        if (!fits)
            return false;
    }
    return true;
}

// What a one-liner hands the installer besides its download: the settings made for its
// commands, and the words its script is given.
struct Handed {
    QStringList settings;
    QStringList arguments;
    bool optionsAllowed = true;  // false where a shell reads options before the script's words
};

// A recognised one-liner: where it downloads from, and what it hands the installer.
struct Recognised {
    InstallerAllowlist::Hit hit;
    Handed handed;
};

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

// The text without its leading environment assignments ("NONINTERACTIVE=1 /bin/bash …"),
// and those assignments.
struct Stripped {
    QString text;
    QStringList settings;
};

Stripped withoutAssignments(QString text)
{
    QStringList settings;
    for (;;) {
        const qsizetype blank = text.indexOf(u' ');
        const qsizetype tab = text.indexOf(u'\t');
        const qsizetype end = blank < 0 ? tab : (tab < 0 ? blank : std::min(blank, tab));
        const QString word = end < 0 ? text : text.left(end);
        if (!isAssignment(word))
            return Stripped{text, settings};
        settings.append(word);
        if (end < 0)
            return Stripped{QString(), settings};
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

std::optional<Recognised> recognisedDownload(const QString& text, const Handed& handed)
{
    const std::optional<InstallerAllowlist::Hit> hit = downloadHit(text);
    if (!hit)
        return std::nullopt;
    return Recognised{*hit, handed};
}

// What a shell that reads the script from standard input is given: nothing, "-", or "-s"
// and the script's own words ("sh -s 1.2.3"), options among them only after "--" or "-"
// ("sh -s -- -y").
std::optional<Handed> shellReadsTheScript(const QStringList& arguments)
{
    if (arguments.isEmpty() || arguments == QStringList{u"-"_s})
        return Handed{};
    if (arguments.size() < 2 || arguments.constFirst() != u"-s"_s)
        return std::nullopt;
    QStringList own = arguments.mid(1);
    const bool separated = own.constFirst() == u"--"_s || own.constFirst() == u"-"_s;
    if (separated)
        own.removeFirst();
    if (own.isEmpty())
        return std::nullopt;
    return Handed{{}, own, separated};
}

// The words after the wrapped form: none, or the script's name ($0, often "") and its
// words. The name may not look like an option, which a shell could still take for one;
// ruby reads options after its program, so nothing may follow it there.
std::optional<Handed> wrappedArguments(const Wrapped& form)
{
    if (form.arguments.isEmpty())
        return Handed{};
    if (form.ruby)
        return std::nullopt;
    static const Regex plainName(u"^[A-Za-z0-9._/=:,@%][A-Za-z0-9._/=:+,@%-]*$"_s);
    const std::optional<QString> name = unwrapToken(form.arguments.constFirst());
    if (!name || (!name->isEmpty() && !plainName.contains(*name)))
        return std::nullopt;
    return Handed{{}, form.arguments.mid(1), true};
}

// What follows the pipe runs the downloaded script: "env" and settings, then a plain shell
// reading it, fish's source, or python3 with "-" and its words for Poetry's installer.
std::optional<Handed> runsTheDownload(const QStringList& after, const InstallerAllowlist::Hit& hit)
{
    qsizetype runner = 0;
    const bool env = !after.isEmpty() && after.constFirst() == u"env"_s;
    if (env)
        ++runner;
    QStringList settings;
    while (runner < after.size() && isAssignment(after.at(runner)))
        settings.append(after.at(runner++));
    if (runner >= after.size())
        return std::nullopt;
    const QString& program = after.at(runner);
    const QStringList arguments = after.mid(runner + 1);
    std::optional<Handed> handed;
    if (isShellToken(program)) {
        handed = shellReadsTheScript(arguments);
    } else if (program == u"source"_s) {
        if (!env && arguments.isEmpty())
            handed = Handed{};
    } else if (program == u"python3"_s && hit.host == poetryHost && InstallerAllowlist::isTableAllowed(hit.host, hit.path)) {
        if (arguments.isEmpty())
            handed = Handed{};
        else if (arguments.constFirst() == u"-"_s)
            handed = Handed{{}, arguments.mid(1), true};
    }
    if (handed)
        handed->settings = settings;
    return handed;
}

// The piped form: one download piped into what runs it.
std::optional<Recognised> pipedForm(const QString& text)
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
    if (!hit)
        return std::nullopt;
    const std::optional<Handed> handed = runsTheDownload(textWords.mid(bar + 1), *hit);
    if (!handed)
        return std::nullopt;
    return Recognised{*hit, *handed};
}

// The download-then-run form the projects document: the script saved under a plain
// name ("curl -fsSL URL -o get.sh", "wget -O get.sh URL"), then "&&" and a shell (or
// Python, for an admitted script) running that file, with the script's own words.
std::optional<Recognised> savedThenRunForm(const QString& text)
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
    if ((!shell && !python) || (script != *file && script != u"./"_s + *file))
        return std::nullopt;
    if (python && !InstallerAllowlist::isTableAllowed(hit->host, hit->path))
        return std::nullopt;
    return Recognised{*hit, Handed{{}, runner.mid(2), true}};
}

// One of the recognised forms, the leading settings aside.
std::optional<Recognised> recognisedForm(const QString& text)
{
    if (const std::optional<Wrapped> form = wrappedForm(text)) {
        const std::optional<Handed> handed = wrappedArguments(*form);
        return handed ? recognisedDownload(form->inner, *handed) : std::nullopt;
    }
    if (const std::optional<Substituted> form = processSubstitution(text))
        return recognisedDownload(form->inner, Handed{{}, form->arguments, true});
    if (const std::optional<QString> inner = singleQuotedInner(text))
        return pipedForm(trimmedBlanks(*inner));
    if (const std::optional<Recognised> piped = pipedForm(text))
        return piped;
    return savedThenRunForm(text);
}

// What the installer of a hit documents: its row's, when the table admits the hit;
// otherwise what any installer may be handed.
const Documented& documentedFor(const InstallerAllowlist::Hit& hit)
{
    if (InstallerAllowlist::isTableAllowed(hit.host, hit.path))
        return *rowOf(hit.host, hit.path)->documented;
    return anyInstaller();
}

// Whether the installer documents every setting and word the one-liner hands it.
bool isDocumented(const Recognised& recognised)
{
    const Documented& documented = documentedFor(recognised.hit);
    const QStringList& settings = recognised.handed.settings;
    return std::all_of(settings.cbegin(), settings.cend(),
                       [&documented](const QString& word) { return isDocumentedSetting(documented, word); })
           && isDocumentedArguments(documented, recognised.handed.arguments, recognised.handed.optionsAllowed);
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
    const Stripped stripped = withoutAssignments(trimmedBlanks(commandLine));
    if (stripped.text.isEmpty())
        return std::nullopt;
    std::optional<Recognised> recognised = recognisedForm(stripped.text);
    if (!recognised)
        return std::nullopt;
    recognised->handed.settings += stripped.settings;
    if (!isDocumented(*recognised))
        return std::nullopt;
    return recognised->hit;
}

bool InstallerAllowlist::isTableAllowed(const QString& host, const QString& path)
{
    if (rowOf(host, path) == nullptr)
        return false;
    if (host != rawContentHost)
        return true;
    // The path's third piece names the commit, branch or tag.
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() < 3)
        return true;
    static const Regex commit(u"^[0-9a-fA-F]{7,40}$"_s);
    if (commit.contains(pieces.at(2)))
        return false;
    // A ref written whole is the project's only as a branch or a tag: anyone can open a
    // pull request, and its refs live beside them.
    if (pieces.at(2).compare(u"refs"_s, Qt::CaseInsensitive) == 0)
        return pieces.size() > 4 && (pieces.at(3) == u"heads"_s || pieces.at(3) == u"tags"_s);
    return true;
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
