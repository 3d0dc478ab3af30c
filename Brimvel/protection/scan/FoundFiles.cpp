/*
 * Works out which file names a find or fd call can yield and rewrites the commands it runs with
 * those names filled in. For find, the names from foundNames go into withFoundFiles together with
 * a command; for fd, readFd gives both names and commands, and withFdFiles joins them. When no
 * name can be told, the command still comes back once with its placeholder in place, so a caller
 * has something to judge.
 */
#include "protection/scan/FoundFiles.h"

#include "protection/scan/ProgramGlobs.h"

#include <algorithm>
#include <optional>

namespace {

using namespace Qt::StringLiterals;

// Whether a text holds a character of a glob's pattern.
bool isGlobPattern(QStringView text)
{
    // A brace counts here because fd's globs know alternatives such as {a,b}; find's -name takes
    // braces literally, so foundNames tests its own set of characters.
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == u'*' || c == u'?' || c == u'[' || c == u'{' || c == u'\\';
    });
}

// The names fd's pattern gives the files it finds: a glob's name, or the programs the rules
// know that its pattern matches; a fixed string; a regular expression that is plain text
// apart from the anchors at its ends. None for a pattern that names no one file (or a
// path).
QStringList fdNames(const QString& pattern, bool glob, bool fixed)
{
    // For a regular expression, ^setup$ gives setup, while run.sh gives nothing, because its dot
    // matches any character.
    QStringView name(pattern);
    if (!glob && !fixed) {
        if (name.startsWith(u'^'))
            name = name.sliced(1);
        if (name.endsWith(u'$'))
            name.chop(1);
        static const QString metacharacters = u".^$*+?()[]{}|\\"_s;
        if (std::any_of(name.begin(), name.end(), [](QChar c) { return metacharacters.contains(c); }))
            return {};
    } else if (glob && isGlobPattern(name)) {
        return name.contains(u'/') ? QStringList() : ProgramGlobs::matches(name);
    }
    if (name.isEmpty() || name.contains(u'/'))
        return {};
    return {name.toString()};
}

} // namespace

using namespace Qt::StringLiterals;
using FoundFiles::FdReading;

QStringList FoundFiles::foundNames(const QStringList& words)
{
    // The limit bounds how many copies of a command withFoundFiles makes, as it builds one for
    // each name.
    constexpr qsizetype mostNames = 4;
    QStringList names;
    for (qsizetype i = 0; i + 1 < words.size() && names.size() < mostNames; ++i) {
        if (words.at(i) != u"-name"_s && words.at(i) != u"-iname"_s)
            continue;
        // Stepping onto the value here keeps it from being read as a test of its own; the loop's
        // bound guarantees that it exists.
        const QString& name = words.at(++i);
        const bool pattern = std::any_of(name.cbegin(), name.cend(), [](QChar c) {
            return c == u'*' || c == u'?' || c == u'[' || c == u'\\' || c == u'/';
        });
        if (!name.isEmpty() && !pattern && !names.contains(name)) {
            names.append(name);
        } else if (!name.contains(u'/') && ProgramGlobs::isPattern(name)) {
            // A pattern names the programs the rules know that it matches.
            for (const QString& matched : ProgramGlobs::matches(name)) {
                // The limit is checked again for each match, since one pattern may match many
                // programs: with three names already held, just one more is added.
                if (names.size() < mostNames && !names.contains(matched))
                    names.append(matched);
            }
        }
    }
    return names;
}

QList<QStringList> FoundFiles::withFoundFiles(const QStringList& command, const QStringList& names)
{
    // With nothing to fill in, the command is returned once as it stands, so the result is not
    // empty.
    if (names.isEmpty() || std::none_of(command.cbegin(), command.cend(), [](const QString& word) { return word.contains(u"{}"_s); }))
        return {command};
    QList<QStringList> commands;
    for (const QString& name : names) {
        QStringList words = command;
        // Each occurrence is replaced, also inside a longer word: with the names a and b, `sh
        // ./{}` becomes `sh ./a` and `sh ./b`.
        for (QString& word : words)
            word.replace(u"{}"_s, name);
        commands.append(words);
    }
    return commands;
}

FoundFiles::FdReading FoundFiles::readFd(const QStringList& words)
{
    static const QString valueLetters = u"etdEcjSo"_s;  // -e EXT, -t TYPE, -d DEPTH, …
    // The options whose value is the next word, unless "=" joins it.
    static const QStringList valueOptions{
        u"--extension"_s,    u"--type"_s,          u"--max-depth"_s,         u"--maxdepth"_s,
        u"--min-depth"_s,    u"--exact-depth"_s,   u"--exclude"_s,           u"--color"_s,
        u"--threads"_s,      u"--size"_s,          u"--changed-within"_s,    u"--changed-after"_s,
        u"--change-newer-than"_s, u"--newer"_s,    u"--changed-before"_s,    u"--change-older-than"_s,
        u"--older"_s,        u"--owner"_s,         u"--max-results"_s,       u"--base-directory"_s,
        u"--path-separator"_s, u"--search-path"_s, u"--ignore-file"_s,       u"--format"_s,
        u"--batch-size"_s,   u"--max-buffer-time"_s, u"--and"_s};
    FdReading reading;
    std::optional<QString> pattern;
    bool glob = false;
    bool fixed = false;
    // Collects a command up to ";" or the end of the words and returns where it stopped. The main
    // loop then steps past the ";" and reads on, so in `fd -x sh {} ; -g '*.sh'` the glob option
    // and the pattern are still seen.
    const auto command = [&](qsizetype from, QString first) {
        QStringList run;
        if (!first.isEmpty())
            run.append(first);
        qsizetype i = from;
        for (; i < words.size() && words.at(i) != u";"_s; ++i)
            run.append(words.at(i));
        if (!run.isEmpty())
            reading.commands.append(run);
        return i;
    };
    bool operands = false;  // after "--": only patterns and paths follow
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        // The first operand is the pattern and later ones are search paths, which are ignored. As
        // the pattern is optional, an empty one still counts as given, and a path after it is not
        // taken in its place.
        if (operands || !word.startsWith(u'-') || word == u"-"_s) {
            if (!pattern)
                pattern = word;
            continue;
        }
        if (word == u"--"_s) {
            operands = true;
            continue;
        }
        if (word.startsWith(u"--"_s)) {
            const QString option = word.section(u'=', 0, 0);
            if (option == u"--exec"_s || option == u"--exec-batch"_s) {
                // `--exec=sh` carries the program in the same word, so it is handed over as the
                // command's first word.
                i = command(i + 1, word.contains(u'=') ? word.section(u'=', 1) : QString());
            } else if (option == u"--glob"_s) {
                glob = true;
            } else if (option == u"--regex"_s) {
                glob = false;
            } else if (option == u"--fixed-strings"_s) {
                fixed = true;
            } else if (valueOptions.contains(option) && !word.contains(u'=')) {
                ++i;
            }
            continue;
        }
        // Letters may be clustered: -Hx sets one flag and then starts a command, while -tx is -t
        // with the value x, because a letter that takes a value ends the cluster.
        for (qsizetype j = 1; j < word.size(); ++j) {
            const QChar letter = word.at(j);
            const QString rest = word.mid(j + 1);
            if (letter == u'x' || letter == u'X') {
                i = command(i + 1, rest);
                break;
            }
            if (letter == u'g')
                glob = true;
            else if (letter == u'F')
                fixed = true;
            if (valueLetters.contains(letter)) {
                // In `-e sh` the value is the next word and must be skipped, or sh would be taken
                // for the pattern; in `-esh` it is already used up.
                if (rest.isEmpty())
                    ++i;
                break;
            }
        }
    }
    // The pattern is read last because -g or -F may come after it and change what it means.
    if (pattern)
        reading.names = fdNames(*pattern, glob, fixed);
    return reading;
}

QList<QStringList> FoundFiles::withFdFiles(const QStringList& command, const QStringList& names)
{
    static const QStringView placeholders[] = {u"{/.}", u"{//}", u"{/}", u"{.}", u"{}"};
    // "{//}", the parent folder, counts as a placeholder and so keeps the path from being added at
    // the end, but it stays as written below, since the folder is not known.
    const bool placed = std::any_of(command.cbegin(), command.cend(), [](const QString& word) {
        return std::any_of(std::begin(placeholders), std::end(placeholders),
                           [&word](QStringView placeholder) { return word.contains(placeholder); });
    });
    if (names.isEmpty())
        return {placed ? command : command + QStringList{u"{}"_s}};
    QList<QStringList> commands;
    for (const QString& name : names) {
        const qsizetype dot = name.lastIndexOf(u'.');
        // The test for a position above zero keeps a name like .profile whole; setup.sh becomes
        // setup and a.tar.gz becomes a.tar.
        const QString stem = dot > 0 ? name.left(dot) : name;
        QStringList words = command;
        if (!placed)
            words.append(name);
        for (QString& word : words) {
            word.replace(u"{/.}"_s, stem).replace(u"{/}"_s, name).replace(u"{.}"_s, stem).replace(u"{}"_s, name);
        }
        commands.append(words);
    }
    return commands;
}
