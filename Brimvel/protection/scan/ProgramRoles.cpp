/*
 * Sorts programs by what they do with their input and their words, from a name and, where options
 * change the answer, from the parsed call as well. The comparisons are exact and the names are
 * lower case, so a path or a capital letter matches nothing. The name sets are built on first use
 * and stay constant; printing commands are handed to PrintedText, which works out what they would
 * write.
 */
#include "protection/scan/ProgramRoles.h"

#include "protection/scan/PrintedText.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;
using ShellPrograms::Call;

bool ProgramRoles::hasLetter(const QString& word, QChar letter)
{
    // "-dc" holds d, while a lone "-" and "--decompress" do not; long options have to be compared
    // whole.
    return word.size() > 1 && word.startsWith(u'-') && !word.startsWith(u"--"_s) && word.contains(letter);
}

bool ProgramRoles::anyArgument(const Call& call, const std::function<bool(const QString&)>& test)
{
    return std::any_of(call.arguments.cbegin(), call.arguments.cend(), test);
}

bool ProgramRoles::isDownloader(const QString& name)
{
    return name == u"curl"_s || name == u"wget"_s;
}

bool ProgramRoles::passesOn(const QString& name, const Call& call)
{
    static const QSet<QString> filters{u"cat"_s,    u"tee"_s,    u"gunzip"_s, u"zcat"_s,   u"gzcat"_s,  u"bzcat"_s,
                                       u"bunzip2"_s, u"unxz"_s,  u"xzcat"_s,  u"unzstd"_s, u"zstdcat"_s, u"unlzma"_s,
                                       u"lzcat"_s,  u"tr"_s,     u"dd"_s,     u"pv"_s,     u"iconv"_s,  u"dos2unix"_s,
                                       u"mac2unix"_s, u"col"_s,  u"expand"_s, u"unexpand"_s, u"base32"_s};
    if (filters.contains(name))
        return true;
    static const QSet<QString> compressors{u"gzip"_s, u"bzip2"_s, u"xz"_s, u"zstd"_s, u"lzma"_s, u"lz4"_s};
    // A compressor hands text on readably only when it unpacks: "gzip -dc" counts, "gzip -9" does
    // not.
    if (compressors.contains(name)) {
        return anyArgument(call, [](const QString& word) {
            return word == u"--decompress"_s || word == u"--uncompress"_s || hasLetter(word, u'd');
        });
    }
    // sponge soaks up what it reads and writes it to its file, or without one to its output.
    if (name == u"sponge"_s)
        return !anyArgument(call, [](const QString& word) { return !word.startsWith(u'-'); });
    return false;
}

bool ProgramRoles::keepsText(const QString& name, const Call& call)
{
    if (name == u"tee"_s || name == u"pv"_s || name == u"sponge"_s)
        return true;
    // An option such as -n changes what cat writes, so any option rules it out; a lone "-" only
    // names standard input.
    return name == u"cat"_s && !anyArgument(call, [](const QString& word) { return word.startsWith(u'-') && word != u"-"_s; });
}

bool ProgramRoles::isPrinter(QStringView name)
{
    return name == u"echo" || name == u"printf" || name == u"print";
}

bool ProgramRoles::readsExpandedWords(QStringView name)
{
    // The length picks the few names worth comparing, so most words are turned down without a
    // string comparison.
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

bool ProgramRoles::takesText(const QString& name)
{
    static const QSet<QString> programs{u"echo"_s,  u"printf"_s,  u"print"_s,  u"grep"_s,    u"egrep"_s,  u"fgrep"_s,
                                        u"rg"_s,    u"ag"_s,      u"ack"_s,    u"git"_s,     u"man"_s,    u"tldr"_s,
                                        u"which"_s, u"type"_s,    u"whatis"_s, u"apropos"_s, u"help"_s,   u"history"_s,
                                        u"jq"_s,    u"sed"_s,     u"awk"_s,    u"say"_s,     u"pbcopy"_s, u"logger"_s,
                                        u"notify-send"_s, u"hg"_s, u"svn"_s,   u"gh"_s,      u"wc"_s,     u"diff"_s};
    return programs.contains(name);
}

QStringList ProgramRoles::printedTexts(const QString& name, const QStringList& arguments)
{
    // printf gives exactly one text, and its line ends come from its own format, so none is added
    // here.
    if (name == u"printf"_s)
        return {PrintedText::printf(arguments)};
    const bool zshPrint = name == u"print"_s;
    QStringList texts = PrintedText::echo(arguments, zshPrint);
    // The line end depends on the arguments as a whole, so either every candidate text gets one or
    // none does.
    if (PrintedText::echoEndsLine(arguments, zshPrint)) {
        for (QString& text : texts)
            text += u'\n';
    }
    return texts;
}
