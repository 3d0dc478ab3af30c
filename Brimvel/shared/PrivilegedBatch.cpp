#include "shared/PrivilegedBatch.h"

#include "platform/AdministratorHelper.h"
#include "shared/ByteCount.h"
#include "shared/ShellQuote.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <functional>

namespace PrivilegedBatch {

namespace {

QString markerHead(const QString& mark, qsizetype index)
{
    return QStringLiteral("---BRIMVEL:") + mark + u':' + QString::number(index) + u':';
}

// The name of the signal after a marker's prefix, up to "---": capital letters and digits
// ("SIGTERM"), or nothing.
QString signalAfter(const QString& output, qsizetype from)
{
    qsizetype end = from;
    while (end < output.size() && end - from < 16
           && ((output.at(end) >= u'A' && output.at(end) <= u'Z') || (output.at(end) >= u'0' && output.at(end) <= u'9')))
        ++end;
    if (end == from || !QStringView(output).mid(end).startsWith(u"---"))
        return {};
    return output.mid(from, end - from);
}

// The exit status after an end marker: the longest run of digits there as a signed
// 32-bit number; -1 when there is none or it does not fit.
qint32 exitCodeAt(const QString& output, qsizetype from)
{
    qsizetype end = from;
    while (end < output.size() && output.at(end) >= u'0' && output.at(end) <= u'9')
        ++end;
    if (end == from)
        return -1;
    bool fits = false;
    const qint32 code = QStringView(output).mid(from, end - from).toInt(&fits, 10);
    return fits ? code : -1;
}

// "1 second", "90 seconds", "1 minute", "15 minutes".
QString spanText(int seconds)
{
    if (seconds >= 60 && seconds % 60 == 0) {
        const int minutes = seconds / 60;
        return minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
    }
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

// spanText(), with minutes and seconds apart past a minute: "15 minutes and 30 seconds".
QString minutesAndSeconds(int seconds)
{
    if (seconds < 60 || seconds % 60 == 0)
        return spanText(seconds);
    return spanText(seconds - seconds % 60) + QStringLiteral(" and ") + spanText(seconds % 60);
}

} // namespace

QString newToken()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)).toHex());
}

QString startMarker(const QString& mark, qsizetype index)
{
    return markerHead(mark, index) + QStringLiteral("START---");
}

QString endMarkerPrefix(const QString& mark, qsizetype index)
{
    return markerHead(mark, index) + QStringLiteral("END:");
}

QString timeOutMarker(const QString& mark)
{
    return QStringLiteral("---BRIMVEL:") + mark + QStringLiteral(":TIMEOUT---");
}

QString stoppedMarkerPrefix(const QString& mark)
{
    return QStringLiteral("---BRIMVEL:") + mark + QStringLiteral(":STOPPED:");
}

QString shellEndedMarkerPrefix(const QString& mark)
{
    return QStringLiteral("---BRIMVEL:") + mark + QStringLiteral(":SHELL-ENDED:");
}

QString outputBoundMarker(const QString& mark)
{
    return QStringLiteral("---BRIMVEL:") + mark + QStringLiteral(":OUTPUT-BOUND---");
}

QString makeScript(const QStringList& commands)
{
    // The markers name the mark through a variable: the script's text (on the helper's
    // command line, open to every program) does not hold it.
    QStringList lines{QStringLiteral("#!/bin/bash"), QStringLiteral("set +e"),
                      QStringLiteral("brimvel_mark=$BRIMVEL_MARK"), QStringLiteral("unset BRIMVEL_MARK")};
    for (qsizetype i = 0; i < commands.size(); ++i) {
        lines << QStringLiteral("echo \"---BRIMVEL:$brimvel_mark:%1:START---\"").arg(i);
        lines << commands.at(i);
        lines << QStringLiteral("echo \"---BRIMVEL:$brimvel_mark:%1:END:$?---\"").arg(i);
    }
    lines << QStringLiteral("exit 0");
    return lines.join(u'\n') + u'\n';
}

QStringList helperArguments(const QString& script, const QString& token, int timeLimitSeconds,
                            std::optional<qint64> deadlineMs, std::optional<qint64> outputBoundBytes)
{
    QStringList arguments{QStringLiteral("batch"), QStringLiteral("--seconds"), QString::number(qMax(timeLimitSeconds, 1)),
                          QStringLiteral("--token"), token};
    if (deadlineMs)
        arguments << QStringLiteral("--deadline") << QString::number(qMax<qint64>(*deadlineMs, 0));
    if (outputBoundBytes)
        arguments << QStringLiteral("--output-bound") << QString::number(qMax<qint64>(*outputBoundBytes, 0));
    return arguments << QStringLiteral("--script") << script;
}

QList<CommandResult> parseOutput(const QString& output, qsizetype commandCount, const QString& mark)
{
    QList<CommandResult> results(qMax<qsizetype>(commandCount, 0), CommandResult{-1, QString(), QString()});
    for (qsizetype i = 0; i < results.size(); ++i) {
        const QString start = startMarker(mark, i);
        const qsizetype startAt = output.indexOf(start);
        if (startAt < 0)
            continue;
        const qsizetype textAt = startAt + start.size();
        const QString end = endMarkerPrefix(mark, i);
        const qsizetype endAt = output.indexOf(end, textAt);
        if (endAt < 0)
            continue;
        results[i].output = output.mid(textAt, endAt - textAt).trimmed();
        results[i].exitCode = exitCodeAt(output, endAt + end.size());
    }
    return results;
}

OutputPieces markersOf(const QString& mark)
{
    // Every marker ends at the first "---" and line feed after its head: "<index>:START---",
    // "<index>:END:<status>---", "TIMEOUT---", "STOPPED:<signal>---", "SHELL-ENDED:<signal>---",
    // "OUTPUT-BOUND---", each on a line of its own end (echo's, the helper's), so that only
    // what a command printed is dropped between them. There are two for each command the
    // script can hold.
    return OutputPieces{(QStringLiteral("---BRIMVEL:") + mark + u':').toLatin1(), QByteArrayLiteral("---\n"), 128,
                        4 * maxArgumentBytes};
}

OutputPieces helperWordsPastBound()
{
    return OutputPieces{'\n' + unendedMarker().toLatin1(), QByteArrayLiteral("\n"), 64 * 1024, 64 * 1024};
}

QList<CommandResult> withDroppedOutput(QList<CommandResult> results, const QString& output,
                                       const QList<qsizetype>& droppedAt, const QString& mark, qsizetype keptBytes)
{
    if (droppedAt.isEmpty())
        return results;
    // Where a command's text ends: at its end marker, the next command's start, or the
    // helper's word that it stopped the batch, whichever comes first.
    qsizetype stoppedAt = output.size();
    for (const QString& stop :
         {timeOutMarker(mark), stoppedMarkerPrefix(mark), shellEndedMarkerPrefix(mark), outputBoundMarker(mark)}) {
        const qsizetype at = output.indexOf(stop);
        if (at >= 0)
            stoppedAt = std::min(stoppedAt, at);
    }
    qsizetype searchFrom = 0;  // the commands' markers come in their order
    for (qsizetype i = 0; i < results.size(); ++i) {
        const QString start = startMarker(mark, i);
        const qsizetype startAt = output.indexOf(start, searchFrom);
        if (startAt < 0)
            continue;
        const qsizetype textAt = startAt + start.size();
        searchFrom = textAt;
        qsizetype textEnd = stoppedAt < textAt ? output.size() : stoppedAt;
        for (const QString& next : {endMarkerPrefix(mark, i), startMarker(mark, i + 1)}) {
            const qsizetype at = output.indexOf(next, textAt);
            if (at >= 0)
                textEnd = std::min(textEnd, at);
        }
        const bool dropped = std::any_of(droppedAt.begin(), droppedAt.end(),
                                         [&](qsizetype at) { return at >= textAt && at <= textEnd; });
        if (!dropped)
            continue;
        const QString sentence =
            QCoreApplication::translate("PrivilegedHelperManager",
                                        "Brimvel keeps the first %1 of what a batch prints, so what this command "
                                        "printed past that was dropped.")
                .arg(ByteCount::fileStyle(qint64(keptBytes)));
        QString& error = results[i].error;
        error = error.isEmpty() ? sentence : error + u' ' + sentence;
    }
    return results;
}

namespace {

// What the results say of a batch stopped before its end, from the marker the helper
// printed at `markerAt`: the command that was running, named, and each one after it.
struct CutShort {
    std::function<QString(const QString& command)> running;
    QString later;
};

// parseOutput() for a batch the helper stopped, whose marker it printed at `markerAt`, each
// command told by its own markers: one whose end marker came keeps its result; one that
// started without an end was stopped, and keeps the text it printed before the next
// command's start marker or the helper's marker, with exit code -1 and its sentence; one
// that did not start gets exit code -1 and the sentence that it did not run.
QList<CommandResult> parseCutShort(const QString& output, const QStringList& commands, const QString& mark,
                                   qsizetype markerAt, const CutShort& said)
{
    QList<CommandResult> results = parseOutput(output, commands.size(), mark);
    for (qsizetype i = 0; i < results.size(); ++i) {
        const QString start = startMarker(mark, i);
        const qsizetype startAt = output.indexOf(start);
        const qsizetype textAt = startAt < 0 ? -1 : startAt + start.size();
        if (textAt >= 0 && output.indexOf(endMarkerPrefix(mark, i), textAt) >= 0)
            continue;
        results[i].exitCode = -1;
        if (textAt < 0) {
            results[i].error = said.later;
            continue;
        }
        qsizetype textEnd = markerAt < textAt ? output.size() : markerAt;
        if (i + 1 < commands.size()) {
            const qsizetype nextAt = output.indexOf(startMarker(mark, i + 1), textAt);
            if (nextAt >= 0 && nextAt < textEnd)
                textEnd = nextAt;
        }
        results[i].output = output.mid(textAt, textEnd - textAt).trimmed();
        results[i].error = said.running(commands.at(i));
    }
    return results;
}

} // namespace

QList<CommandResult> parseTimedOutOutput(const QString& output, const QStringList& commands, const QString& mark,
                                         int timeLimitSeconds)
{
    return parseCutShort(
        output, commands, mark, output.indexOf(timeOutMarker(mark)),
        {[timeLimitSeconds](const QString& command) {
             return QCoreApplication::translate("PrivilegedHelperManager",
                                                "\u201C%1\u201D did not finish within %2, so Brimvel stopped it.")
                 .arg(command, spanText(timeLimitSeconds));
         },
         QCoreApplication::translate("PrivilegedHelperManager",
                                     "This command did not run: the batch ran out of time on an earlier command.")});
}

QList<CommandResult> parseOutputPastBound(const QString& output, const QStringList& commands, const QString& mark)
{
    return parseCutShort(
        output, commands, mark, output.indexOf(outputBoundMarker(mark)),
        {[](const QString& command) {
             return QCoreApplication::translate("PrivilegedHelperManager",
                                                "\u201C%1\u201D had not finished when the batch had printed more than "
                                                "Brimvel keeps, so Brimvel stopped it.")
                 .arg(command);
         },
         QCoreApplication::translate("PrivilegedHelperManager",
                                     "This command did not run: the batch was stopped when an earlier command printed "
                                     "more than Brimvel keeps.")});
}

bool stoppedEarly(const QString& output, const QString& mark)
{
    return output.contains(stoppedMarkerPrefix(mark)) || output.contains(shellEndedMarkerPrefix(mark));
}

QList<CommandResult> parseStoppedOutput(const QString& output, const QStringList& commands, const QString& mark)
{
    // What stopped the batch, by the helper's marker: the sentence for the command that ran.
    struct Cause {
        QString prefix;
        const char* sentence;
    };
    const Cause causes[] = {
        {stoppedMarkerPrefix(mark),
         QT_TRANSLATE_NOOP("PrivilegedHelperManager",
                           "\u201C%1\u201D had not finished when Brimvel's administrator helper was told to stop "
                           "(%2), so the helper stopped it.")},
        {shellEndedMarkerPrefix(mark),
         QT_TRANSLATE_NOOP("PrivilegedHelperManager",
                           "\u201C%1\u201D did not finish: the shell that ran these commands as administrator was "
                           "ended by a signal (%2), so what it did is not known.")},
    };
    for (const Cause& cause : causes) {
        const qsizetype at = output.indexOf(cause.prefix);
        if (at < 0)
            continue;
        const QString signal = signalAfter(output, at + cause.prefix.size());
        return parseCutShort(output, commands, mark, at,
                             {[&cause, &signal](const QString& command) {
                                  return QCoreApplication::translate("PrivilegedHelperManager", cause.sentence)
                                      .arg(command, signal);
                              },
                              QCoreApplication::translate("PrivilegedHelperManager",
                                                          "This command did not run: the batch was stopped before it.")});
    }
    return parseOutput(output, commands.size(), mark);
}

bool scriptStarted(const QString& output, const QString& token)
{
    return output.contains(scriptStartText(token));
}

QString scriptStartText(const QString& token)
{
    return QStringLiteral("---BRIMVEL:") + token + u':';
}

namespace {

// What the results say of the commands whose end the output does not tell.
struct UnknownEnd {
    // Of a command that started and did not finish, named.
    std::function<QString(const QString& command)> unfinished;
    // Of a command that had not started.
    QString notStarted;
    // Of the batch, when every command ended or was told of already.
    QString batch;
};

// The results with a sentence for each command whose end the output does not tell (exit
// code -1, with the text it printed), unless a sentence already says why (a time limit, a
// cut output); where no such sentence was given, the batch's own sentence after the first
// command that did not finish, or after the last.
QList<CommandResult> withUnknownEnd(QList<CommandResult> results, const QString& output, const QStringList& commands,
                                    const QString& mark, const UnknownEnd& said)
{
    bool told = false;  // whether a command's sentence tells of it
    qsizetype firstUnfinished = -1;
    for (qsizetype i = 0; i < results.size() && i < commands.size(); ++i) {
        CommandResult& result = results[i];
        if (output.contains(endMarkerPrefix(mark, i)))
            continue;
        if (firstUnfinished < 0)
            firstUnfinished = i;
        if (!result.error.isEmpty())
            continue;  // already said why: the batch's time limit, or its output cut
        result.exitCode = -1;
        const QString start = startMarker(mark, i);
        const qsizetype startAt = output.indexOf(start);
        if (startAt >= 0) {
            result.output = output.mid(startAt + start.size()).trimmed();
            result.error = said.unfinished(commands.at(i));
        } else {
            result.error = said.notStarted;
        }
        told = true;
    }
    if (!told && !results.isEmpty()) {
        // Every command ended, or each that did not was told of already: the helper's
        // own end is said after the first that did not finish, or after the last.
        QString& error = results[firstUnfinished >= 0 ? firstUnfinished : results.size() - 1].error;
        error = error.isEmpty() ? said.batch : error + u' ' + said.batch;
    }
    return results;
}

} // namespace

QList<CommandResult> withHelperUnended(QList<CommandResult> results, const QString& output,
                                       const QStringList& commands, const QString& mark, int waitedSeconds)
{
    const QString waited = minutesAndSeconds(waitedSeconds);
    return withUnknownEnd(
        std::move(results), output, commands, mark,
        {[&waited](const QString& command) {
             return QCoreApplication::translate("PrivilegedHelperManager",
                                                "\u201C%1\u201D had not finished when Brimvel stopped waiting for its "
                                                "administrator helper, which did not end within %2. It may still be "
                                                "running.")
                 .arg(command, waited);
         },
         QCoreApplication::translate("PrivilegedHelperManager",
                                     "This command had not started when Brimvel stopped waiting for its administrator "
                                     "helper, which did not end within %1. It may still run.")
             .arg(waited),
         QCoreApplication::translate("PrivilegedHelperManager",
                                     "Brimvel's administrator helper did not end within %1 after these commands "
                                     "started, so Brimvel stopped waiting for it.")
             .arg(waited)});
}

QList<CommandResult> withHelperEnded(QList<CommandResult> results, const QString& output, const QStringList& commands,
                                     const QString& mark)
{
    return withUnknownEnd(
        std::move(results), output, commands, mark,
        {[](const QString& command) {
             return QCoreApplication::translate("PrivilegedHelperManager",
                                                "\u201C%1\u201D had not finished when Brimvel's administrator helper "
                                                "ended unexpectedly, so what it did is not known. It may still be "
                                                "running.")
                 .arg(command);
         },
         QCoreApplication::translate("PrivilegedHelperManager",
                                     "This command had not started when Brimvel's administrator helper ended "
                                     "unexpectedly, so whether it ran is not known. It may still run."),
         QCoreApplication::translate("PrivilegedHelperManager",
                                     "Brimvel's administrator helper ended unexpectedly after these commands, so "
                                     "whether it stopped everything they started is not known.")});
}

QByteArray goAnswer(const QString& mark)
{
    return QByteArrayLiteral("go ") + mark.toLatin1() + '\n';
}

QString refusedMarker()
{
    return QStringLiteral("brimvel-refused:");
}

std::optional<Failure> refusal(const QString& output, const QString& errorText, const QString& mark)
{
    // Only before the script's first marker: nothing a command prints counts.
    if (output.contains(startMarker(mark, 0)))
        return std::nullopt;
    for (const QString& line : errorText.split(u'\n')) {
        if (line.startsWith(refusedMarker()))
            return Failure{PrivilegedHelperError::domain, PrivilegedHelperError::refused,
                           line.mid(refusedMarker().size()).trimmed()};
    }
    return std::nullopt;
}

Failure notReadyInTime(int waitedSeconds)
{
    return Failure{PrivilegedHelperError::domain, PrivilegedHelperError::notReady,
                   QCoreApplication::translate("PrivilegedHelperManager",
                                               "Nothing was run as administrator: the password prompt and Brimvel's "
                                               "helper had not started these commands within %1, so Brimvel stopped "
                                               "waiting.")
                       .arg(minutesAndSeconds(waitedSeconds))};
}

Failure reachable(qint64 tracer)
{
    return Failure{PrivilegedHelperError::domain, PrivilegedHelperError::reachable,
                   tracer > 0 ? QCoreApplication::translate("PrivilegedHelperManager",
                                                            "Nothing was run as administrator: another program "
                                                            "(process %1) is tracing Brimvel, so it could change what "
                                                            "runs as administrator.")
                                    .arg(tracer)
                              : QCoreApplication::translate("PrivilegedHelperManager",
                                                            "Nothing was run as administrator: Brimvel could not keep "
                                                            "other programs from reaching it while the commands run.")};
}

namespace {

// How a Brimvel that runs administrator steps is installed.
QString installToRunThem()
{
    return QCoreApplication::translate("PrivilegedHelperManager",
                                       "To run administrator steps, install Brimvel as the administrator: in a copy of "
                                       "its source that only the administrator can change, run \u201Cscripts/brimvel "
                                       "install\u201D as root, then start \u201C%1\u201D.")
        .arg(QStringLiteral(BRIMVEL_INSTALLED_PROGRAM));
}

} // namespace

Failure openAtStart(const QString& application, ProcessSeal::Start start)
{
    const QString why =
        start == ProcessSeal::Start::programNotRoots
            ? QCoreApplication::translate("PrivilegedHelperManager",
                                          "Nothing was run as administrator: \u201C%1\u201D, or a folder above it, "
                                          "can be changed by others than the administrator, so another of your "
                                          "programs could have changed this Brimvel.")
            : QCoreApplication::translate("PrivilegedHelperManager",
                                          "Nothing was run as administrator: this Brimvel (\u201C%1\u201D) was not "
                                          "started with its own group, so another of your programs could have "
                                          "changed it as it started.");
    return Failure{PrivilegedHelperError::domain, PrivilegedHelperError::openAtStart,
                   why.arg(application) + u' ' + installToRunThem()};
}

std::optional<QString> withoutAdministratorSteps(ProcessSeal::Start start)
{
    QString why;
    switch (start) {
    case ProcessSeal::Start::unsealed:
    case ProcessSeal::Start::sealed:
        return std::nullopt;
    case ProcessSeal::Start::withoutItsGroup:
        why = QCoreApplication::translate("PrivilegedHelperManager",
                                          "This copy of Brimvel runs no administrator steps: it was not started with "
                                          "its own group.");
        break;
    case ProcessSeal::Start::programNotRoots:
        why = QCoreApplication::translate("PrivilegedHelperManager",
                                          "This copy of Brimvel runs no administrator steps: its program, or a folder "
                                          "above it, can be changed by others than the administrator.");
        break;
    }
    return why + u' ' + installToRunThem();
}

QList<CommandResult> untrusted(const QStringList& commands)
{
    QList<CommandResult> results;
    for (const QString& command : commands) {
        results.append(CommandResult{
            -1, QString(),
            QCoreApplication::translate("PrivilegedHelperManager",
                                        "\u201C%1\u201D may have run as administrator, but its result cannot be "
                                        "trusted: another program could reach Brimvel while these commands ran, and "
                                        "could have changed what Brimvel was told of them.")
                .arg(command)});
    }
    return results;
}

QString unendedMarker()
{
    return QStringLiteral("brimvel-unended:");
}

QList<CommandResult> withUnended(QList<CommandResult> results, const QString& errorText)
{
    QString sentence;
    for (const QString& line : errorText.split(u'\n')) {
        if (line.startsWith(unendedMarker()))
            sentence = line.mid(unendedMarker().size()).trimmed();
    }
    if (sentence.isEmpty() || results.isEmpty())
        return results;
    qsizetype at = results.size() - 1;
    for (qsizetype i = 0; i < results.size(); ++i) {
        if (results[i].exitCode == -1) {
            at = i;
            break;
        }
    }
    QString& error = results[at].error;
    error = error.isEmpty() ? sentence : error + u' ' + sentence;
    return results;
}

QString untrustedHelperMarker()
{
    return QStringLiteral("brimvel-untrusted-helper");
}

QString notRootsMarker()
{
    return QStringLiteral("brimvel-not-roots");
}

QString notRootsAloneText(const QString& shownPath)
{
    return QCoreApplication::translate("PrivilegedHelperManager",
                                       "%1 is not the system's alone: it or a folder above it belongs to another user, "
                                       "may be changed by others than the administrator or is a link, so Brimvel "
                                       "changed nothing as administrator.")
        .arg(shownPath);
}

QString rootsAloneCheck(const QString& path, const QString& marker)
{
    // From the path up to "/": each must be a folder or a file ("d" or "-", never a
    // link "l"), owned by user 0, with no "w" for group (6th character) or others (9th)
    // unless it is a folder with the sticky bit ("t" or "T" 10th: only an entry's owner
    // may rename it there), and no access control list ("+" after the mode, which a
    // folder's default list gives too). `ls -ldn` reads so on both systems. The
    // application asks the same of the helper before any prompt
    // (AdministratorHelper::onlyRootCanChange).
    // A path that does not begin at "/" is refused first: taking its last name off never
    // brings it to "/", and the check would never end. From an absolute path each turn takes
    // one name off, to "/".
    // The whole is one command in braces, so that what comes before it in a line joined by
    // "&&" fails it without its word: "a && check || { echo …; }" would print the word
    // when `a` failed. (The pattern is cut in pieces so that no "??-" in it reads as a trigraph.)
    return QStringLiteral("{ ( set -f; brimvel_p=") + ShellQuote::quote(path)
           + QStringLiteral("; case \"$brimvel_p\" in /*) ;; *) exit 1;; esac; "
                            "while :; do set -- $(LC_ALL=C /bin/ls -ldn -- \"$brimvel_p\" 2>/dev/null); "
                            "case \"$1\" in [-d]???" "?-?" "?-*|d????????[tT]*) ;; *) exit 1;; esac; case \"$1\" in *+) exit 1;; esac; "
                            "[ \"$3\" = 0 ] || exit 1; [ \"$brimvel_p\" = / ] && exit 0; "
                            "brimvel_p=${brimvel_p%/*}; [ -n \"$brimvel_p\" ] || brimvel_p=/; done ) || { echo ")
           + marker + QStringLiteral("; false; }; }");
}

QString helperTrustCheck(const QString& helper)
{
    return rootsAloneCheck(helper, untrustedHelperMarker());
}

QString trustedHelperLine(const QString& helper, const QStringList& arguments)
{
    return helperTrustCheck(helper) + QStringLiteral(" && ") + ShellQuote::join(QStringList{helper} + arguments);
}

QString escapeForAppleScript(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    return escaped;
}

QString appleScriptSource(const QString& line)
{
    return QStringLiteral("do shell script \"") + escapeForAppleScript(line)
        + QStringLiteral("\" with administrator privileges");
}

Elevation osascript(const QString& line)
{
    // osascript reports a cancelled prompt with its own text, which carries -128.
    return Elevation{QStringLiteral("/usr/bin/osascript"), {QStringLiteral("-e"), appleScriptSource(line)},
                     Prompt::osascript};
}

Elevation pkexec(const QString& line)
{
    // Without a graphical agent pkexec fails instead of prompting in a terminal the user
    // may not see.
    return Elevation{QStringLiteral("/usr/bin/pkexec"),
                     {QStringLiteral("--disable-internal-agent"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), line},
                     Prompt::pkexec};
}

Elevation withoutElevation(const QString& helper, const QStringList& arguments)
{
    return Elevation{helper, arguments, Prompt::none};
}

Fallible<Elevation> systemElevation(const QString& helper, const QStringList& arguments)
{
    if (!AdministratorHelper::onlyRootCanChange(helper))
        return untrustedHelper(helper);
    // The helper replaces the shell, so that it is the process the runner waits for.
    const QString line =
        helperTrustCheck(helper) + QStringLiteral(" && exec ") + ShellQuote::join(QStringList{helper} + arguments);
#if defined(Q_OS_MACOS)
    return osascript(line);
#else
    return pkexec(line);
#endif
}

Failure untrustedHelper(const QString& helper)
{
    return Failure{PrivilegedHelperError::domain, PrivilegedHelperError::untrustedHelper,
                   QCoreApplication::translate("PrivilegedHelperManager",
                                               "Nothing was run as administrator: Brimvel's helper \u201C%1\u201D could "
                                               "be changed without administrator rights.")
                       .arg(helper)};
}

namespace {

// What a failure of pkexec's before the helper said it was ready means, by its exit status
// and the words it writes first on its error output.
struct PkexecFailure {
    int status;
    const char* words;  // how its error output begins
    int code;
    const char* sentence;  // empty: pkexec's own words stand (a dismissed prompt)
};

const PkexecFailure pkexecFailures[] = {
    {126, "", PrivilegedHelperError::userCancelled, ""},
    {127, "Error getting authority:", PrivilegedHelperError::passwordNotAsked,
     "Nothing was run as administrator: the system's service that asks for the administrator password (polkit) "
     "did not answer, so the password could not be asked and nothing was changed."},
    {127, "Error executing command as another user: No authentication agent found.",
     PrivilegedHelperError::passwordNotAsked,
     "Nothing was run as administrator: no program on this desktop asks for the administrator password (a polkit "
     "authentication agent), so the password could not be asked and nothing was changed."},
    {127, "Error checking for authorization", PrivilegedHelperError::passwordNotAsked,
     "Nothing was run as administrator: the system could not check whether this user may act as administrator, so "
     "the password could not be asked and nothing was changed."},
    {127, "Error executing command as another user: Not authorized", PrivilegedHelperError::notAuthorized,
     "Nothing was run as administrator: the system did not allow it (the password was not accepted, or this user "
     "may not act as administrator), so nothing was changed."},
};

} // namespace

Failure authorizationFailure(const Elevation& elevation, int status, const QString& errorText)
{
    const QString text = errorText.trimmed();
    const QString words =
        text.isEmpty() ? QCoreApplication::translate("PrivilegedHelperManager", "Authorization failed") : text;
    if (elevation.prompt != Prompt::pkexec)
        return Failure{PrivilegedHelperError::domain, status, words};
    for (const PkexecFailure& failure : pkexecFailures) {
        if (failure.status != status || !text.startsWith(QLatin1StringView(failure.words)))
            continue;
        return Failure{PrivilegedHelperError::domain, failure.code,
                       *failure.sentence ? QCoreApplication::translate("PrivilegedHelperManager", failure.sentence)
                                         : words};
    }
    return Failure{PrivilegedHelperError::domain, status,
                   QCoreApplication::translate("PrivilegedHelperManager",
                                               "Nothing was run as administrator: the password prompt ended before "
                                               "Brimvel's helper could start (%1), so nothing was changed.")
                       .arg(text.isEmpty() ? QCoreApplication::translate("PrivilegedHelperManager", "status %1")
                                                 .arg(status)
                                           : text)};
}

} // namespace PrivilegedBatch
