#include "protection/scan/CommandRuns.h"

#include "protection/scan/BraceExpansion.h"
#include "protection/scan/Decoders.h"
#include "protection/scan/FileWriters.h"
#include "protection/scan/InnerCommands.h"
#include "protection/scan/InterpreterInput.h"
#include "protection/scan/ParallelJobs.h"
#include "protection/scan/PatternFloor.h"
#include "protection/scan/PrintedText.h"
#include "protection/scan/ProgramGlobs.h"
#include "protection/scan/ProgramRoles.h"
#include "protection/scan/ProtectionRules.h"
#include "protection/scan/RunPlaces.h"
#include "protection/scan/ShellPrograms.h"
#include "protection/scan/ShellWords.h"
#include "protection/scan/Streams.h"
#include "protection/scan/SubstitutedWords.h"
#include "protection/scan/WrittenFiles.h"
#include "protection/scan/XargsCommands.h"
#include "shared/Regex.h"
#include "shared/ShellQuote.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <vector>

namespace {

using namespace Qt::StringLiterals;
using CommandRuns::Found;
using CommandRuns::mayMention;
using ShellPrograms::Call;
using ShellPrograms::Kind;
using Streams::Stream;
using Streams::changed;
using Streams::isText;
using Streams::maxReadings;
using ProgramRoles::isDownloader;
using ProgramRoles::isPrinter;
using ProgramRoles::keepsText;
using ProgramRoles::passesOn;
using ProgramRoles::printedTexts;
using ProgramRoles::readsExpandedWords;
using ProgramRoles::takesText;
using Decoders::decoderOutput;
using Decoders::decoderTargets;
using Decoders::isDecoder;
using WrittenFiles::downloadTargets;
using WrittenFiles::fileKey;
using WrittenFiles::isExecutableMode;
using WrittenFiles::opensAsDocument;
using XargsCommands::readXargs;
using XargsCommands::xargsCommands;
using InnerCommands::commandsWithin;
using InnerCommands::deferredCode;
using SubstitutedWords::OwnSubstitutions;
using SubstitutedWords::Pasting;
using SubstitutedWords::WordOutputs;
using SubstitutedWords::argumentReadings;
using SubstitutedWords::expandedWords;
using SubstitutedWords::fields;
using SubstitutedWords::formAt;
using SubstitutedWords::isGlued;
using SubstitutedWords::namesAProgram;
using SubstitutedWords::pastedAt;
using SubstitutedWords::pastedText;
using SubstitutedWords::pastingOf;
using SubstitutedWords::readingsOf;
using SubstitutedWords::splitWord;
using SubstitutedWords::splitWords;
using SubstitutedWords::withPrintedText;
using SubstitutedWords::wordOutput;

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

// ---- The reading

class Walker {
    // Where text a command writes into a file runs later.
    enum class RunPlace { shellStartup, launchItem, crontab };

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
        // The files "exec >FILE" sent this shell's own output to.
        QStringList shellOutputs;
        ShellWords::forEachCommand(text, [&](const ShellWords::Command& command) {
            Stream input = piped ? std::move(previousOutput) : (groups.empty() ? shellInput : groups.back().input);
            piped = command.next == ShellWords::Joint::pipe;
            previousOutput = Stream();
            Stream& output = previousOutput;

            if (command.bracesCut)
                whole = false;  // words its braces make that were left out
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
            const bool handedOn = command.next == ShellWords::Joint::pipe;
            // "exec" with nothing but redirections is a command of one word.
            const bool exec = !call && command.words.size() == 1 && command.words.front().text.size() == 4
                              && command.words.front().text == u"exec";
            if (exec) {
                // "exec" alone keeps its redirections for the commands after it.
                for (const ShellWords::Descriptor& descriptor : command.descriptors) {
                    if (!descriptor.file.isEmpty())
                        m_descriptors.insert(descriptor.name, descriptor.file);
                }
                if (!command.outputs.isEmpty())
                    shellOutputs = command.outputs;
            }
            // The files its output goes to: its redirections, the files of the descriptors it
            // writes through, or those "exec" sent the shell's output to.
            const QStringList* outputs = &command.outputs;
            QStringList through;
            const bool shellsOwn = !shellOutputs.isEmpty() && !exec && !handedOn && groups.empty();
            if (!command.descriptors.isEmpty() || (outputs->isEmpty() && shellsOwn)) {
                through = command.outputs;
                for (const ShellWords::Descriptor& sent : command.descriptors) {
                    if (!sent.file.isEmpty())
                        continue;
                    const auto own = std::find_if(command.descriptors.cbegin(), command.descriptors.cend(),
                                                  [&sent](const ShellWords::Descriptor& opened) {
                                                      return opened.name == sent.name && !opened.file.isEmpty();
                                                  });
                    const QString file = own != command.descriptors.cend() ? own->file : m_descriptors.value(sent.name);
                    if (!file.isEmpty())
                        through.append(file);
                }
                if (through.isEmpty() && shellsOwn)
                    through = shellOutputs;
                outputs = &through;
            }
            for (const QString& file : *outputs)
                writeFile(file, output);
            if (!outputs->isEmpty())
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
    // shell commands it may run. Python's, perl's, ruby's and node's strings are those its
    // language reads (given the reading of the program, its strings but for the names of
    // the files it opens); another's, or one its language's reading cannot read whole,
    // those a shell would part.
    void program(QStringView text, int depth, Kind kind, const InterpreterInput::Reading* reading = nullptr)
    {
        if (text.isEmpty() || !reaches(text.size(), depth))
            return;
        const QString code = text.toString();
        const bool appleScript = kind == Kind::osascript;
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
        const std::optional<QStringList> strings = reading ? reading->strings : InterpreterInput::strings(kind, code);
        if (strings) {
            for (const QString& string : *strings) {
                if (!reading || !reading->paths.contains(string))
                    programString(string, depth + 1);
            }
            return;
        }
        ShellWords::forEachCommand(code, [&](const ShellWords::Command& command) {
            for (const ShellWords::Word& word : command.words) {
                if (word.quoted)
                    programString(word.text, depth + 1);
                for (const QString& inner : word.nested)
                    programString(inner, depth + 1);
            }
            return true;
        });
    }

    // A string of an interpreter's program, read as the shell command it may hand to
    // system(). It is the program's text, not the line's: what in it the reading cannot
    // name (a subscript's quoted key taken for a pattern, the language's own "$1", a
    // lone "}") leaves the line read whole, and the fixed patterns look at that string
    // alone instead of at the line around it.
    // Where the string holds the language's escape of a line end or a tab, it is read
    // with them as the language makes it too ("… | sh\n" ends the command there). Given
    // `input`, the command reads it; returns what it writes.
    Stream programString(const QString& text, int depth, const Stream& input = {})
    {
        const bool lineWhole = whole;
        whole = true;
        Stream written = shell(text, depth, {}, input);
        if (const QString decoded = lineEscapesDecoded(text); decoded != text)
            written.either(shell(decoded, depth, {}, input));
        if (!whole && !(found.d2 && found.d3))
            found.merge(PatternFloor::judge(text, Found{!found.d2, !found.d3, false, false}, PatternFloor::Reach::launchItem));
        whole = lineWhole;
        return written;
    }

    // The text with "\n", "\r" and "\t" made the characters they stand for; a doubled
    // backslash stays as written.
    static QString lineEscapesDecoded(const QString& text)
    {
        if (!text.contains(u'\\'))
            return text;
        QString decoded;
        decoded.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c != u'\\' || i + 1 >= text.size()) {
                decoded += c;
                continue;
            }
            const QChar next = text[++i];
            if (next == u'n')
                decoded += u'\n';
            else if (next == u'r')
                decoded += u'\r';
            else if (next == u't')
                decoded += u'\t';
            else
                decoded.append(c).append(next);
        }
        return decoded;
    }

    // What an interpreter's inline program does with what it reads: the input piped into
    // it, the files the line wrote that it opens, what it fetches. Where the reading cannot
    // account for every use of that (or the outer shell made the program of text the
    // reading does not see), it may run it as its own program or through a shell. The files
    // it writes may hold it, the files it runs are judged as run, and the commands of its
    // process calls are read as the shell runs them. Returns what they write.
    Stream runsWhatItReads(const InterpreterInput::Reading& reading, Kind kind, const Stream& input, bool glued, int depth)
    {
        Stream read = input;
        for (const QString& file : reading.heldFiles)
            read.add(m_files.value(fileKey(file)));
        if (reading.fetches) {
            Stream fetched;
            fetched.download = true;
            read.add(fetched);
        }
        Stream output;
        if (!read.isEmpty()) {
            for (const QString& file : reading.written)
                writeFile(file, read);
            const bool accounted = reading.accounted && !glued;
            if (!accounted || reading.runs.asProgram)
                output.add(runsAsProgram(read, kind, depth));
            if (!accounted || reading.runs.throughShell)
                output.add(runsAsProgram(read, Kind::shell, depth));
            // What it prints may hold what it read, in a form the reading does not follow: a
            // shell later in the pipe that runs it runs the download.
            output.add(changed(read));
        }
        for (const QString& file : reading.filesRun)
            runsFile(file, depth);
        for (const InterpreterInput::Command& command : reading.commands)
            output.add(programString(command.line, depth + 2, command.fed ? read : Stream()));
        return output;
    }

    // What the text wrote into a shell start-up file, the crontab's own file or a launch
    // item runs there: at every shell start, on every tick, at login or start-up. It is
    // judged once the whole text is read, as that file holds all of it.
    void runWrittenPlaces()
    {
        // The code judged here may write further files: the places are those of the text.
        const QHash<QString, RunPlace> places = m_runPlaces;
        for (auto place = places.cbegin(); place != places.cend() && !found.all(); ++place) {
            const Stream written = m_files.value(place.key());
            if (place.value() == RunPlace::crontab) {
                runsCrontab(written, 0);
                continue;
            }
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
    // it, and what they print stands in their places. The shell ends it with a line end.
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
            text.code.append(withPrintedText(word.text, word.nested, printed, reading, !word.quoted).first + u'\n');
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

    // What cp, mv, ditto and install put in place: what they read from their input where
    // the source is /dev/stdin, and a copy of each file the text wrote or edited, which
    // holds what its original holds and runs where it lies (a launch folder, a start-up
    // file, the crontab's own file).
    void copiesFiles(const QString& name, const QStringList& arguments, const Stream& input)
    {
        if (m_files.isEmpty() && m_launchEdits.isEmpty() && input.isEmpty())
            return;
        const FileWriters::Writes writes = FileWriters::writes(name, arguments);
        for (const QString& file : writes.fromInput)
            writeFile(file, input);
        for (const FileWriters::Copy& copy : writes.copies)
            copyFile(copy.source, copy.target);
    }

    void copyFile(const QString& source, const QString& target)
    {
        const QString from = fileKey(source);
        const std::optional<Stream> written = m_files.contains(from) ? std::optional<Stream>(m_files.value(from)) : std::nullopt;
        const std::optional<RunPlaces::LaunchProgram> edited =
            m_launchEdits.contains(from) ? std::optional(m_launchEdits.value(from)) : std::nullopt;
        if (!written && !edited)
            return;
        const QString to = fileKey(target);
        if (written)
            m_files.insert(to, *written);
        else
            m_files.remove(to);
        if (edited)
            m_launchEdits.insert(to, *edited);
        else
            m_launchEdits.remove(to);
        if (const std::optional<RunPlace> place = runPlaceOf(target))
            m_runPlaces.insert(to, *place);
    }

    // What tee, sponge and dd put into their files: what they read, and what dd copies
    // from a file the text wrote.
    void writesInput(const QString& name, const QStringList& arguments, const Stream& input)
    {
        const FileWriters::Writes writes = FileWriters::writes(name, arguments);
        for (const QString& file : writes.fromInput)
            writeFile(file, writes.changesText ? changed(input) : input);
        for (const FileWriters::Copy& copy : writes.copies) {
            if (const auto written = m_files.constFind(fileKey(copy.source)); written != m_files.cend())
                writeFile(copy.target, writes.changesText ? changed(*written) : Stream(*written));
        }
    }

    // Where what a file holds runs later, if anywhere.
    static std::optional<RunPlace> runPlaceOf(const QString& file)
    {
        if (RunPlaces::isShellStartupFile(file))
            return RunPlace::shellStartup;
        if (RunPlaces::isLaunchItemFile(file))
            return RunPlace::launchItem;
        if (RunPlaces::isCrontabFile(file))
            return RunPlace::crontab;
        return std::nullopt;
    }

    void writeFile(const QString& file, const Stream& stream)
    {
        if (file.isEmpty() || file == u"/dev/null"_s || stream.isEmpty())
            return;
        // A descriptor "exec" opened onto a file, named as a file.
        if (file.startsWith(u"/dev/fd/"_s)) {
            const QString opened = m_descriptors.value(file.mid(8));
            if (!opened.isEmpty() && !opened.startsWith(u"/dev/fd/"_s))
                writeFile(opened, stream);
            return;
        }
        const QString key = fileKey(file);
        m_files[key].add(stream);
        if (const std::optional<RunPlace> place = runPlaceOf(file))
            m_runPlaces.insert(key, *place);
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
                program(code, depth + 1, kind);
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
        // A pattern in the program's place is the program whose file it matches; one that
        // matches none the rules know, or many, is a program not known.
        if (ProgramGlobs::isProgramPattern(call.program)) {
            const QStringList named = ProgramGlobs::matches(call.program);
            for (const QString& program : named) {
                if (const std::optional<Call> each = ShellPrograms::callOf(QStringList{program} + call.arguments))
                    judgeCall(*each, factsOf(*each), command, wordOutputs, pasting, input, output, depth + 1);
            }
            if (!named.isEmpty())
                return;
            whole = false;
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
            const QString& code = *facts.inlineCode;
            const Fetching fetching = fetchesAndRuns(call, code);
            // What it reads: its input, a file the line wrote, what it fetches itself.
            std::optional<InterpreterInput::Reading> reading;
            const bool reads = !input.isEmpty() || !m_files.isEmpty() || fetching != Fetching::none
                               || mayMention(code, {u"curl", u"wget", u"urlopen", u"requests", u"httpx"});
            if (reads && InterpreterInput::readsCode(kind))
                reading = readInterpreter(kind, code, call, fetching == Fetching::inCode);
            // The fixed patterns' fetch and run, unless the reading knows every fetch the
            // code makes and accounts for every use of what it fetched.
            const bool fetchKnown = reading && fetching == Fetching::inCode && reading->accounted && reading->fetches
                                    && !reading->otherFetch;
            found.d2 = found.d2 || (fetching != Fetching::none && !fetchKnown);
            program(code, depth + 1, kind, reading ? &*reading : nullptr);
            if (reading)
                output.add(runsWhatItReads(*reading, kind, input, gluedByShell(command, call), depth));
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
            // take what it reads as their words and write to its output, as fd's do.
            const bool readsInput = name == u"find"_s || name == u"script"_s;
            const bool handsOutput = readsInput || name == u"xargs"_s || name == u"fd"_s || name == u"fdfind"_s;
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

        // What tee, sponge and dd write into their files (cp, mv, ditto and install put
        // theirs in place above).
        if (FileWriters::isWriter(name) && !readsExpandedWords(name))
            writesInput(name, call.arguments, input);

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
            const bool writer = FileWriters::isWriter(name);  // writes into its files, reads none
            for (const QString& argument : call.arguments) {
                if (writer || argument.startsWith(u'-'))
                    continue;
                if (const auto written = m_files.constFind(fileKey(argument)); written != m_files.cend())
                    output.add(keeps ? *written : changed(*written));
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
            copiesFiles(name, arguments, input);
        }
    }

    // An interpreter's one-line program that fetches an address and runs what it fetched.
    // Where the fixed patterns find an interpreter's program to fetch from an address and
    // to run: in its code, or with the fetching module named in an option (perl
    // -MLWP::Simple, ruby -rnet/http).
    enum class Fetching { none, inCode, inOptions };

    static Fetching fetchesAndRuns(const Call& call, const QString& code)
    {
        if (!InterpreterInput::readsCode(ShellPrograms::kind(call.program)))
            return Fetching::none;
        if (!mayMention(code, {u"://"}))
            return Fetching::none;
        const Patterns& p = patterns();
        if (!p.programAddress.contains(code) || !p.programRun.contains(code))
            return Fetching::none;
        if (p.programFetch.contains(code))
            return Fetching::inCode;
        const bool inOptions = std::any_of(call.arguments.cbegin(), call.arguments.cend(), [&p](const QString& argument) {
            return argument.startsWith(u'-') && argument.size() > 2 && p.programFetch.contains(QStringView(argument).mid(2));
        });
        return inOptions ? Fetching::inOptions : Fetching::none;
    }

    // The reading of an interpreter's inline program, with what the line around it knows:
    // the files it wrote, the modules the options load, and (where the fixed patterns
    // found it to fetch) the words that name a way to fetch.
    InterpreterInput::Reading readInterpreter(Kind kind, const QString& code, const Call& call, bool fetches) const
    {
        InterpreterInput::Around around;
        if (!m_files.isEmpty())
            around.holds = [this](const QString& file) { return m_files.contains(fileKey(file)); };
        if (fetches)
            around.namesFetch = [](QStringView word) { return patterns().programFetch.contains(word); };
        around.modules = optionModules(kind, call.arguments);
        return InterpreterInput::read(kind, code, ShellPrograms::loopsOverInput(call), around);
    }

    // The modules an interpreter's options load before its program: perl's -M and -m,
    // ruby's -r, node's -r, --require and --import.
    static QStringList optionModules(Kind kind, const QStringList& arguments)
    {
        QStringList modules;
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            const QString& word = arguments.at(i);
            QString value;
            const bool perl = kind == Kind::perl && (word.startsWith(u"-M"_s) || word.startsWith(u"-m"_s));
            const bool ruby = kind == Kind::ruby && word.startsWith(u"-r"_s);
            const bool node = kind == Kind::node && (word == u"-r"_s || word.startsWith(u"--require"_s) || word.startsWith(u"--import"_s));
            if (perl || ruby || (node && word == u"-r"_s)) {
                value = word.size() > 2 ? word.mid(2) : arguments.value(++i);
            } else if (node) {
                value = word.contains(u'=') ? word.section(u'=', 1) : arguments.value(++i);
            } else {
                continue;
            }
            if (perl && value.startsWith(u'-'))
                value.remove(0, 1);  // -M-strict: "no strict"
            value = value.section(u'=', 0, 0).section(u' ', 0, 0).trimmed();
            if (!value.isEmpty())
                modules.append(value);
        }
        return modules;
    }

    // Whether the outer shell makes an interpreter's program of text the reading does not
    // see: what a substitution prints ("$(…)" or backquotes in one of the program's words),
    // or a variable that is the whole program ("$CODE").
    static bool gluedByShell(const ShellWords::Command& command, const Call& call)
    {
        const QStringList words = ShellPrograms::inlineProgramWords(call);
        const auto variable = [](QStringView text) {
            if (text.startsWith(u"${") && text.endsWith(u'}'))
                text = text.sliced(2).chopped(1);
            else if (text.startsWith(u'$'))
                text = text.sliced(1);
            else
                return false;
            return !text.isEmpty() && !text.front().isDigit()
                   && std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'_' || (c.unicode() < 0x80 && c.isLetterOrNumber()); });
        };
        if (std::any_of(words.cbegin(), words.cend(), [&variable](const QString& word) { return variable(word); }))
            return true;
        return std::any_of(command.words.begin(), command.words.end(),
                           [&words](const ShellWords::Word& word) { return !word.nested.isEmpty() && words.contains(word.text); });
    }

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
    QHash<QString, QString> m_descriptors;  // the descriptors "exec" opened onto files, by number or name
};

} // namespace

constinit const std::initializer_list<QStringView> CommandRuns::ruleNames{
    u"curl", u"wget", u"://", u"base64", u"basenc", u"base32", u"openssl", u"xxd", u"osascript", u"security"};

bool CommandRuns::mayMention(QStringView text, std::initializer_list<QStringView> words)
{
    const qsizetype size = text.size();
    const char16_t* const units = text.utf16();
    const auto lower = [](char16_t unit) { return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit; };
    const auto holdsAt = [&](qsizetype at, QStringView word) {
        if (at + word.size() > size)
            return false;
        for (qsizetype i = 1; i < word.size(); ++i) {
            if (lower(units[at + i]) != word[i].unicode())
                return false;
        }
        return true;
    };
    // For each ASCII character, the words it begins (one bit each, the first 32 words),
    // so that a place is passed over at one look and a letter tries only its own words.
    std::array<quint32, 0x80> begins{};
    QVarLengthArray<QStringView, 4> more;  // words past the first 32
    int index = 0;
    for (const QStringView word : words) {
        // Only a character from 0x80 on, which is found anyway, could begin another word.
        if (!word.isEmpty() && word.front().unicode() < 0x80) {
            if (index < 32)
                begins[word.front().unicode()] |= quint32(1) << index;
            else
                more.append(word);
        }
        ++index;
    }
    for (qsizetype at = 0; at < size; ++at) {
        const char16_t first = units[at];
        if (first >= 0x80)
            return true;  // it may fold into a letter of a word
        for (quint32 tried = begins[lower(first)]; tried != 0; tried &= tried - 1) {
            if (holdsAt(at, words.begin()[std::countr_zero(tried)]))
                return true;
        }
        for (const QStringView word : std::as_const(more)) {
            if (lower(first) == word.front().unicode() && holdsAt(at, word))
                return true;
        }
    }
    return false;
}

bool CommandRuns::patternsValid()
{
    const Patterns& p = patterns();
    const Regex* all[] = {&p.d3,           &p.d3Substitution, &p.osascript,      &p.dialog,
                          &p.hiddenAnswer, &p.security,       &p.dumpKeychain,   &p.findGenericPassword,
                          &p.browserKey,   &p.browserAccount, &p.programAddress, &p.programFetch,
                          &p.programRun};
    return std::all_of(std::begin(all), std::end(all), [](const Regex* regex) { return regex->isValid(); })
           && WrittenFiles::patternsValid();
}

CommandRuns::Reading CommandRuns::judge(QStringView text)
{
    // Every rule needs a program or an address named in the text, as the shell reads it
    // (quotes and backslashes gone); a name spelt in "$'…'" escapes, or in the escapes
    // printf and echo decode, may hide one.
    if (!text.contains(u"$'") && !PrintedText::spellsByCode(text)) {
        const QString plain = ProtectionRules::unquoted(text.toString());
        const auto names = [](QStringView form) { return mayMention(form, ruleNames); };
        // Braces ("{cu,}rl") or a pattern ("c?rl") may spell a name the text does not hold
        // whole; braces that cannot are not made into words.
        static const BraceExpansion::NameTest braceNames(ruleNames);
        const auto spells = [&plain, &names] {
            return (BraceExpansion::mayExpand(plain) && braceNames.maySpell(plain) && names(BraceExpansion::spelledOut(plain)))
                   || ProgramGlobs::mayName(plain);
        };
        if (!names(plain) && !spells())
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
    walker.program(program, 0, Kind::other);
    walker.runWrittenPlaces();
    return walker.found;
}
