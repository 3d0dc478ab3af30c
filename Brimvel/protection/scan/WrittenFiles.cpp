/*
 * Answers questions about files named in shell commands by looking at the text alone; the disk is
 * not touched. downloadTargets() walks a download command's words to find its output files,
 * fileKey() brings a name into a comparable form, and the other functions judge an extension or a
 * chmod mode. The mode patterns are compiled once and shared.
 */
#include "protection/scan/WrittenFiles.h"

#include "shared/Regex.h"

#include <QSet>

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

struct ModePatterns {
    Regex executableMode;
    Regex octalExecutableMode;
};

const ModePatterns& modePatterns()
{
    static const ModePatterns shared = [] {
        ModePatterns made;
        // Needs a literal x after + or =: "u+rx" and "+x" match, "-x" and "+X" do not.
        made.executableMode = Regex(uR"re(^[ugoa]*[+=][rwxXst]*x[rwxXst]*$)re"_s);
        // The third digit from the end, the owner's, must be odd: 755 and 0755 match, 644 does
        // not.
        made.octalExecutableMode = Regex(uR"re(^[0-7]?[0-7]?[1357][0-7]{2}$)re"_s);
        return made;
    }();
    return shared;
}

// The last path component of an address, without a query or fragment.
QString addressFileName(const QString& address)
{
    QString path = address.section(u'?', 0, 0).section(u'#', 0, 0);
    path = path.mid(path.indexOf(u"://"_s) + 3);
    const qsizetype slash = path.indexOf(u'/');
    return slash < 0 ? QString() : path.mid(slash).section(u'/', -1);
}

} // namespace

using namespace Qt::StringLiterals;
using ShellPrograms::Call;

QString WrittenFiles::fileKey(QStringView file)
{
    // Only one leading "./" is taken off: "./Run.SH" becomes "run.sh".
    return (file.startsWith(u"./") ? file.mid(2) : file).toString().toLower();
}

QStringList WrittenFiles::downloadTargets(const QString& name, const Call& call)
{
    const bool wget = name == u"wget"_s;
    QStringList targets;
    // wget names its file after the address unless an output option is met; curl does so only when
    // asked.
    bool named = wget;
    const QStringList& words = call.arguments;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        if (word.startsWith(u"--"_s)) {
            const QString option = word.section(u'=', 0, 0);
            const bool attached = word.contains(u'=');
            if (option == u"--output"_s || option == u"--output-document"_s) {
                // value() gives an empty string past the last word, and the filter at the end
                // drops it.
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
        // The letter may close a cluster: "-fsSLo out" takes the next word, "-oout" takes "out"
        // from the same word.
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
    // "-" stands for standard output and /dev/null keeps nothing, so neither is a file written.
    targets.removeIf([](const QString& file) { return file.isEmpty() || file == u"-"_s || file == u"/dev/null"_s; });
    return targets;
}

bool WrittenFiles::opensAsDocument(const QString& file)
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
    // Refuses names without a dot and hidden names such as ".json", whose only dot comes first.
    if (dot <= 0)
        return false;
    return documents.contains(name.mid(dot + 1).toLower());
}

bool WrittenFiles::isExecutableMode(const QString& mode)
{
    const ModePatterns& p = modePatterns();
    if (p.octalExecutableMode.contains(mode))
        return true;
    const QStringList parts = mode.split(u',');
    // One clause that adds x is enough: "g-w,u+x" counts through its second part.
    return std::any_of(parts.cbegin(), parts.cend(), [&p](const QString& part) { return p.executableMode.contains(part); });
}

bool WrittenFiles::patternsValid()
{
    const ModePatterns& p = modePatterns();
    return p.executableMode.isValid() && p.octalExecutableMode.isValid();
}
