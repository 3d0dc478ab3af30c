#include "protection/scan/FileWriters.h"

#include "protection/scan/RunPlaces.h"
#include "protection/scan/ShellPrograms.h"

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;
using FileWriters::Copy;
using FileWriters::Writes;

// Whether a source names the standard input as a file (cp and install read "-" as a file).
bool isInputFile(const QString& source)
{
    return source == u"/dev/stdin"_s || source == u"/dev/fd/0"_s;
}

// How a copying command reads its options: the letters of a cluster and the long options
// whose value is the next word (or, for a letter, the rest of the cluster).
struct CopyOptions {
    QString valueLetters;
    QStringList valueOptions;
};

const CopyOptions& copyOptions(const QString& name)
{
    static const CopyOptions cp{u"St"_s, {u"--suffix"_s, u"--target-directory"_s}};
    static const CopyOptions install{u"mogfBStMNTl"_s,
                                     {u"--mode"_s, u"--owner"_s, u"--group"_s, u"--suffix"_s, u"--target-directory"_s,
                                      u"--strip-program"_s}};
    static const CopyOptions ditto{QString(), {u"--arch"_s, u"--bom"_s}};
    if (name == u"install"_s || name == u"ginstall"_s)
        return install;
    if (name == u"ditto"_s)
        return ditto;
    return cp;
}

// cp, mv, ditto and install: each source copied to the target, or into the target folder
// under its own name (with more than one source, with -t, or into a launch folder or a
// path that ends in "/").
Writes copies(const QString& name, const QStringList& arguments)
{
    const CopyOptions& options = copyOptions(name);
    const bool install = name == u"install"_s || name == u"ginstall"_s;
    QStringList operands;
    QString folder;
    bool toFile = false;  // -T: the target is a file whatever it names
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments.at(i);
        if (word == u"--"_s) {
            operands += arguments.mid(i + 1);
            break;
        }
        if (!word.startsWith(u'-') || word == u"-"_s) {
            operands.append(word);
            continue;
        }
        if (word.startsWith(u"--"_s)) {
            const QString option = word.section(u'=', 0, 0);
            const bool attached = word.contains(u'=');
            const QString value = attached ? word.section(u'=', 1)
                                           : options.valueOptions.contains(option) ? arguments.value(++i) : QString();
            if (option == u"--target-directory"_s)
                folder = value;
            else if (option == u"--no-target-directory"_s)
                toFile = true;
            continue;
        }
        for (qsizetype j = 1; j < word.size(); ++j) {
            const QChar letter = word.at(j);
            // install -d makes folders, ditto -c and -x make and unpack archives: no copies.
            if ((install && letter == u'd') || (name == u"ditto"_s && (letter == u'c' || letter == u'x')))
                return {};
            if (letter == u'T' && !install)
                toFile = true;
            if (options.valueLetters.contains(letter)) {
                const QString value = j + 1 < word.size() ? word.mid(j + 1) : arguments.value(++i);
                if (letter == u't')
                    folder = value;
                break;
            }
        }
    }
    if (folder.isEmpty()) {
        if (operands.size() < 2)
            return {};
        const QString target = operands.takeLast();
        const bool intoFolder = !toFile && (operands.size() > 1 || target.endsWith(u'/') || RunPlaces::isLaunchFolder(target));
        if (intoFolder)
            folder = target;
        else
            operands = {operands.constFirst()};
        if (!intoFolder) {
            Writes writes;
            if (isInputFile(operands.constFirst()))
                writes.fromInput.append(target);
            else
                writes.copies.append(Copy{operands.constFirst(), target});
            return writes;
        }
    }
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    Writes writes;
    for (const QString& source : std::as_const(operands)) {
        const QString target = folder + u'/' + source.section(u'/', -1);
        if (isInputFile(source))
            writes.fromInput.append(target);
        else
            writes.copies.append(Copy{source, target});
    }
    return writes;
}

// dd: of= gets its if=, or what it reads; a conv= that changes bytes changes the text.
Writes ddWrites(const QStringList& arguments)
{
    QString from;
    QString to;
    bool changes = false;
    for (const QString& word : arguments) {
        if (word.startsWith(u"if="_s)) {
            from = word.mid(3);
        } else if (word.startsWith(u"of="_s)) {
            to = word.mid(3);
        } else if (word.startsWith(u"conv="_s)) {
            static const QStringList changing{u"ascii"_s, u"ebcdic"_s, u"ibm"_s,    u"oldascii"_s, u"oldebcdic"_s, u"oldibm"_s,
                                              u"block"_s, u"unblock"_s, u"lcase"_s, u"ucase"_s,    u"swab"_s,      u"sync"_s};
            const QStringList values = word.mid(5).split(u',');
            changes = changes || std::any_of(values.cbegin(), values.cend(), [](const QString& value) { return changing.contains(value); });
        }
    }
    Writes writes;
    writes.changesText = changes;
    if (to.isEmpty())
        return writes;
    if (from.isEmpty() || ShellPrograms::isStandardInput(from))
        writes.fromInput.append(to);
    else
        writes.copies.append(Copy{from, to});
    return writes;
}

} // namespace

bool FileWriters::isWriter(QStringView name)
{
    if (name.isEmpty())
        return false;
    // One name at most to compare, by the first letter and the length.
    switch (name.front().unicode()) {
    case u'c': return name == u"cp";
    case u'm': return name == u"mv";
    case u'd': return name.size() == 2 ? name == u"dd" : name == u"ditto";
    case u't': return name == u"tee";
    case u's': return name == u"sponge";
    case u'i': return name == u"install";
    case u'g': return name == u"ginstall";
    default: return false;
    }
}

FileWriters::Writes FileWriters::writes(const QString& name, const QStringList& arguments)
{
    if (name == u"tee"_s) {
        Writes writes;
        for (const QString& argument : arguments) {
            if (!argument.startsWith(u'-'))
                writes.fromInput.append(argument);
        }
        return writes;
    }
    if (name == u"sponge"_s) {
        Writes writes;
        const auto file = std::find_if(arguments.cbegin(), arguments.cend(), [](const QString& word) { return !word.startsWith(u'-'); });
        if (file != arguments.cend())
            writes.fromInput.append(*file);
        return writes;
    }
    if (name == u"dd"_s)
        return ddWrites(arguments);
    if (isWriter(name))
        return copies(name, arguments);
    return {};
}
