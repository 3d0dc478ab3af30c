#include "protection/scan/CommandRuns.h"

#include "protection/scan/ParallelJobs.h"
#include "protection/scan/PrintedText.h"
#include "protection/scan/ProtectionRules.h"
#include "protection/scan/RunPlaces.h"
#include "protection/scan/ShellPrograms.h"
#include "protection/scan/ShellWords.h"
#include "shared/Regex.h"
#include "shared/ShellQuote.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

using namespace Qt::StringLiterals;
using CommandRuns::Found;
using CommandRuns::mayMention;
using ShellPrograms::Call;
using ShellPrograms::Kind;

Regex compiled(const QString& pattern)
{
    return Regex(pattern, Regex::CaseInsensitive);
}

struct Patterns {
    Regex d3;
    Regex d3Substitution;
    Regex osascript;
    Regex dialog;
    Regex hiddenAnswer;
    Regex security;
    Regex dumpKeychain;
    Regex findGenericPassword;
    Regex browserKey;
    Regex browserAccount;
    Regex programAddress;
    Regex programFetch;
    Regex programRun;
    Regex executableMode;
    Regex octalExecutableMode;
};

const Patterns& patterns()
{
    static const Patterns shared = [] {
        const ProtectionRules::PatternTexts& texts = ProtectionRules::patternTexts();
        Patterns made;
        made.d3 = compiled(texts.d3);
        made.d3Substitution = compiled(texts.d3Substitution);
        made.osascript = compiled(uR"re((?<![\w-])osascript(?![\w-]))re"_s);
        // The dialog with a hidden answer, as AppleScript and as JavaScript write it.
        made.dialog = compiled(uR"re(display\s+dialog|displayDialog)re"_s);
        made.hiddenAnswer = compiled(uR"re(hidden\s+answer|hiddenAnswer["']?\s*+:\s*+(?!false\b|0\b|null\b))re"_s);
        made.security = compiled(uR"re((?<![\w-])security(?![\w-]))re"_s);
        made.dumpKeychain = compiled(uR"re(dump-keychain(?![\w-]))re"_s);
        made.findGenericPassword = compiled(uR"re(find-generic-password(?![\w-]))re"_s);
        // Every Chromium browser and Electron application keeps its key as "<name> Safe
        // Storage"; the technique is the same whatever the name.
        made.browserKey = compiled(uR"re([^\s"'=]\s*["']?\s+safe\s+storage)re"_s);
        made.browserAccount = compiled(
            uR"re((?<![\w-])-[a-z]*a\s+["']?(?:chrome|chromium|brave|microsoft\s+edge|opera|vivaldi|arc)(?![\w-]))re"_s);
        made.programAddress = compiled(uR"re(\b(?:https?|ftp)://)re"_s);
        made.programFetch = compiled(
            uR"re((?<![a-z0-9_])(?:urlopen|urllib[0-9]?|urlretrieve|requests|httpx|http\.client|net::http|net/http|open-uri|uri\.open|lwp|http::tiny|https?\.(?:get|request)|fetch|axios|curl|wget)(?![a-z0-9_])|require\(\s*["']https?["']\s*\))re"_s);
        made.programRun = compiled(
            uR"re((?<![a-z0-9_])(?:exec|eval|system|popen|spawn|subprocess|child_process|execsync|execfile|instance_eval|class_eval|qx)(?![a-z0-9_])|`|%x[({\[]|new\s+function)re"_s);
        made.executableMode = Regex(uR"re(^[ugoa]*[+=][rwxXst]*x[rwxXst]*$)re"_s);
        made.octalExecutableMode = Regex(uR"re(^[0-7]?[0-7]?[1357][0-7]{2}$)re"_s);
        return made;
    }();
    return shared;
}

// The text and, when it differs, the text with quoting removed.
QStringList formsOf(const QString& text)
{
    const QString plain = ProtectionRules::unquoted(text);
    return plain == text ? QStringList{text} : QStringList{text, plain};
}

bool anyForm(const QString& text, const std::function<bool(const QString&)>& test)
{
    const QStringList forms = formsOf(text);
    return std::any_of(forms.cbegin(), forms.cend(), test);
}

// ---- What flows through a pipe

// How many readings of one written text are kept: echo's text with and without its
// escapes decoded, and the readings of code with printed text pasted into it.
constexpr qsizetype maxReadings = 4;

// What a command writes: downloaded bytes, decoded bytes, and text that is code to
// whatever runs it (a printed command line, a here-document).
struct Stream {
    bool download = false;
    bool decoded = false;
    // Some of the decoded bytes it writes are not known (what was decoded was no literal
    // text, or could not be decoded): `code` is not all it writes.
    bool hiddenDecoded = false;
    // Its text went through a program that changes text in ways this reading does not
    // follow (tr, a decompressor, …): `code` is only near what it writes.
    bool altered = false;
    // The whole text written, once for each way it may read.
    QStringList code;

    // Whether all it writes is known text: `code`.
    bool knownText() const { return !code.isEmpty() && !hiddenDecoded; }

    // What is written after this: its text follows this one's, reading by reading.
    void add(const Stream& other)
    {
        download = download || other.download;
        decoded = decoded || other.decoded;
        hiddenDecoded = hiddenDecoded || other.hiddenDecoded;
        altered = altered || other.altered;
        if (other.code.isEmpty())
            return;
        if (code.isEmpty()) {
            code = other.code.first(std::min(other.code.size(), maxReadings));
            return;
        }
        const qsizetype readings = std::min(std::max(code.size(), other.code.size()), maxReadings);
        while (code.size() < readings)
            code.append(code.constLast());
        for (qsizetype i = 0; i < readings; ++i)
            code[i] += other.code.at(std::min(i, other.code.size() - 1));
    }
    // Another reading of the same writing.
    void either(const Stream& other)
    {
        download = download || other.download;
        decoded = decoded || other.decoded;
        hiddenDecoded = hiddenDecoded || other.hiddenDecoded;
        altered = altered || other.altered;
        for (const QString& text : other.code) {
            if (code.size() < maxReadings && !code.contains(text))
                code.append(text);
        }
    }
    bool isEmpty() const { return !download && !decoded && code.isEmpty(); }
};

// Whether decoded bytes are text a shell, cron or launchd reads as written: no character
// that is no text (a control character other than a blank, a line end or the escape of
// a terminal's colours, or a byte that was no UTF-8).
bool isText(const QString& decoded)
{
    return std::all_of(decoded.cbegin(), decoded.cend(), [](QChar c) {
        const char16_t unit = c.unicode();
        if (unit < 0x20)
            return unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == 0x1b;
        return unit != 0x7f && c != QChar::ReplacementCharacter;
    });
}

bool hasLetter(const QString& word, QChar letter)
{
    return word.size() > 1 && word.startsWith(u'-') && !word.startsWith(u"--"_s) && word.contains(letter);
}

bool anyArgument(const Call& call, const std::function<bool(const QString&)>& test)
{
    return std::any_of(call.arguments.cbegin(), call.arguments.cend(), test);
}

bool isDownloader(const QString& name)
{
    return name == u"curl"_s || name == u"wget"_s;
}

// base64 -d, basenc -d (any of its encodings), base32 -d, openssl's base64 or a cipher
// with -d, xxd -r.
bool isDecoder(const QString& name, const Call& call)
{
    const QStringView coder = QStringView(name).sliced(name.startsWith(u'g') ? 1 : 0);
    if (coder == u"base64" || coder == u"basenc" || coder == u"base32") {
        return anyArgument(call, [](const QString& word) {
            return word == u"--decode"_s || hasLetter(word, u'd') || hasLetter(word, u'D');
        });
    }
    if (name == u"xxd"_s)
        return anyArgument(call, [](const QString& word) { return hasLetter(word, u'r'); });
    if (name == u"openssl"_s && !call.arguments.isEmpty()) {
        const QString& command = call.arguments.constFirst();
        const bool coding = command == u"base64"_s || command == u"enc"_s || command.contains(u'-')
                            || command.startsWith(u"aes"_s) || command.startsWith(u"des"_s)
                            || command.startsWith(u"chacha"_s) || command.startsWith(u"bf"_s);
        return coding && anyArgument(call, [](const QString& word) { return word == u"-d"_s; });
    }
    return false;
}

// What a decoder writes for what it reads, where it reads literal text from its standard
// input and decodes it in a way known here: base64 -d (-D, --decode), basenc --base64 -d
// (its options in any order), openssl base64 -d or enc -base64 (-a) -d without a cipher
// (these also into a file of their own), xxd -r -p. Absent for any other option, a file
// it reads, a cipher, and text it cannot decode whole.
std::optional<QString> decodedText(const QString& name, const Call& call, const QString& text)
{
    // The file it writes instead of its output (base64 -o, openssl -out) changes nothing
    // of what it writes.
    QStringList words;
    const bool openssl = name == u"openssl"_s;
    for (qsizetype i = 0; i < call.arguments.size(); ++i) {
        const QString& word = call.arguments.at(i);
        if (name == u"xxd"_s)
            words.append(word);
        else if (openssl ? word == u"-out"_s : word == u"-o"_s || word == u"--output"_s)
            ++i;
        else if (openssl || !word.startsWith(u"--output="_s))
            words.append(word);
    }
    const auto only = [&words](qsizetype from, std::initializer_list<QStringView> allowed) {
        return std::all_of(words.cbegin() + from, words.cend(), [&allowed](const QString& word) {
            return std::find(allowed.begin(), allowed.end(), QStringView(word)) != allowed.end();
        });
    };
    const auto has = [&words](QStringView word) { return words.contains(word); };
    if (name == u"base64"_s || name == u"gbase64"_s) {
        if (only(0, {u"-d", u"-D", u"--decode"}))
            return PrintedText::base64Decoded(text);
    } else if (name == u"basenc"_s || name == u"gbasenc"_s) {
        if (has(u"--base64") && only(0, {u"--base64", u"-d", u"--decode"}))
            return PrintedText::base64Decoded(text);
    } else if (name == u"openssl"_s && !words.isEmpty()) {
        const bool base64 = words.constFirst() == u"base64"_s && only(1, {u"-d", u"-A"});
        const bool encoded = words.constFirst() == u"enc"_s && only(1, {u"-d", u"-A", u"-a", u"-base64"})
                             && (has(u"-a") || has(u"-base64"));
        if ((base64 || encoded) && has(u"-d"))
            return PrintedText::base64Decoded(text);
    } else if (name == u"xxd"_s) {
        const bool plain = has(u"-p") || has(u"-ps") || has(u"-postscript") || has(u"-plain");
        if (plain && (has(u"-r") || has(u"-revert")) && only(0, {u"-r", u"-revert", u"-p", u"-ps", u"-postscript", u"-plain"}))
            return PrintedText::hexDecoded(text);
    }
    return std::nullopt;
}

// What a decoder writes for its input: decoded bytes, their text where it decodes literal
// text it reads (each reading of it), hidden otherwise.
Stream decoderOutput(const QString& name, const Call& call, const Stream& input)
{
    Stream output;
    output.download = input.download;
    output.decoded = true;
    if (input.knownText() && !input.altered) {
        for (const QString& text : input.code) {
            const std::optional<QString> decoded = decodedText(name, call, text);
            if (!decoded) {
                output.code.clear();
                break;
            }
            if (!output.code.contains(*decoded))
                output.code.append(*decoded);
        }
    }
    output.hiddenDecoded = output.code.isEmpty();
    return output;
}

// Filters that hand on what they read: cat, tee, the decompressors, tr, dd and the like.
bool passesOn(const QString& name, const Call& call)
{
    static const QSet<QString> filters{u"cat"_s,    u"tee"_s,    u"gunzip"_s, u"zcat"_s,   u"gzcat"_s,  u"bzcat"_s,
                                       u"bunzip2"_s, u"unxz"_s,  u"xzcat"_s,  u"unzstd"_s, u"zstdcat"_s, u"unlzma"_s,
                                       u"lzcat"_s,  u"tr"_s,     u"dd"_s,     u"pv"_s,     u"iconv"_s,  u"dos2unix"_s,
                                       u"mac2unix"_s, u"col"_s,  u"expand"_s, u"unexpand"_s, u"base32"_s};
    if (filters.contains(name))
        return true;
    static const QSet<QString> compressors{u"gzip"_s, u"bzip2"_s, u"xz"_s, u"zstd"_s, u"lzma"_s, u"lz4"_s};
    if (compressors.contains(name)) {
        return anyArgument(call, [](const QString& word) {
            return word == u"--decompress"_s || word == u"--uncompress"_s || hasLetter(word, u'd');
        });
    }
    return false;
}

// What a filter that changes text (tr, a decompressor, …) makes of a stream: text near
// it, and decoded bytes that are no longer known.
Stream changed(Stream stream)
{
    stream.altered = true;
    if (stream.decoded) {
        stream.code.clear();
        stream.hiddenDecoded = true;
    }
    return stream;
}

// Whether such a filter hands on what it reads as it is: cat without options, tee, pv.
bool keepsText(const QString& name, const Call& call)
{
    if (name == u"tee"_s || name == u"pv"_s)
        return true;
    return name == u"cat"_s && !anyArgument(call, [](const QString& word) { return word.startsWith(u'-') && word != u"-"_s; });
}

bool isPrinter(QStringView name)
{
    return name == u"echo" || name == u"printf" || name == u"print";
}

// The commands that edit, load or put in place property lists, which read their words as
// the outer shell expanded them.
bool readsExpandedWords(QStringView name)
{
    switch (name.size()) {
    case 2: return name == u"cp" || name == u"mv";
    case 5: return name == u"ditto";
    case 6: return name == u"plutil";
    case 7: return name == u"install";
    case 8: return name == u"defaults";
    case 9: return name == u"launchctl";
    case 10: return name == u"plistbuddy";
    default: return false;
    }
}

// Programs whose words are text: what they print, search for, show or record.
bool takesText(const QString& name)
{
    static const QSet<QString> programs{u"echo"_s,  u"printf"_s,  u"print"_s,  u"grep"_s,    u"egrep"_s,  u"fgrep"_s,
                                        u"rg"_s,    u"ag"_s,      u"ack"_s,    u"git"_s,     u"man"_s,    u"tldr"_s,
                                        u"which"_s, u"type"_s,    u"whatis"_s, u"apropos"_s, u"help"_s,   u"history"_s,
                                        u"jq"_s,    u"sed"_s,     u"awk"_s,    u"say"_s,     u"pbcopy"_s, u"logger"_s,
                                        u"notify-send"_s, u"hg"_s, u"svn"_s,   u"gh"_s,      u"wc"_s,     u"diff"_s};
    return programs.contains(name);
}

// The texts a printing command may write, as a shell reading them would see them, with
// the line end echo writes after them.
QStringList printedTexts(const QString& name, const QStringList& arguments)
{
    if (name == u"printf"_s)
        return {PrintedText::printf(arguments)};
    const bool zshPrint = name == u"print"_s;
    QStringList texts = PrintedText::echo(arguments, zshPrint);
    if (PrintedText::echoEndsLine(arguments, zshPrint)) {
        for (QString& text : texts)
            text += u'\n';
    }
    return texts;
}

// ---- Files written and run

// A file as a later command may name it: without a leading "./", lower-case.
QString fileKey(QStringView file)
{
    return (file.startsWith(u"./") ? file.mid(2) : file).toString().toLower();
}

// The last path component of an address, without a query or fragment.
QString addressFileName(const QString& address)
{
    QString path = address.section(u'?', 0, 0).section(u'#', 0, 0);
    path = path.mid(path.indexOf(u"://"_s) + 3);
    const qsizetype slash = path.indexOf(u'/');
    return slash < 0 ? QString() : path.mid(slash).section(u'/', -1);
}

// The files a download writes: its output options, and the file named after the address
// for curl -O and for wget without -O.
QStringList downloadTargets(const QString& name, const Call& call)
{
    const bool wget = name == u"wget"_s;
    QStringList targets;
    bool named = wget;
    const QStringList& words = call.arguments;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        if (word.startsWith(u"--"_s)) {
            const QString option = word.section(u'=', 0, 0);
            const bool attached = word.contains(u'=');
            if (option == u"--output"_s || option == u"--output-document"_s) {
                targets.append(attached ? word.section(u'=', 1) : words.value(i + 1));
                named = false;
                i += attached ? 0 : 1;
            } else if (!wget && (option == u"--remote-name"_s || option == u"--remote-name-all"_s)) {
                named = true;
            }
            continue;
        }
        if (!word.startsWith(u'-') || word.size() < 2)
            continue;
        const QChar output = wget ? u'O' : u'o';
        const qsizetype at = word.indexOf(output, 1);
        if (at > 0) {
            // The value is the rest of the cluster, or the next word.
            const QString rest = word.mid(at + 1);
            targets.append(rest.isEmpty() ? words.value(++i) : rest);
            named = false;
            continue;
        }
        if (!wget && word.indexOf(u'O', 1) > 0)
            named = true;
    }
    if (named) {
        for (const QString& word : words) {
            if (word.contains(u"://"_s))
                targets.append(addressFileName(word));
        }
    }
    targets.removeIf([](const QString& file) { return file.isEmpty() || file == u"-"_s || file == u"/dev/null"_s; });
    return targets;
}

// The files a decoder writes through its own options: base64 -o, openssl -out, and the
// second file of xxd -r.
QStringList decoderTargets(const QString& name, const Call& call)
{
    QStringList targets;
    const QStringList& words = call.arguments;
    if (name == u"xxd"_s) {
        QStringList operands;
        for (const QString& word : words) {
            if (!word.startsWith(u'-'))
                operands.append(word);
        }
        if (operands.size() >= 2)
            targets.append(operands.at(1));
        return targets;
    }
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        if ((name == u"openssl"_s && word == u"-out"_s) || (name != u"openssl"_s && (word == u"-o"_s || word == u"--output"_s)))
            targets.append(words.value(i + 1));
        else if (name != u"openssl"_s && word.startsWith(u"--output="_s))
            targets.append(word.mid(9));
    }
    targets.removeIf([](const QString& file) { return file.isEmpty() || file == u"-"_s || file == u"/dev/null"_s; });
    return targets;
}

// Whether opening a file runs it: an application, an installer package, a disk image, a
// script or a program does; a document (a picture, a PDF, text, an archive) does not.
bool opensAsDocument(const QString& file)
{
    static const QSet<QString> documents{
        u"pdf"_s,  u"png"_s,  u"jpg"_s,  u"jpeg"_s, u"gif"_s,   u"heic"_s, u"webp"_s, u"tif"_s,  u"tiff"_s, u"bmp"_s,
        u"svg"_s,  u"ico"_s,  u"txt"_s,  u"md"_s,   u"rtf"_s,   u"csv"_s,  u"json"_s, u"xml"_s,  u"yaml"_s, u"yml"_s,
        u"log"_s,  u"html"_s, u"htm"_s,  u"doc"_s,  u"docx"_s,  u"xls"_s,  u"xlsx"_s, u"ppt"_s,  u"pptx"_s, u"pages"_s,
        u"numbers"_s, u"key"_s, u"odt"_s, u"epub"_s, u"mp3"_s, u"m4a"_s,  u"wav"_s,  u"aac"_s,  u"flac"_s, u"mp4"_s,
        u"mov"_s,  u"m4v"_s,  u"mkv"_s,  u"avi"_s,  u"webm"_s,  u"zip"_s,  u"tar"_s,  u"gz"_s,   u"tgz"_s,  u"bz2"_s,
        u"xz"_s,   u"7z"_s,   u"ttf"_s,  u"otf"_s,  u"woff"_s,  u"woff2"_s};
    const QString name = file.section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return false;
    return documents.contains(name.mid(dot + 1).toLower());
}

bool isExecutableMode(const QString& mode)
{
    const Patterns& p = patterns();
    if (p.octalExecutableMode.contains(mode))
        return true;
    const QStringList parts = mode.split(u',');
    return std::any_of(parts.cbegin(), parts.cend(), [&p](const QString& part) { return p.executableMode.contains(part); });
}

// ---- Remote and deferred commands

// ssh's remote command: the words after the destination.
std::optional<QString> remoteCommand(const Call& call)
{
    static const QString valueLetters = u"BbcDEeFIiJLlmOopQRSWw"_s;
    const QStringList& words = call.arguments;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        if (word == u"--"_s) {
            ++i;
            if (i + 1 < words.size())
                return words.mid(i + 1).join(u' ');
            return std::nullopt;
        }
        if (word.startsWith(u'-') && word.size() > 1) {
            if (valueLetters.contains(word.back()) && word.size() == 2)
                ++i;
            continue;
        }
        if (i + 1 < words.size())
            return words.mid(i + 1).join(u' ');
        return std::nullopt;
    }
    return std::nullopt;
}

// How xargs reads its input into the words of the command it runs.
struct XargsReading {
    qsizetype command = 0;           // where the command's words begin
    QString placeholder;             // -I, -i, --replace, -J: where the items go
    bool wholeWords = false;         // -J: only into a word that is the placeholder
    std::optional<QChar> delimiter;  // -0, -d: what ends an item, quotes read as text
    bool byLines = false;            // -L, -l: `share` counts lines
    qsizetype share = 0;             // -n, -L: the items (or lines) each command takes; 0: all
    bool fromFile = false;           // -a: the items come from a file
};

// The character -d names: itself, or a backslash escape of it ("\n", "\t", "\0").
QChar delimiterOf(const QString& value)
{
    if (value.size() < 2 || value.front() != u'\\')
        return value.isEmpty() ? QChar(u'\n') : value.front();
    switch (value.at(1).unicode()) {
    case u'n': return QChar(u'\n');
    case u't': return QChar(u'\t');
    case u'0': return QChar(0);
    default: return value.at(1);
    }
}

XargsReading readXargs(const QStringList& words)
{
    XargsReading reading;
    static const QString valueLetters = u"IJLnPRSsEda"_s;
    qsizetype& i = reading.command;
    while (i < words.size() && words.at(i).startsWith(u'-') && words.at(i).size() > 1) {
        const QString& word = words.at(i++);
        if (word == u"--"_s)
            break;
        if (word.startsWith(u"--"_s)) {
            const QString option = word.section(u'=', 0, 0);
            const QString value = word.section(u'=', 1);
            if (option == u"--null"_s)
                reading.delimiter = QChar(0);
            else if (option == u"--delimiter"_s)
                reading.delimiter = delimiterOf(value);
            else if (option == u"--replace"_s)
                reading.placeholder = word.contains(u'=') ? value : u"{}"_s;
            else if (option == u"--arg-file"_s)
                reading.fromFile = true;
            else if (option == u"--max-args"_s || option == u"--max-lines"_s) {
                reading.share = std::max(value.toLongLong(), 1LL);
                reading.byLines = option == u"--max-lines"_s;
            }
            continue;
        }
        for (qsizetype j = 1; j < word.size(); ++j) {
            const QChar letter = word.at(j);
            const QString rest = word.mid(j + 1);
            if (letter == u'0') {
                reading.delimiter = QChar(0);
            } else if (letter == u'i' || letter == u'l' || letter == u'e') {
                // GNU's forms whose value, if any, is the rest of the word.
                if (letter == u'i')
                    reading.placeholder = rest.isEmpty() ? u"{}"_s : rest;
                if (letter == u'l') {
                    reading.share = rest.isEmpty() ? 1 : std::max(rest.toLongLong(), 1LL);
                    reading.byLines = true;
                }
                break;
            } else if (valueLetters.contains(letter)) {
                const QString value = rest.isEmpty() ? words.value(i++) : rest;
                if (letter == u'I' || letter == u'J') {
                    reading.placeholder = value;
                    reading.wholeWords = letter == u'J';
                } else if (letter == u'n' || letter == u'L') {
                    reading.share = std::max(value.toLongLong(), 1LL);
                    reading.byLines = letter == u'L';
                } else if (letter == u'd') {
                    reading.delimiter = delimiterOf(value);
                } else if (letter == u'a') {
                    reading.fromFile = true;
                }
                break;
            }
        }
    }
    return reading;
}

// The items of xargs' input, line by line: separated by blanks with quotes and
// backslashes read (by line ends alone with a placeholder), or by a delimiter as written.
QList<QStringList> xargsItems(QStringView text, const XargsReading& reading)
{
    QList<QStringList> lines;
    if (reading.delimiter) {
        QStringList items = text.toString().split(*reading.delimiter);
        if (!items.isEmpty() && items.constLast().isEmpty())
            items.removeLast();
        for (const QString& item : std::as_const(items))
            lines.append(QStringList{item});
        return lines;
    }
    const bool blanksSeparate = reading.placeholder.isEmpty() || reading.wholeWords;
    QStringList line;
    QString item;
    bool inItem = false;
    QChar quote;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text[at];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                item += c;
            continue;
        }
        const bool lineEnd = c == u'\n';
        if (lineEnd || (blanksSeparate && (c == u' ' || c == u'\t'))) {
            if (inItem)
                line.append(item);
            item.clear();
            inItem = false;
            if (lineEnd && !line.isEmpty()) {
                lines.append(line);
                line.clear();
            }
            continue;
        }
        if (!inItem && (c == u' ' || c == u'\t'))
            continue;  // the blanks that begin a line
        inItem = true;
        if (c == u'\'' || c == u'"')
            quote = c;
        else if (c == u'\\' && at + 1 < text.size())
            item += text[++at];
        else
            item += c;
    }
    if (inItem)
        line.append(item);
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

// The commands xargs runs for what it reads: its command's words with the items of each
// reading of its input put in, as many commands as their share makes (the first few).
QList<QStringList> xargsCommands(const QStringList& command, const XargsReading& reading, const Stream& input)
{
    if (reading.fromFile || !input.knownText())
        return {command};
    constexpr qsizetype mostCommands = 4;
    QList<QStringList> commands;
    for (const QString& text : input.code) {
        const QList<QStringList> lines = xargsItems(text, reading);
        // Each command's items: a line each with a placeholder, else `share` items or lines.
        QList<QStringList> shares;
        for (const QStringList& line : lines) {
            if (!reading.placeholder.isEmpty() && !reading.wholeWords) {
                shares.append(QStringList{line.join(u' ')});
            } else if (reading.byLines && reading.share > 0) {
                if (shares.isEmpty() || shares.constLast().size() >= reading.share)
                    shares.append(QStringList());
                shares.last() += line.join(u' ');
            } else {
                for (const QString& item : line) {
                    if (shares.isEmpty() || (reading.share > 0 && shares.constLast().size() >= reading.share))
                        shares.append(QStringList());
                    shares.last().append(item);
                }
            }
        }
        for (const QStringList& items : std::as_const(shares)) {
            if (commands.size() >= mostCommands)
                return commands;
            QStringList words;
            if (reading.placeholder.isEmpty()) {
                words = command + items;
            } else if (reading.wholeWords) {
                for (const QString& word : command) {
                    if (word == reading.placeholder)
                        words += items;
                    else
                        words.append(word);
                }
            } else {
                for (QString word : command)
                    words.append(word.replace(reading.placeholder, items.join(u' ')));
            }
            if (!commands.contains(words))
                commands.append(words);
        }
    }
    return commands.isEmpty() ? QList<QStringList>{command} : commands;
}

// How script reads its words: the code its -c (--command) hands to a shell, as
// util-linux's takes it, or the command after its file, as the Mac's takes it.
struct ScriptReading {
    std::optional<QString> code;
    QStringList command;
};

ScriptReading readScript(const QStringList& words)
{
    static const QString valueLetters = u"cEIOBTmo"_s;
    static const QStringList valueOptions{u"--command"_s,  u"--echo"_s,       u"--log-in"_s,         u"--log-out"_s,
                                          u"--log-io"_s,   u"--log-timing"_s, u"--logging-format"_s, u"--output-limit"_s};
    ScriptReading reading;
    qsizetype i = 0;
    for (; i < words.size(); ++i) {
        const QString& word = words.at(i);
        if (word == u"--"_s) {
            ++i;
            break;
        }
        if (!word.startsWith(u'-') || word == u"-"_s)
            break;
        if (word.startsWith(u"--"_s)) {
            const QString option = word.section(u'=', 0, 0);
            const bool attached = word.contains(u'=');
            const QString value = attached ? word.section(u'=', 1) : valueOptions.contains(option) ? words.value(++i) : QString();
            if (option == u"--command"_s)
                reading.code = value;
            continue;
        }
        for (qsizetype j = 1; j < word.size(); ++j) {
            const QChar letter = word.at(j);
            const QString rest = word.mid(j + 1);
            if (letter == u't') {
                // The Mac's -t takes its seconds as the next word; util-linux's takes a file
                // only in the same word.
                bool seconds = false;
                if (rest.isEmpty())
                    words.value(i + 1).toInt(&seconds);
                i += seconds ? 1 : 0;
                break;
            }
            if (valueLetters.contains(letter)) {
                const QString value = rest.isEmpty() ? words.value(++i) : rest;
                if (letter == u'c')
                    reading.code = value;
                break;
            }
        }
    }
    // The first operand is the file it records into.
    if (!reading.code && i + 1 < words.size())
        reading.command = words.mid(i + 1);
    return reading;
}

// The names find's -name and -iname tests give whole, without a pattern character: the
// files it finds are named so (the first few).
QStringList foundNames(const QStringList& words)
{
    constexpr qsizetype mostNames = 4;
    QStringList names;
    for (qsizetype i = 0; i + 1 < words.size() && names.size() < mostNames; ++i) {
        if (words.at(i) != u"-name"_s && words.at(i) != u"-iname"_s)
            continue;
        const QString& name = words.at(++i);
        const bool pattern = std::any_of(name.cbegin(), name.cend(), [](QChar c) {
            return c == u'*' || c == u'?' || c == u'[' || c == u'\\' || c == u'/';
        });
        if (!name.isEmpty() && !pattern && !names.contains(name))
            names.append(name);
    }
    return names;
}

// A command find runs with "{}" in its words, once for each name its tests give the found
// files: find puts the file's path in for "{}", so where that stands in the program's place
// the program is the file the name names.
QList<QStringList> withFoundFiles(const QStringList& command, const QStringList& names)
{
    if (names.isEmpty() || std::none_of(command.cbegin(), command.cend(), [](const QString& word) { return word.contains(u"{}"_s); }))
        return {command};
    QList<QStringList> commands;
    for (const QString& name : names) {
        QStringList words = command;
        for (QString& word : words)
            word.replace(u"{}"_s, name);
        commands.append(words);
    }
    return commands;
}

// The words that form a command of another: find's -exec, xargs' command, the Mac's
// script's command.
QList<QStringList> commandsWithin(const QString& name, const Call& call)
{
    QList<QStringList> within;
    const QStringList& words = call.arguments;
    if (name == u"find"_s) {
        const QStringList names = foundNames(words);
        for (qsizetype i = 0; i < words.size(); ++i) {
            const QString& word = words.at(i);
            if (word != u"-exec"_s && word != u"-execdir"_s && word != u"-ok"_s && word != u"-okdir"_s)
                continue;
            QStringList command;
            for (++i; i < words.size() && words.at(i) != u";"_s && words.at(i) != u"+"_s; ++i)
                command.append(words.at(i));
            if (!command.isEmpty())
                within += withFoundFiles(command, names);
        }
    } else if (name == u"xargs"_s) {
        const XargsReading reading = readXargs(words);
        if (reading.command < words.size())
            within.append(words.mid(reading.command));
    } else if (name == u"script"_s) {
        const ScriptReading reading = readScript(words);
        if (!reading.command.isEmpty())
            within.append(reading.command);
    } else if (ShellPrograms::kind(call.program) == Kind::other) {
        // A shell or interpreter run with inline code among the words of another program
        // (docker run … sh -c '…', kubectl exec … -- bash -c '…'); the first few such
        // words are tried, so that a line of them stays cheap.
        int tried = 0;
        for (qsizetype i = 0; i + 1 < words.size() && tried < 4; ++i) {
            if (!words.at(i + 1).startsWith(u'-'))
                continue;
            const Kind kind = ShellPrograms::kind(words.at(i));
            if (kind == Kind::other || kind == Kind::source)
                continue;
            ++tried;
            const QStringList rest = words.mid(i);
            if (ShellPrograms::inlineProgram(Call{rest.constFirst(), rest.mid(1)})) {
                within.append(rest);
                break;
            }
        }
    }
    return within;
}

// The code a call hands to a shell to run later or elsewhere: eval's words, ssh's remote
// command, su -c, script -c, watch, trap, an alias's value (parallel's jobs are made where
// the substitutions pasted into its words are known).
QStringList deferredCode(const QString& name, const Call& call)
{
    const QStringList& words = call.arguments;
    if (name == u"eval"_s)
        return {words.join(u' ')};
    if (name == u"script"_s) {
        const ScriptReading reading = readScript(words);
        return reading.code ? QStringList{*reading.code} : QStringList();
    }
    if (name == u"ssh"_s) {
        if (const std::optional<QString> remote = remoteCommand(call))
            return {*remote};
        return {};
    }
    if (name == u"su"_s) {
        for (qsizetype i = 0; i + 1 < words.size(); ++i) {
            if (words.at(i) == u"-c"_s || words.at(i) == u"--command"_s)
                return {words.at(i + 1)};
        }
        return {};
    }
    if (name == u"watch"_s) {
        qsizetype i = 0;
        while (i < words.size() && words.at(i).startsWith(u'-')) {
            const QString& word = words.at(i++);
            if (word == u"-n"_s || word == u"--interval"_s || word == u"-d"_s)
                i += word == u"-d"_s ? 0 : 1;
        }
        return {words.mid(i).join(u' ')};
    }
    if (name == u"trap"_s) {
        if (!words.isEmpty() && !words.constFirst().startsWith(u'-'))
            return {words.constFirst()};
        return {};
    }
    if (name == u"alias"_s) {
        QStringList values;
        for (const QString& word : words) {
            const qsizetype equals = word.indexOf(u'=');
            if (equals > 0)
                values.append(word.mid(equals + 1));
        }
        return values;
    }
    return {};
}

// ---- The reading

// The command substitutions the outer shell expands into the code a call runs (their text
// as written), and what some of them print, read already (in the same order, where known).
struct Pasting {
    QStringList texts;
    QList<std::optional<Stream>> printed;

    const Stream* read(qsizetype index) const
    {
        return index < printed.size() && printed.at(index) ? &*printed.at(index) : nullptr;
    }
};

// Whether a command may be written in backquotes with backslashes the shell takes away:
// it holds a character one of them stands before.
bool mayBeEscaped(QStringView command)
{
    return std::any_of(command.begin(), command.end(),
                       [](QChar c) { return c == u'$' || c == u'`' || c == u'\\' || c == u'"'; });
}

// Where "$(text)" or "`text`" stands next in shell code from a place on, and its length;
// -1 when it stands nowhere after it. In backquotes, the text is the command they run.
std::pair<qsizetype, qsizetype> formAt(QStringView code, QStringView text, qsizetype from)
{
    const bool escaped = mayBeEscaped(text);
    for (qsizetype at = from; at + text.size() + 2 <= code.size(); ++at) {
        const QChar c = code[at];
        if (c == u'`') {
            if (code[at + 1 + text.size()] == u'`' && code.sliced(at + 1).startsWith(text))
                return {at, text.size() + 2};
            if (const qsizetype end = escaped ? ShellWords::backquotedEnd(code, at, text) : -1; end > at)
                return {at, end - at};
        } else if (c == u'$' && code[at + 1] == u'(' && at + 2 + text.size() < code.size()
                   && code[at + 2 + text.size()] == u')' && code.sliced(at + 2).startsWith(text)) {
            return {at, text.size() + 3};
        }
    }
    return {-1, 0};
}

// Where a substitution pasted into shell code stands: the first "$(" or "`" followed by
// its text; -1 when none is there.
qsizetype pastedAt(QStringView code, QStringView text)
{
    for (qsizetype at = code.indexOf(text, 1); at > 0; at = code.indexOf(text, at + 1)) {
        if (code[at - 1] == u'`')
            return at - 1;
        if (at >= 2 && code[at - 1] == u'(' && code[at - 2] == u'$')
            return at - 2;
    }
    return mayBeEscaped(text) ? formAt(code, text, 0).first : -1;
}

// What the substitutions in each word of a command printed: one stream for each of the
// word's substitutions, in order; empty for a command without any.
using WordOutputs = QList<QList<Stream>>;

// The substitutions in a command's words, in order, with what each printed where it was
// read.
Pasting pastingOf(const ShellWords::Command& command, const WordOutputs& wordOutputs)
{
    Pasting pasting;
    for (qsizetype w = 0; w < qsizetype(command.words.size()); ++w) {
        const QStringList& nested = command.words[size_t(w)].nested;
        for (qsizetype i = 0; i < nested.size(); ++i) {
            pasting.texts.append(nested.at(i));
            const bool read = w < wordOutputs.size() && i < wordOutputs.at(w).size();
            pasting.printed.append(read ? std::optional(wordOutputs.at(w).at(i)) : std::nullopt);
        }
    }
    return pasting;
}

// The words with substitutions that env's -S splits: each the option's value, in its own
// word or the next, after an env among the command's words.
QList<qsizetype> splitWords(const ShellWords::Command& command)
{
    QList<qsizetype> found;
    bool env = false;
    for (qsizetype w = 0; w < qsizetype(command.words.size()); ++w) {
        const ShellWords::Word& word = command.words[size_t(w)];
        if (!env) {
            if (word.text.endsWith(u"env"_s, Qt::CaseInsensitive)) {
                const QString name = ShellPrograms::name(word.text);
                env = name == u"env"_s || name == u"genv"_s;
            }
            continue;
        }
        if (word.nested.isEmpty())
            continue;
        const QString& before = command.words[size_t(w - 1)].text;
        const bool option = (word.text.size() > 2 && word.text.startsWith(u"-S"_s)) || word.text.startsWith(u"--split-string="_s)
                            || before == u"-S"_s || before == u"--split-string"_s;
        if (option)
            found.append(w);
    }
    return found;
}

// The first of those words that splits into the command a call runs: not itself a word of
// the call; -1 when there is none.
qsizetype splitWord(const ShellWords::Command& command, const QList<qsizetype>& splitting, const Call& call)
{
    for (const qsizetype w : splitting) {
        const QString& text = command.words[size_t(w)].text;
        if (text != call.program && !call.arguments.contains(text))
            return w;
    }
    return -1;
}

// All that the substitutions of a word wrote.
Stream wordOutput(const WordOutputs& outputs, qsizetype word)
{
    Stream all;
    if (word < outputs.size()) {
        for (const Stream& each : outputs.at(word))
            all.add(each);
    }
    return all;
}

// Printed text as the shell puts it in a substitution's place: without its last line ends.
QStringView pastedText(QStringView printed)
{
    while (printed.endsWith(u'\n'))
        printed.chop(1);
    return printed;
}

// The fields of printed text that stands unquoted: split at blanks and line ends.
QStringList fields(QStringView text)
{
    QStringList found;
    qsizetype start = -1;
    for (qsizetype at = 0; at <= text.size(); ++at) {
        const bool blank = at == text.size() || text[at] == u' ' || text[at] == u'\t' || text[at] == u'\n';
        if (blank && start >= 0) {
            found.append(text.sliced(start, at - start).toString());
            start = -1;
        } else if (!blank && start < 0) {
            start = at;
        }
    }
    return found;
}

// How many readings the text of some substitutions has.
qsizetype readingsOf(const QList<Stream>& printed)
{
    qsizetype readings = 0;
    for (const Stream& each : printed) {
        if (each.knownText())
            readings = std::max(readings, each.code.size());
    }
    return readings;
}

// Text of an unquoted here-document's body as the shell writes it: a backslash before "$",
// "`" or "\\" is taken away, and one before a line end with the line end.
void appendHereText(QString& made, QStringView text)
{
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text[at];
        if (c == u'\\' && at + 1 < text.size()) {
            const QChar next = text[at + 1];
            if (next == u'$' || next == u'`' || next == u'\\' || next == u'\n') {
                if (next != u'\n')
                    made += next;
                ++at;
                continue;
            }
        }
        made += c;
    }
}

// A text with its "$(…)" and "`…`" (the `nested` ones, in order) replaced by what each
// printed in one of its readings, where that is known; the others stay as written. Also
// whether one substitution was the whole text. As the body of an unquoted here-document,
// the text between them loses the backslashes the shell takes away there.
std::pair<QString, bool> withPrintedText(const QString& text, const QStringList& nested, const QList<Stream>& printed,
                                         qsizetype reading, bool hereDocument = false)
{
    if (hereDocument && !text.contains(u'\\'))
        hereDocument = false;
    QString made;
    const auto literal = [&made, hereDocument](QStringView part) {
        if (hereDocument)
            appendHereText(made, part);
        else
            made += part;
    };
    qsizetype from = 0;
    bool whole = false;
    for (qsizetype i = 0; i < nested.size() && i < printed.size(); ++i) {
        // One whose decoded bytes are not known stays as written.
        if (!printed.at(i).knownText())
            continue;
        const QStringList& code = printed.at(i).code;
        const auto [at, size] = formAt(text, nested.at(i), from);
        if (at < 0)
            continue;
        literal(QStringView(text).sliced(from, at - from));
        made += pastedText(code.at(std::min(reading, code.size() - 1)));
        whole = at == 0 && size == text.size();
        from = at + size;
    }
    if (from == 0 && !hereDocument)
        return {text, false};
    literal(QStringView(text).sliced(from));
    return {made, whole};
}

// Whether a program word names a program: not a "{}" find or xargs left in place, nor
// holding a variable or a substitution, nor a process substitution.
bool namesAProgram(QStringView program)
{
    if (program.size() > 1 && (program[0] == u'<' || program[0] == u'>') && program[1] == u'(')
        return false;
    for (qsizetype at = 0; at < program.size(); ++at) {
        const QChar c = program[at];
        if (c == u'$' || c == u'`' || (c == u'{' && at + 1 < program.size() && program[at + 1] == u'}'))
            return false;
    }
    return true;
}

// Whether a word is glued from literal text and substitutions (or of several), one of
// which printed text that is known: the shell makes one word of them, which is not the
// word as written. A process substitution hands over a file name.
bool isGlued(const ShellWords::Word& word, const QList<Stream>& printed)
{
    const QString& text = word.text;
    if (word.nested.isEmpty() || (text.size() > 1 && (text[0] == u'<' || text[0] == u'>') && text[1] == u'('))
        return false;
    if (std::none_of(printed.cbegin(), printed.cend(), [](const Stream& each) { return each.knownText(); }))
        return false;
    if (word.nested.size() > 1)
        return true;
    const QString& inner = word.nested.constFirst();
    if (text.size() == inner.size() + 3 && text[0] == u'$' && text[1] == u'(' && text.back() == u')'
        && QStringView(text).sliced(2, inner.size()) == inner)
        return false;  // "$(…)" alone
    // One that does not close is not known to end the word.
    const auto [at, size] = formAt(text, inner, 0);
    return at >= 0 && (at != 0 || size != text.size());
}

// The words of a command as the shell hands them to its program, once for each reading of
// what its substitutions print: a "$(…)" or "`…`" whose printed text is known stands
// replaced by that text, and an unquoted word that is such a substitution alone is split
// into fields. Empty when no substitution printed any text.
QList<QStringList> expandedWords(const ShellWords::Command& command, const WordOutputs& outputs)
{
    qsizetype readings = 0;
    for (const QList<Stream>& word : outputs)
        readings = std::max(readings, readingsOf(word));
    QList<QStringList> expanded;
    for (qsizetype reading = 0; reading < readings; ++reading) {
        QStringList words;
        for (qsizetype w = 0; w < qsizetype(command.words.size()); ++w) {
            const ShellWords::Word& word = command.words[size_t(w)];
            if (w >= outputs.size() || outputs.at(w).isEmpty()) {
                words.append(word.text);
                continue;
            }
            const auto [text, whole] = withPrintedText(word.text, word.nested, outputs.at(w), reading);
            if (whole && !word.quoted)
                words += fields(text);
            else
                words.append(text);
        }
        expanded.append(std::move(words));
    }
    return expanded;
}

// The arguments of a call once for each reading of what the substitutions in its
// command's words print; the call's own as written where they printed no text.
QList<QStringList> argumentReadings(const Call& call, const ShellWords::Command& command, const WordOutputs& outputs)
{
    const QList<QStringList> expanded = expandedWords(command, outputs);
    if (expanded.isEmpty())
        return {call.arguments};
    QList<QStringList> readings;
    for (const QStringList& words : expanded) {
        const std::optional<Call> each = ShellPrograms::callOf(words);
        readings.append(each ? each->arguments : call.arguments);
    }
    return readings;
}

// Whether places of shell code lie inside one of the code's own command substitutions,
// whose reading reaches what stands there. Places asked in order are found in one pass.
class OwnSubstitutions {
public:
    explicit OwnSubstitutions(QStringView code) : m_code(code) {}

    bool inside(qsizetype at)
    {
        if (at < m_at)
            *this = OwnSubstitutions(m_code);
        for (; m_at < at; ++m_at) {
            const QChar c = m_code[m_at];
            // Letters, digits and blanks change nothing: only '"', '$', '\'', ')', '\\' and '`'.
            if (c.unicode() > u'`' || c.unicode() < u'"')
                continue;
            if (m_single) {
                m_single = c != u'\'';
            } else if (c == u'\\') {
                ++m_at;
            } else if (c == u'\'' && !m_quoted) {
                m_single = true;
            } else if (c == u'"') {
                m_quoted = !m_quoted;
            } else if (c == u'`') {
                m_backticks = !m_backticks;
            } else if (c == u'$' && m_at + 1 < m_code.size() && m_code[m_at + 1] == u'(') {
                m_quotedAround.append(m_quoted);
                m_quoted = false;
                ++m_at;
            } else if (c == u')' && !m_quoted && !m_quotedAround.isEmpty()) {
                m_quoted = m_quotedAround.back();
                m_quotedAround.removeLast();
            }
        }
        return m_backticks || !m_quotedAround.isEmpty();
    }

private:
    QStringView m_code;
    qsizetype m_at = 0;
    QVarLengthArray<bool, 8> m_quotedAround;  // for each substitution open, whether it opened in "…"
    bool m_single = false;
    bool m_quoted = false;
    bool m_backticks = false;
};

class Walker {
public:
    explicit Walker(qsizetype size) : m_budget(16 * size + 65'536) {}

    Found found;
    // Whether every command met was read: its program named, its code followed.
    bool whole = true;

    // Reads shell code as the shell that runs it does; returns what it writes to its
    // standard output. `pasted` holds the command substitutions that the shell handing
    // over this code expanded into it (their text as written): what they print became
    // part of the code, so it runs wherever they stand. Every other substitution is this
    // shell's own and runs as at the top level: its output runs only where a command
    // runs it. What the shell reads (`shellInput`) its commands read, as a group's do.
    Stream shell(QStringView text, int depth, const Pasting& pasted = {}, const Stream& shellInput = {})
    {
        Stream written;
        if (text.isEmpty() || !reaches(text.size(), depth))
            return written;
        struct Group {
            Stream input;
            Stream output;
        };
        std::vector<Group> groups;
        std::optional<Stream> closedGroup;
        // Where each substitution pasted into this code first stands among them.
        QHash<QString, qsizetype> pastedAt;
        // What the command before wrote, and how it was joined to the next.
        Stream previousOutput;
        bool piped = false;
        ShellWords::forEachCommand(text, [&](const ShellWords::Command& command) {
            Stream input = piped ? std::move(previousOutput) : (groups.empty() ? shellInput : groups.back().input);
            piped = command.next == ShellWords::Joint::pipe;
            previousOutput = Stream();
            Stream& output = previousOutput;

            const bool opensBrace = !command.words.empty() && command.words.front().text == u"{"_s;
            const bool closesBrace = !command.words.empty() && command.words.front().text == u"}"_s;
            if (command.words.empty() && command.next == ShellWords::Joint::open) {
                groups.push_back(Group{input, {}});  // "( … )": what it reads, its members read
                return true;
            }
            if (command.words.empty() && closedGroup) {
                output = *closedGroup;  // "( … ) |": the group writes the pipe
                closedGroup.reset();
            }
            if (opensBrace)
                groups.push_back(Group{input, {}});
            if (closesBrace && !groups.empty()) {
                output = groups.back().output;
                groups.pop_back();
            } else if (closesBrace || (command.next == ShellWords::Joint::close && groups.empty())) {
                whole = false;  // closes what it did not open
            }

            if (command.input) {
                const Stream given = hereInput(*command.input, depth);
                input.add(given);
            }
            const std::optional<Call> call =
                closesBrace && command.words.size() == 1 ? std::nullopt : ShellPrograms::call(command);
            const std::optional<Facts> facts = call ? std::optional<Facts>(factsOf(*call)) : std::nullopt;
            // The substitutions in a command's words run; what a substitution pasted into
            // this code prints is run too, and so is what those in the words of a command
            // that runs code print. A word that is itself part of the code the command
            // runs is read with that code, once: the substitutions this shell expands in
            // it are pasted into that code.
            const bool runsItsWords = facts && !facts->code.isEmpty();
            if (pastedAt.isEmpty() && !pasted.texts.isEmpty()) {
                for (qsizetype i = pasted.texts.size() - 1; i >= 0; --i)
                    pastedAt.insert(pasted.texts.at(i), i);
            }
            QStringList pastedIntoCode;
            WordOutputs wordOutputs;
            for (qsizetype w = 0; w < qsizetype(command.words.size()); ++w) {
                const ShellWords::Word& word = command.words[size_t(w)];
                if (word.nested.isEmpty())
                    continue;
                if (facts && facts->covered.contains(word.text)) {
                    pastedIntoCode += word.nested;
                    continue;
                }
                if (wordOutputs.isEmpty())
                    wordOutputs.resize(qsizetype(command.words.size()));
                // A process substitution hands over a file name, not its output.
                const bool process = word.text.startsWith(u"<("_s) || word.text.startsWith(u">("_s);
                for (const QString& inner : word.nested) {
                    const qsizetype pastedAs = pastedAt.value(inner, -1);
                    const bool wasPasted = pastedAs >= 0;
                    const Stream* given = wasPasted ? pasted.read(pastedAs) : nullptr;
                    const Stream inside = given ? *given : substitution(inner, depth + 1);
                    if (!process && (runsItsWords || wasPasted))
                        runsStream(inside);
                    wordOutputs[w].append(inside);
                }
            }
            if (call)
                judgeCall(*call, *facts, command, wordOutputs, {pastedIntoCode, {}}, input, output, depth);
            for (const QString& file : command.outputs)
                writeFile(file, output);
            const bool handedOn = command.next == ShellWords::Joint::pipe;
            if (!command.outputs.isEmpty())
                output = Stream();
            if (!handedOn) {
                if (!groups.empty())
                    groups.back().output.add(output);
                else
                    written.add(output);
            }
            if (command.next == ShellWords::Joint::close && !groups.empty()) {
                closedGroup = groups.back().output;
                groups.pop_back();
            }
            return !found.all();
        });
        return written;
    }

    // An interpreter's program: the patterns over all of it, and its strings read as the
    // shell commands it may run.
    void program(QStringView text, int depth, bool appleScript)
    {
        if (text.isEmpty() || !reaches(text.size(), depth))
            return;
        const QString code = text.toString();
        const Patterns& p = patterns();
        // Each form (the text, and the text without its quoting) by the patterns it may match.
        for (const QString& form : formsOf(code)) {
            if (!found.d3 && mayMention(form, {u"base64", u"openssl", u"xxd"}))
                found.d3 = p.d3.contains(form) || p.d3Substitution.contains(form);
            if (!found.d5 && mayMention(form, {u"dialog"}))
                found.d5 = (appleScript || p.osascript.contains(form)) && p.dialog.contains(form) && p.hiddenAnswer.contains(form);
            if (!found.d6 && mayMention(form, {u"security"}))
                found.d6 = keychainRead(form, true);
        }
        ShellWords::forEachCommand(code, [&](const ShellWords::Command& command) {
            for (const ShellWords::Word& word : command.words) {
                if (word.quoted)
                    shell(word.text, depth + 1);
                for (const QString& inner : word.nested)
                    shell(inner, depth + 1);
            }
            return true;
        });
    }

    // What the text wrote into a shell start-up file or a launch item runs there: at
    // every shell start, at login or start-up. It is judged once the whole text is read,
    // as that file holds all of it.
    void runWrittenPlaces()
    {
        // The code judged here may write further files: the places are those of the text.
        const QHash<QString, RunPlace> places = m_runPlaces;
        for (auto place = places.cbegin(); place != places.cend() && !found.all(); ++place) {
            const Stream written = m_files.value(place.key());
            const bool startup = place.value() == RunPlace::shellStartup;
            const bool edited = m_launchEdits.contains(place.key());
            runsLater(written, [&] {
                for (const QString& text : written.code) {
                    if (startup)
                        shell(text, 1);
                    else if (!edited)
                        runsLaunchItem(RunPlaces::launchItemRun(text));
                }
            });
        }
        const QHash<QString, RunPlaces::LaunchProgram> edits = m_launchEdits;
        for (auto edited = edits.cbegin(); edited != edits.cend() && !found.all(); ++edited) {
            const auto place = places.constFind(edited.key());
            const bool launchItem = place != places.cend() ? place.value() == RunPlace::launchItem
                                                           : RunPlaces::isLaunchItemFile(edited.key());
            if (!launchItem)
                continue;
            runsLaunchItem(edited->run());
            // What was put among arguments this reading cannot see is judged as the
            // command line it may be.
            for (const QString& argument : edited->placed)
                shell(argument, 1);
        }
    }

private:
    // What launchd runs: the words, each quoted, read as a shell line.
    void runsLaunchItem(const QStringList& run)
    {
        QStringList runWords;
        for (const QString& word : run)
            runWords.append(ShellQuote::word(word));
        if (!runWords.isEmpty())
            shell(runWords.join(u' '), 1);
    }

    bool spend(qsizetype characters)
    {
        if (m_budget < characters)
            return false;
        m_budget -= characters;
        return true;
    }

    // Whether code this deep and this long is read; code nested deeper than the reading
    // follows, or beyond what it reads of one text, is not.
    bool reaches(qsizetype characters, int depth)
    {
        if (depth <= CommandRuns::maxDepth && spend(characters))
            return true;
        whole = false;
        return false;
    }

    void runsStream(const Stream& stream)
    {
        found.d2 = found.d2 || stream.download;
        found.d3 = found.d3 || stream.decoded;
    }

    // What a place that runs later (a start-up file, the crontab, a launch item) was given,
    // its text read by `read` as that place runs it: downloaded bytes run there, and so do
    // decoded bytes not known as text. Decoded text that is known is judged for what it
    // says there, as the same text written plainly; where that breaks a rule, hidden code
    // was decoded to run there.
    void runsLater(const Stream& stream, const std::function<void()>& read)
    {
        found.d2 = found.d2 || stream.download;
        const bool knownText = stream.knownText() && std::all_of(stream.code.cbegin(), stream.code.cend(), isText);
        if (!stream.decoded || !knownText) {
            found.d3 = found.d3 || stream.decoded;
            read();
            return;
        }
        const Found before = found;
        found = {};
        read();
        const bool breaks = found != Found{};
        found.merge(before);
        found.d3 = found.d3 || breaks;
    }

    // A here-document's or here-string's text: its substitutions run as the shell reads
    // it, and what they print stands in their places.
    Stream hereInput(const ShellWords::Word& word, int depth)
    {
        Stream given;
        QList<Stream> printed;
        for (const QString& inner : word.nested) {
            printed.append(shell(inner, depth + 1));
            given.download = given.download || printed.constLast().download;
            given.decoded = given.decoded || printed.constLast().decoded;
        }
        const qsizetype readings = std::max<qsizetype>(readingsOf(printed), 1);
        for (qsizetype reading = 0; reading < readings; ++reading) {
            Stream text;
            text.code.append(withPrintedText(word.text, word.nested, printed, reading, !word.quoted).first);
            given.either(text);
        }
        return given;
    }

    // What the reading needs of a call, worked out once: its program's name and kind, and
    // the code it runs (a shell's or an interpreter's inline program, eval's words, …).
    struct Facts {
        QString name;
        Kind kind = Kind::other;
        std::optional<QString> inlineCode;
        QStringList code;
        QStringList covered;  // the words the code is made of
    };

    static Facts factsOf(const Call& call)
    {
        Facts facts;
        facts.name = ShellPrograms::name(call.program);
        facts.kind = ShellPrograms::kind(call.program);
        if (facts.kind != Kind::other && facts.kind != Kind::source)
            facts.inlineCode = ShellPrograms::inlineProgram(call);
        if (facts.inlineCode) {
            facts.code.append(*facts.inlineCode);
            // A shell reads its program as code again; another interpreter's program is
            // what the outer shell's substitutions made it.
            if (facts.kind == Kind::shell)
                facts.covered = ShellPrograms::inlineProgramWords(call);
        }
        const QStringList deferred = deferredCode(facts.name, call);
        if (!deferred.isEmpty() || facts.name == u"parallel"_s) {
            facts.code += deferred;
            facts.covered += call.arguments;
        }
        return facts;
    }

    bool keychainRead(const QString& text, bool needsTool) const
    {
        const Patterns& p = patterns();
        if (needsTool && !p.security.contains(text))
            return false;
        if (p.dumpKeychain.contains(text))
            return true;
        return p.findGenericPassword.contains(text) && (p.browserKey.contains(text) || p.browserAccount.contains(text));
    }

    // A file run as a program or script: what was downloaded or decoded into it, and the
    // code printed into it.
    void runsFile(const QString& file, int depth)
    {
        if (m_files.isEmpty())
            return;
        const auto written = m_files.constFind(fileKey(file));
        if (written == m_files.cend())
            return;
        const Stream stream = *written;
        runsStream(stream);
        for (const QString& code : stream.code)
            shell(code, depth + 1);
    }

    // A property list edited by PlistBuddy or plutil: what the edits make it run,
    // starting from what the text wrote into it before, if anything.
    RunPlaces::LaunchProgram& editedLaunchItem(const QString& file)
    {
        const QString key = fileKey(file);
        auto edited = m_launchEdits.find(key);
        if (edited == m_launchEdits.end()) {
            const QStringList written = m_files.value(key).code;
            RunPlaces::LaunchProgram item = RunPlaces::launchProgram(written.value(0));
            item.wholeList = !written.isEmpty();
            edited = m_launchEdits.insert(key, item);
        }
        return *edited;
    }

    // The property lists "launchctl load" and "launchctl bootstrap DOMAIN" are given.
    static QStringList loadedLaunchItems(const QStringList& arguments)
    {
        const QString verb = arguments.value(0);
        QStringList files;
        if (verb == u"bootstrap"_s) {
            files = arguments.mid(2);
        } else if (verb == u"load"_s) {
            for (qsizetype i = 1; i < arguments.size(); ++i) {
                const QString& word = arguments.at(i);
                if (word == u"-S"_s || word == u"-D"_s)
                    ++i;
                else if (!word.startsWith(u'-'))
                    files.append(word);
            }
        }
        return files;
    }

    // cp, mv, ditto or install of property lists into a launch folder (or over a launch
    // item): each copy holds what the text wrote or edited into its original, and is a
    // launch item.
    void copyIntoLaunchFolder(const QString& name, const QStringList& arguments)
    {
        if (m_files.isEmpty() && m_launchEdits.isEmpty())
            return;
        QStringList operands;
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            const QString& word = arguments.at(i);
            const bool valueFollows = name == u"install"_s
                                      && (word == u"-m"_s || word == u"-o"_s || word == u"-g"_s || word == u"-f"_s
                                          || word == u"-B"_s);
            if (valueFollows)
                ++i;
            else if (!word.startsWith(u'-') || word == u"-"_s)
                operands.append(word);
        }
        if (operands.size() < 2)
            return;
        QString target = operands.takeLast();
        const bool intoFolder = RunPlaces::isLaunchFolder(target);
        if (!intoFolder && (operands.size() != 1 || !RunPlaces::isLaunchItemFile(target)))
            return;
        while (intoFolder && target.endsWith(u'/'))
            target.chop(1);
        for (const QString& source : std::as_const(operands)) {
            const QString from = fileKey(source);
            const std::optional<Stream> written =
                m_files.contains(from) ? std::optional<Stream>(m_files.value(from)) : std::nullopt;
            const std::optional<RunPlaces::LaunchProgram> edited =
                m_launchEdits.contains(from) ? std::optional(m_launchEdits.value(from)) : std::nullopt;
            if (!written && !edited)
                continue;
            const QString to = fileKey(intoFolder ? target + u'/' + source.section(u'/', -1) : target);
            if (written)
                m_files.insert(to, *written);
            else
                m_files.remove(to);
            if (edited)
                m_launchEdits.insert(to, *edited);
            else
                m_launchEdits.remove(to);
            m_runPlaces.insert(to, RunPlace::launchItem);
        }
    }

    void writeFile(const QString& file, const Stream& stream)
    {
        if (file.isEmpty() || file == u"/dev/null"_s || stream.isEmpty())
            return;
        const QString key = fileKey(file);
        m_files[key].add(stream);
        if (RunPlaces::isShellStartupFile(file))
            m_runPlaces.insert(key, RunPlace::shellStartup);
        else if (RunPlaces::isLaunchItemFile(file))
            m_runPlaces.insert(key, RunPlace::launchItem);
    }

    // The lines of a crontab, each command run on its schedule.
    void runsCrontab(const Stream& table, int depth)
    {
        runsLater(table, [&] {
            for (const QString& text : table.code) {
                for (const QStringView line : QStringView(text).tokenize(u'\n')) {
                    if (line.trimmed().startsWith(u'#'))
                        continue;
                    if (const std::optional<QString> command = RunPlaces::crontabCommand(line))
                        shell(*command, depth + 1);
                }
            }
        });
    }

    // The table "crontab" installs: its file, or "-" for its standard input; absent when it
    // lists, edits or removes the table instead.
    static std::optional<QString> installedCrontab(const Call& call)
    {
        const QStringList& words = call.arguments;
        for (qsizetype i = 0; i < words.size(); ++i) {
            const QString& word = words.at(i);
            if (word == u"-u"_s) {
                ++i;
            } else if (word == u"-"_s || !word.startsWith(u'-')) {
                return word;
            } else if (word.contains(u'l') || word.contains(u'e') || word.contains(u'r')) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    void downloadTo(const QStringList& files)
    {
        for (const QString& file : files) {
            const QString key = fileKey(file);
            if (!m_downloadTargets.contains(key)) {
                m_downloadTargets.insert(key);
                // More files than this in one text count as download-and-run.
                if (m_downloadTargets.size() > ProtectionRules::maxDownloadTargets)
                    found.d2 = true;
            }
            Stream stream;
            stream.download = true;
            writeFile(file, stream);
        }
    }

    // What a shell, source or interpreter runs as its program: downloaded or decoded
    // bytes, and code read as that program's. Returns what a shell's program writes.
    Stream runsAsProgram(const Stream& stream, Kind kind, int depth)
    {
        runsStream(stream);
        Stream written;
        for (const QString& code : stream.code) {
            if (kind == Kind::shell || kind == Kind::source)
                written.either(shell(code, depth + 1));
            else
                program(code, depth + 1, kind == Kind::osascript);
        }
        return written;
    }

    // The script a shell, interpreter or source runs, when it is a process substitution:
    // what that prints is run, and the code printed into it is read as that program's.
    Stream runsSubstitution(const ShellWords::Command& command, const WordOutputs& wordOutputs, const QString& operand,
                            Kind kind, int depth)
    {
        for (qsizetype w = 0; w < qsizetype(command.words.size()); ++w) {
            const ShellWords::Word& word = command.words[size_t(w)];
            if (word.text == operand && word.text.startsWith(u"<("_s))
                return runsAsProgram(wordOutput(wordOutputs, w), kind, depth);
        }
        return {};
    }

    // A command substitution in the place of the program a command runs, itself or
    // through find -exec, xargs or a wrapper: what it downloads or decodes is run, and
    // the words it prints are the program and its first arguments, the call's own
    // arguments after them. That command reads the call's input and writes its output;
    // where it is the command's own (not one among its words), the command's redirections
    // and other substitutions are its too.
    void runsProgramSubstitution(const ShellWords::Command& command, const WordOutputs& wordOutputs, const Call& call,
                                 bool ownCommand, const Stream& input, Stream& output, int depth)
    {
        if (!call.program.startsWith(u"$("_s) && !call.program.startsWith(u'`'))
            return;
        for (qsizetype w = 0; w < qsizetype(command.words.size()); ++w) {
            const ShellWords::Word& word = command.words[size_t(w)];
            if (word.text != call.program)
                continue;
            const Stream printed = wordOutput(wordOutputs, w);
            runsStream(printed);
            if (printed.code.isEmpty() || depth >= CommandRuns::maxDepth) {
                whole = false;  // a program not known
                return;
            }
            for (const QString& text : printed.code) {
                // Quoted, the text is one word; unquoted, its fields.
                QStringList words = word.quoted ? QStringList{pastedText(text).toString()} : fields(text);
                words += call.arguments;
                const std::optional<Call> printedCall = ShellPrograms::callOf(words);
                if (!printedCall)
                    continue;
                if (ownCommand)
                    judgeCall(*printedCall, factsOf(*printedCall), command, wordOutputs, {}, input, output, depth + 1);
                else
                    judgeCall(*printedCall, factsOf(*printedCall), ShellWords::Command{}, {}, {}, input, output, depth + 1);
            }
            return;
        }
    }

    // A command whose word env's -S splits holds substitutions: the outer shell put what
    // they print in before env split the word (in env's own quotes too), so the command is
    // read again from its words as expanded, behind the same wrappers; what one whose text
    // is not known downloads or decodes in the program's place is run.
    bool runsSplitWord(const ShellWords::Command& command, const WordOutputs& wordOutputs, const Call& call,
                       const Stream& input, Stream& output, int depth)
    {
        if (wordOutputs.isEmpty() || depth >= CommandRuns::maxDepth)
            return false;
        const qsizetype w = splitWord(command, splitWords(command), call);
        if (w < 0)
            return false;
        runsSplitProgram(command, wordOutputs, call, w);
        runsExpanded(command, wordOutputs, call, input, output, depth);
        return true;
    }

    // A command with a word glued from literal text and what a substitution prints
    // (w$(printf ge)t): the shell hands the program the word it makes, so the command is
    // read again from its words as expanded, and what a substitution glued into the
    // program's word downloads or decodes is run. Printing commands and those that edit,
    // load or copy property lists read their words so already.
    bool runsGluedWords(const ShellWords::Command& command, const WordOutputs& wordOutputs, const Call& call,
                        const Facts& facts, const Stream& input, Stream& output, int depth)
    {
        if (wordOutputs.isEmpty() || depth >= CommandRuns::maxDepth || isPrinter(facts.name) || readsExpandedWords(facts.name))
            return false;
        QVarLengthArray<qsizetype, 4> glued;
        for (qsizetype w = 0; w < qsizetype(command.words.size()) && w < wordOutputs.size(); ++w) {
            if (isGlued(command.words[size_t(w)], wordOutputs.at(w)))
                glued.append(w);
        }
        if (glued.isEmpty())
            return false;
        for (const qsizetype w : glued) {
            if (command.words[size_t(w)].text == call.program)
                runsStream(wordOutput(wordOutputs, w));
        }
        runsExpanded(command, wordOutputs, call, input, output, depth);
        return true;
    }

    // What a substitution of the word env's -S splits downloads or decodes where it stands
    // in the program's place of the command the call runs.
    void runsSplitProgram(const ShellWords::Command& command, const WordOutputs& wordOutputs, const Call& call, qsizetype w)
    {
        if ((!call.program.startsWith(u"$("_s) && !call.program.startsWith(u'`')) || w >= wordOutputs.size())
            return;
        const ShellWords::Word& split = command.words[size_t(w)];
        for (qsizetype i = 0; i < split.nested.size() && i < wordOutputs.at(w).size(); ++i) {
            const QString& inner = split.nested.at(i);
            if ((u"$("_s + inner).startsWith(call.program) || (u'`' + inner + u'`').startsWith(call.program)) {
                runsStream(wordOutputs.at(w).at(i));
                break;
            }
        }
    }

    // The command read again from its words as the outer shell expanded them, where what
    // its substitutions print is in a word env's -S splits.
    void runsExpanded(const ShellWords::Command& command, const WordOutputs& wordOutputs, const Call& call,
                      const Stream& input, Stream& output, int depth)
    {
        const Pasting pasted = pastingOf(command, wordOutputs);
        for (const QStringList& words : expandedWords(command, wordOutputs)) {
            const std::optional<Call> expanded = ShellPrograms::callOf(words);
            if (expanded && *expanded != call)
                judgeCall(*expanded, factsOf(*expanded), ShellWords::Command{}, {}, pasted, input, output, depth + 1);
        }
    }

    // A command substitution's text read as the shell that expands it does. One pasted
    // into code handed over, and not read yet, is read once, wherever the reading of
    // that code reaches it first.
    Stream substitution(const QString& text, int depth)
    {
        const qsizetype pasted = pastedIndex(text);
        if (pasted < 0)
            return shell(text, depth);
        if (m_pasted.at(pasted).printed)
            return *m_pasted.at(pasted).printed;
        const Stream read = shell(text, depth);
        // Those the reading added meanwhile are gone again: the place is the same.
        m_pasted[pasted].printed = read;
        return read;
    }

    // Where a text is among the pasted substitutions; -1 when it is not.
    qsizetype pastedIndex(const QString& text) const
    {
        return m_pastedAt.isEmpty() ? -1 : m_pastedAt.value(text, -1);
    }

    // Code a call hands to a shell. The outer shell runs the substitutions it pasted into
    // the code before the call, wherever they stand in it (in its quotes too): each is
    // read where the reading of the code reaches it, or after it.
    Stream runsCode(const QString& code, int depth, const Pasting& pasting, const Stream& input = {})
    {
        const qsizetype waiting = m_pasted.size();  // those pasted here and not read yet follow
        for (qsizetype i = 0; i < pasting.texts.size(); ++i) {
            if (!pasting.read(i) && pastedIndex(pasting.texts.at(i)) < 0) {
                m_pastedAt.insert(pasting.texts.at(i), m_pasted.size());
                m_pasted.append(PastedText{pasting.texts.at(i), std::nullopt});
            }
        }
        Stream written = shell(code, depth + 1, pasting, input);
        Pasting read{pasting.texts, {}};  // with what each printed
        read.printed.resize(pasting.texts.size());
        bool printsCode = false;
        OwnSubstitutions own(code);
        for (qsizetype i = 0; i < pasting.texts.size(); ++i) {
            const QString& text = pasting.texts.at(i);
            if (const Stream* known = pasting.read(i)) {
                read.printed[i] = *known;
            } else if (const qsizetype pasted = pastedIndex(text); pasted >= 0) {
                std::optional<Stream> printed = m_pasted.at(pasted).printed;
                // One the reading of the code did not reach stands in its quotes or
                // comments, and is read now, as the outer shell runs it; or in a
                // substitution of the code's own too deep to be read, and is left as that
                // one is.
                if (!printed) {
                    if (depth + 2 > CommandRuns::maxDepth)
                        continue;
                    const qsizetype at = pastedAt(code, text);
                    if (at >= 0 && own.inside(at))
                        continue;
                    printed = shell(text, depth + 2);
                    m_pasted[pasted].printed = printed;
                }
                read.printed[i] = printed;
            } else {
                continue;
            }
            printsCode = printsCode || !read.printed.at(i)->code.isEmpty();
        }
        for (qsizetype i = waiting; i < m_pasted.size(); ++i)
            m_pastedAt.remove(m_pasted.at(i).text);
        m_pasted.resize(waiting);
        if (printsCode)
            written.either(runsWithPrintedText(code, depth, read, input));
        return written;
    }

    // The text printf, echo or a file printed into a substitution pasted into code is part
    // of the code in its place: the code read with each such text there.
    Stream runsWithPrintedText(const QString& code, int depth, const Pasting& pasted, const Stream& input)
    {
        // What each substitution may print, once for each text, and where its "$(…)" or
        // "`…`" stands in the code. They were pasted in the order they stand in, each
        // where it was written: one is looked for after the one before, and from the
        // start only where it is not there. One standing inside another is part of that
        // one, whose output takes its place whole.
        struct Occurrence {
            qsizetype at;
            qsizetype size;
            qsizetype place;
        };
        QList<QStringList> places;
        QHash<QString, qsizetype> placeOf;
        QList<Occurrence> occurrences;
        qsizetype from = 0;
        for (qsizetype i = 0; i < pasted.texts.size(); ++i) {
            const Stream* printed = pasted.read(i);
            const QString& text = pasted.texts.at(i);
            if (!printed || printed->code.isEmpty())
                continue;
            auto [at, size] = formAt(code, text, from);
            if (at < 0 && from > 0)
                std::tie(at, size) = formAt(code, text, 0);
            if (at < 0)
                continue;
            from = std::max(from, at + size);
            auto place = placeOf.constFind(text);
            if (place == placeOf.cend()) {
                place = placeOf.insert(text, places.size());
                places.append(printed->code);
            }
            occurrences.append(Occurrence{at, size, *place});
        }
        if (places.isEmpty())
            return {};
        std::sort(occurrences.begin(), occurrences.end(),
                  [](const Occurrence& a, const Occurrence& b) { return a.at < b.at; });
        // Every place with its first text, then each other text of a place in turn.
        const auto reading = [&places, &occurrences, &code](qsizetype changed, qsizetype text) {
            QString pastedCode;
            pastedCode.reserve(code.size());
            qsizetype next = 0;
            for (const Occurrence& each : std::as_const(occurrences)) {
                if (each.at < next)
                    continue;
                pastedCode += QStringView(code).sliced(next, each.at - next);
                pastedCode += pastedText(places.at(each.place).at(each.place == changed ? text : 0));
                next = each.at + each.size;
            }
            pastedCode += QStringView(code).sliced(next);
            return pastedCode;
        };
        Stream written;
        int readings = 0;
        if (readings++ < maxReadings)
            written.either(shell(reading(-1, 0), depth + 1, pasted, input));
        for (qsizetype p = 0; p < places.size(); ++p) {
            for (qsizetype text = 1; text < places.at(p).size() && readings++ < maxReadings; ++text)
                written.either(shell(reading(p, text), depth + 1, pasted, input));
        }
        return written;
    }

    void judgeCall(const Call& call, const Facts& facts, const ShellWords::Command& command,
                   const WordOutputs& wordOutputs, const Pasting& pasting, const Stream& input, Stream& output,
                   int depth)
    {
        if (depth > CommandRuns::maxDepth) {
            whole = false;
            return;
        }
        const QString& name = facts.name;
        const Kind kind = facts.kind;

        runsProgramSubstitution(command, wordOutputs, call, true, input, output, depth);
        const bool readAgain = runsSplitWord(command, wordOutputs, call, input, output, depth)
                               || runsGluedWords(command, wordOutputs, call, facts, input, output, depth);
        const bool substitution = call.program.startsWith(u"$("_s) || call.program.startsWith(u'`');
        if (!readAgain && !substitution && !namesAProgram(call.program))
            whole = false;

        // What it reads from its standard input, when it runs that; a shell's program writes
        // to its output.
        if (kind != Kind::other && ShellPrograms::readsProgramFromInput(call))
            output.add(runsAsProgram(input, kind, depth));

        // Files it runs.
        runsFile(call.program, depth);
        if (kind != Kind::other) {
            if (const std::optional<QString> script = ShellPrograms::scriptOperand(call)) {
                runsFile(*script, depth);
                output.add(runsSubstitution(command, wordOutputs, *script, kind, depth));
            }
        }
        if (name == u"chmod"_s) {
            bool executable = false;
            for (const QString& argument : call.arguments) {
                if (!executable && !argument.startsWith(u'-'))
                    executable = isExecutableMode(argument);
                else if (executable)
                    runsFile(argument, depth);
            }
        } else if (name == u"open"_s) {
            for (qsizetype i = 0; i < call.arguments.size(); ++i) {
                const QString& argument = call.arguments.at(i);
                if (argument == u"-a"_s || argument == u"-b"_s)
                    ++i;
                else if (!argument.startsWith(u'-') && !opensAsDocument(argument))
                    runsFile(argument, depth);
            }
        } else if (name == u"installer"_s) {
            for (qsizetype i = 0; i + 1 < call.arguments.size(); ++i) {
                if (call.arguments.at(i) == u"-pkg"_s || call.arguments.at(i) == u"-package"_s)
                    runsFile(call.arguments.at(i + 1), depth);
            }
        } else if (name == u"crontab"_s) {
            // The table it installs runs on every tick.
            if (const std::optional<QString> table = installedCrontab(call)) {
                const bool fromInput = ShellPrograms::isStandardInput(*table);
                runsCrontab(fromInput ? input : m_files.value(fileKey(*table)), depth);
            }
        } else if (readsExpandedWords(name)) {
            // What it gives a property list to run runs at login or start-up once the list
            // is a launch item; the outer shell has put what its substitutions print into
            // its words.
            for (const QStringList& arguments : argumentReadings(call, command, wordOutputs))
                editsLaunchItems(name, arguments, input);
        }

        // Code it runs; a shell's commands read its input.
        if (facts.inlineCode && kind == Kind::shell) {
            output.add(runsCode(*facts.inlineCode, depth, pasting, input));
        } else if (facts.inlineCode) {
            found.d2 = found.d2 || fetchesAndRuns(call, *facts.inlineCode);
            program(*facts.inlineCode, depth + 1, kind == Kind::osascript);
        }
        for (qsizetype i = facts.inlineCode ? 1 : 0; i < facts.code.size(); ++i)
            output.add(runsCode(facts.code.at(i), depth, pasting));
        if (name == u"parallel"_s)
            runsParallelJobs(call, pasting, input, output, depth);
        bool runsWithin = false;  // its output is that of the commands among its words
        if (!takesText(name)) {
            const QList<QStringList> within = commandsWithin(name, call);
            // The substitutions of its words are this shell's: what they print is pasted
            // into the code of a command among them, and is the command where it stands
            // in the program's place.
            const Pasting nestedInWords = within.isEmpty() ? Pasting() : pastingOf(command, wordOutputs);
            // find's and script's commands read its input and write to its output; xargs'
            // take what it reads as their words and write to its output.
            const bool readsInput = name == u"find"_s || name == u"script"_s;
            const bool handsOutput = readsInput || name == u"xargs"_s;
            const Stream innerInput = readsInput ? input : Stream();
            Stream ignored;
            Stream& innerOutput = handsOutput ? output : ignored;
            // The words env's -S splits among the command's, with substitutions: the outer
            // shell put what they print into them before the command ran one among its words.
            const QList<qsizetype> splitting =
                within.isEmpty() || wordOutputs.isEmpty() || depth >= CommandRuns::maxDepth ? QList<qsizetype>()
                                                                                          : splitWords(command);
            for (const QStringList& words : within) {
                const QList<QStringList> commands =
                    name == u"xargs"_s ? xargsCommands(words, readXargs(call.arguments), input)
                                           : QList<QStringList>{words};
                for (const QStringList& each : commands) {
                    if (const std::optional<Call> inner = ShellPrograms::callOf(each)) {
                        runsProgramSubstitution(command, wordOutputs, *inner, false, innerInput, innerOutput, depth);
                        if (!splitting.isEmpty() && (inner->program.startsWith(u"$("_s) || inner->program.startsWith(u'`'))) {
                            if (const qsizetype w = splitWord(command, splitting, *inner); w >= 0)
                                runsSplitProgram(command, wordOutputs, *inner, w);
                        }
                        judgeCall(*inner, factsOf(*inner), ShellWords::Command{}, {}, nestedInWords, innerInput,
                                  innerOutput, depth + 1);
                    }
                }
            }
            // The whole command is read again as expanded, once.
            if (!splitting.isEmpty())
                runsExpanded(command, wordOutputs, call, input, output, depth);
            runsWithin = handsOutput && !within.isEmpty();
        }
        if (name == u"security"_s && !found.d6)
            found.d6 = anyForm(call.arguments.join(u' '), [this](const QString& form) { return keychainRead(form, false); });

        // What it writes.
        if (isDownloader(name)) {
            output.download = true;
            downloadTo(downloadTargets(name, call) + command.outputs);
        } else if (isDecoder(name, call)) {
            const Stream decoded = decoderOutput(name, call, input);
            output.add(decoded);
            for (const QString& target : decoderTargets(name, call))
                writeFile(target, decoded);
        } else if (passesOn(name, call)) {
            const bool keeps = keepsText(name, call);
            output.add(keeps ? input : changed(input));
            for (const QString& argument : call.arguments) {
                if (argument.startsWith(u'-'))
                    continue;
                if (name == u"tee"_s) {
                    writeFile(argument, input);
                } else if (const auto written = m_files.constFind(fileKey(argument)); written != m_files.cend()) {
                    output.add(keeps ? *written : changed(*written));
                }
            }
        } else if (isPrinter(name)) {
            // The outer shell has put what its substitutions print into its words.
            Stream printed;
            for (const QStringList& arguments : argumentReadings(call, command, wordOutputs)) {
                Stream reading;
                reading.code = printedTexts(name, arguments);
                printed.either(reading);
            }
            output.add(printed);
        } else if (kind == Kind::other && !takesText(name) && !runsWithin && depth < CommandRuns::maxDepth) {
            // A program this reading does not know may be a wrapper that runs the rest of
            // its words (proxychains4 -q curl …): a download among them is its output.
            const auto download = std::find_if(call.arguments.cbegin(), call.arguments.cend(), [](const QString& word) {
                const bool named = word.endsWith(u"curl"_s, Qt::CaseInsensitive) || word.endsWith(u"wget"_s, Qt::CaseInsensitive);
                return named && isDownloader(ShellPrograms::name(word));
            });
            if (download != call.arguments.cend()) {
                const QStringList rest(download, call.arguments.cend());
                const Call inner{rest.constFirst(), rest.mid(1)};
                judgeCall(inner, factsOf(inner), ShellWords::Command{}, {}, {}, input, output, depth + 1);
            }
        }
    }

    // GNU parallel's jobs, made from its words as the outer shell expanded them (the
    // substitutions pasted into them): each runs through a shell and writes to its output,
    // or with --dry-run is printed there. Without a command each line it reads is a command
    // line; with one, the lines fill it where they are known.
    void runsParallelJobs(const Call& call, const Pasting& pasting, const Stream& input, Stream& output, int depth)
    {
        ParallelJobs::Reading reading = ParallelJobs::read(call.arguments);
        reading.substitutions = pasting.texts;
        const bool linesRun = reading.readsInput() && reading.command.isEmpty();
        QStringList jobs = ParallelJobs::commands(reading);
        if (reading.readsInput() && !linesRun && input.knownText()) {
            for (const QString& text : input.code)
                jobs += ParallelJobs::commands(reading, text);
        }
        if (reading.dryRun) {
            Stream printed;
            if (!jobs.isEmpty())
                printed.code.append(jobs.join(u'\n') + u'\n');
            output.add(linesRun ? input : printed);
            return;
        }
        for (const QString& each : std::as_const(jobs))
            output.add(runsCode(each, depth, pasting));
        if (linesRun)
            output.add(runsAsProgram(input, Kind::shell, depth));
    }

    // What PlistBuddy, plutil or "defaults" give a property list to run, the property lists
    // "launchctl" loads, and those cp, mv, ditto or install put into a launch folder.
    void editsLaunchItems(const QString& name, const QStringList& arguments, const Stream& input)
    {
        if (name == u"plistbuddy"_s) {
            const RunPlaces::PlistBuddyCall edit = RunPlaces::plistBuddyCall(arguments);
            if (edit.file.isEmpty())
                return;
            RunPlaces::LaunchProgram& item = editedLaunchItem(edit.file);
            if (!edit.commands.isEmpty()) {
                for (const QString& each : edit.commands)
                    RunPlaces::editWithPlistBuddy(item, each);
                return;
            }
            // Without -c it reads its commands, one a line, from its input.
            for (const QString& text : input.code) {
                for (const QStringView line : QStringView(text).tokenize(u'\n'))
                    RunPlaces::editWithPlistBuddy(item, line);
            }
        } else if (name == u"plutil"_s) {
            if (const std::optional<RunPlaces::PlutilEdit> edit = RunPlaces::plutilEdit(arguments)) {
                for (const QString& file : edit->files)
                    RunPlaces::editWithPlutil(editedLaunchItem(file), *edit);
            }
        } else if (name == u"defaults"_s) {
            if (const std::optional<RunPlaces::DefaultsEdit> edit = RunPlaces::defaultsEdit(arguments))
                RunPlaces::editWithDefaults(editedLaunchItem(edit->file), *edit);
        } else if (name == u"launchctl"_s) {
            // The property lists it loads are launch items from then on.
            for (const QString& file : loadedLaunchItems(arguments)) {
                const QString key = fileKey(file);
                if (!m_runPlaces.contains(key))
                    m_runPlaces.insert(key, RunPlace::launchItem);
            }
        } else {
            copyIntoLaunchFolder(name, arguments);
        }
    }

    // An interpreter's one-line program that fetches an address and runs what it fetched.
    static bool fetchesAndRuns(const Call& call, const QString& code)
    {
        const Kind kind = ShellPrograms::kind(call.program);
        if (kind != Kind::python && kind != Kind::perl && kind != Kind::ruby && kind != Kind::node)
            return false;
        if (!mayMention(code, {u"://"}))
            return false;
        const Patterns& p = patterns();
        if (!p.programAddress.contains(code) || !p.programRun.contains(code))
            return false;
        if (p.programFetch.contains(code))
            return true;
        // The fetching module may be named in an option (perl -MLWP::Simple, ruby -rnet/http).
        return std::any_of(call.arguments.cbegin(), call.arguments.cend(), [&p](const QString& argument) {
            return argument.startsWith(u'-') && argument.size() > 2 && p.programFetch.contains(QStringView(argument).mid(2));
        });
    }

    enum class RunPlace { shellStartup, launchItem };

    qsizetype m_budget;
    QHash<QString, Stream> m_files;  // files written, by key, and what they hold
    QHash<QString, RunPlace> m_runPlaces;  // the files written that run later, by key
    QHash<QString, RunPlaces::LaunchProgram> m_launchEdits;  // launch items edited, by key
    // The substitutions pasted into code being read, with what each printed once read;
    // those of the code read innermost come last.
    struct PastedText {
        QString text;
        std::optional<Stream> printed;
    };
    QList<PastedText> m_pasted;
    QHash<QString, qsizetype> m_pastedAt;  // where each stands in m_pasted
    QSet<QString> m_downloadTargets;
};

} // namespace

bool CommandRuns::mayMention(QStringView text, std::initializer_list<QStringView> words)
{
    for (const QChar character : text) {
        if (character.unicode() >= 0x80)
            return true;
    }
    // A place whose letter begins none of the words is passed over at one look.
    std::array<bool, 0x80> begins{};
    for (const QStringView word : words) {
        if (!word.isEmpty() && word.front().unicode() < 0x80)
            begins[word.front().unicode()] = true;
    }
    for (qsizetype at = 0; at < text.size(); ++at) {
        char16_t first = text[at].unicode();
        if (first >= u'A' && first <= u'Z')
            first = char16_t(first + 32);
        if (!begins[first])
            continue;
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

bool CommandRuns::patternsValid()
{
    const Patterns& p = patterns();
    const Regex* all[] = {&p.d3,           &p.d3Substitution, &p.osascript,           &p.dialog,
                          &p.hiddenAnswer, &p.security,       &p.dumpKeychain,        &p.findGenericPassword,
                          &p.browserKey,   &p.browserAccount, &p.programAddress,      &p.programFetch,
                          &p.programRun,   &p.executableMode, &p.octalExecutableMode};
    return std::all_of(std::begin(all), std::end(all), [](const Regex* regex) { return regex->isValid(); });
}

CommandRuns::Reading CommandRuns::judge(QStringView text)
{
    // Every rule needs a program or an address named in the text, as the shell reads it
    // (quotes and backslashes gone); a name spelt in "$'…'" escapes, or in the escapes
    // printf and echo decode, may hide one.
    if (!text.contains(u"$'") && !PrintedText::spellsByCode(text)) {
        const QString plain = ProtectionRules::unquoted(text.toString());
        if (!mayMention(plain, {u"curl", u"wget", u"://", u"base64", u"basenc", u"base32", u"openssl", u"xxd", u"osascript", u"security"}))
            return {Found{}, true, false};
    }
    Walker walker(text.size());
    walker.shell(text, 0);
    walker.runWrittenPlaces();
    return {walker.found, walker.whole, true};
}

Found CommandRuns::judgeProgram(QStringView program)
{
    Walker walker(program.size());
    walker.program(program, 0, false);
    walker.runWrittenPlaces();
    return walker.found;
}
