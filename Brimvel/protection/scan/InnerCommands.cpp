/*
 * Takes a call already split into words and finds what else it would run. The results come in two
 * shapes: word lists that form a command of their own, and code strings that a shell still has to
 * parse. Both public functions choose a branch by the name they are given and keep no state
 * between calls. The readers for ssh and script walk the options first, because the first word
 * that is neither an option nor an option's value decides where the command begins. For script,
 * both functions use the same reading, which yields either code or a command, never both.
 */
#include "protection/scan/InnerCommands.h"

#include "protection/scan/FoundFiles.h"
#include "protection/scan/XargsCommands.h"

#include <optional>

namespace {

using namespace Qt::StringLiterals;
using ShellPrograms::Call;

// ssh's remote command: the words after the destination.
std::optional<QString> remoteCommand(const Call& call)
{
    // The ssh options that take a value. Written alone, such an option uses up the next word,
    // which must not be taken for the destination: "-p 22 host ls -l" skips 22, stops at host and
    // gives "ls -l".
    static const QString valueLetters = u"BbcDEeFIiJLlmOopQRSWw"_s;
    const QStringList& words = call.arguments;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        if (word == u"--"_s) {
            // The word after "--" is the destination even if it begins with a dash, so the command
            // starts one word later.
            ++i;
            if (i + 1 < words.size())
                return words.mid(i + 1).join(u' ');
            return std::nullopt;
        }
        if (word.startsWith(u'-') && word.size() > 1) {
            // The size test tells "-p 22" from "-p22", which carries its value and leaves the next
            // word alone.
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

// How script reads its words: the code its -c (--command) hands to a shell, as
// util-linux's takes it, or the command after its file, as the Mac's takes it.
struct ScriptReading {
    // Absent means no -c was given; a -c with nothing after it still sets an empty string.
    std::optional<QString> code;
    QStringList command;
};

// Options are read up to the first operand or "--". Words taken as option values are stepped over,
// or they would be mistaken for the file and shift the command by one.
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
            // Only the first equals sign separates the value, so "--command=A=1 ls" gives "A=1
            // ls". A value missing at the end of the words reads as empty.
            const QString value = attached ? word.section(u'=', 1) : valueOptions.contains(option) ? words.value(++i) : QString();
            if (option == u"--command"_s)
                reading.code = value;
            continue;
        }
        // Letters may be bundled: in "-qc ls" q takes nothing and c takes the next word, while
        // "-qcls" finds "ls" in the same word. A letter with a value ends the bundle.
        for (qsizetype j = 1; j < word.size(); ++j) {
            const QChar letter = word.at(j);
            const QString rest = word.mid(j + 1);
            if (letter == u't') {
                // The Mac's -t takes its seconds as the next word; util-linux's takes a file
                // only in the same word.
                bool seconds = false;
                if (rest.isEmpty())
                    words.value(i + 1).toInt(&seconds);
                // In "-t 5 out ls" the 5 is stepped over, leaving out as the file; in "-t out" the
                // next word is no number and stays the operand.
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

} // namespace

using namespace Qt::StringLiterals;
using FoundFiles::foundNames;
using FoundFiles::withFoundFiles;
using ShellPrograms::Call;
using ShellPrograms::Kind;
using XargsCommands::XargsReading;
using XargsCommands::readXargs;

QList<QStringList> InnerCommands::commandsWithin(const QString& name, const Call& call)
{
    QList<QStringList> within;
    const QStringList& words = call.arguments;
    if (name.startsWith(u'f') && (name == u"fd"_s || name == u"fdfind"_s)) {
        const FoundFiles::FdReading reading = FoundFiles::readFd(words);
        for (const QStringList& command : reading.commands)
            within += FoundFiles::withFdFiles(command, reading.names);
    } else if (name == u"find"_s) {
        // Read once from the whole call, since every -exec in it shares the same names.
        const QStringList names = foundNames(words);
        for (qsizetype i = 0; i < words.size(); ++i) {
            const QString& word = words.at(i);
            if (word != u"-exec"_s && word != u"-execdir"_s && word != u"-ok"_s && word != u"-okdir"_s)
                continue;
            QStringList command;
            // Stops on the terminator, which the outer loop then steps over, so a later -exec in
            // the same find gives a command of its own.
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
            // Only words that name a shell or interpreter and are followed by an option count
            // towards the limit; ordinary words cost nothing.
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

QStringList InnerCommands::deferredCode(const QString& name, const Call& call)
{
    const QStringList& words = call.arguments;
    // eval joins its words with spaces before parsing them, so the pieces are judged as one text.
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
        // The bound guarantees a word after the option; the first match wins.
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
            // The interval's value is the next word and is skipped, while -d stands alone: "-d -n
            // 2 ls -l" gives "ls -l".
            if (word == u"-n"_s || word == u"--interval"_s || word == u"-d"_s)
                i += word == u"-d"_s ? 0 : 1;
        }
        return {words.mid(i).join(u' ')};
    }
    if (name == u"trap"_s) {
        // A leading dash marks a reset or a listing, as in "trap - INT", which holds no code.
        if (!words.isEmpty() && !words.constFirst().startsWith(u'-'))
            return {words.constFirst()};
        return {};
    }
    if (name == u"alias"_s) {
        QStringList values;
        for (const QString& word : words) {
            const qsizetype equals = word.indexOf(u'=');
            // A name must precede the equals sign. "ll=ls -l" gives "ls -l"; a bare "ll" only asks
            // for the alias and adds nothing.
            if (equals > 0)
                values.append(word.mid(equals + 1));
        }
        return values;
    }
    return {};
}
