/*
 * Judges the command lines of running processes in steps and remembers the members of each match
 * for a later stop. A step lists the processes, forgets the ended ones, leaves out the
 * application's own subtree, and reads the arguments of processes that are new or now run another
 * program. These go through the history rules first inside the pipelines they belong to, then
 * alone, where a process is reported only if it adds a rule. The cache and the judged records
 * carry over from step to step, and holds are taken last.
 */
#include "protection/core/ProcessWatcher.h"

#include "platform/PathText.h"
#include "protection/scan/ProtectionRules.h"
#include "protection/scan/ProtectionScanner.h"
#include "shared/ShellQuote.h"
#include "shared/TextOrder.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

QString executableName(const QString& path)
{
    const QStringView name = PathText::lastComponent(path);
    return name.isEmpty() ? u"unknown"_s : name.toString();
}

bool containsNewline(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return ProcessWatcher::isNewline(c); });
}

// Splits at newline characters, a carriage return followed by a line feed counting as
// one; empty lines are kept.
QStringList splitLines(QStringView text)
{
    // For "a\r\nb" the carriage return at 1 closes "a", skipping the line feed sets start to 3,
    // and "b" is added after the loop. Text ending in a newline therefore gives a last empty line.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!ProcessWatcher::isNewline(text[i]))
            continue;
        lines.append(text.sliced(start, i - start).toString());
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    lines.append(text.sliced(start).toString());
    return lines;
}

// The first character that is not white space decides: "  # note" is a comment line, "ls # note"
// is not, and neither is a blank line.
bool isCommentLine(QStringView line)
{
    for (QChar c : line) {
        if (c.isSpace())
            continue;
        return c == u'#';
    }
    return false;
}

// A shell run with "-c" and a body.
bool isShellWithBody(const QStringList& arguments)
{
    // The size is tested first because the elements are then read by index. The option must be
    // exactly "-c": "/bin/sh" with "-c" counts, "bash" with "-lc" does not.
    return arguments.size() >= 3 && arguments[1] == u"-c"_s
           && ProcessWatcher::commentShells().contains(PathText::lastComponent(arguments[0]).toString());
}

// The rules as a bit set (every rule's value is below 32).
quint32 ruleBits(const QList<ProtectionRule>& rules)
{
    // Rules with the values 1 and 3 give binary 1010.
    quint32 bits = 0;
    for (ProtectionRule rule : rules)
        bits |= 1u << unsigned(rule);
    return bits;
}

struct Forms {
    QString line;      // display form
    QString examined;  // display form of the arguments without shell comment lines
};

// The pointer leads into the table tick() read, so entries and the chains built from them must not
// outlive it.
struct Entry {
    const RunningProcess* process = nullptr;
    StdioPipes pipes;
};

// Shell pipelines among the candidates: chains of processes where each one's standard
// output is the next one's standard input, in the order of their heads.
QList<QList<const RunningProcess*>> pipelines(const QList<const RunningProcess*>& candidates,
                                              const QHash<ProcessIdentity, ProcessWatcher::Facts>& cache,
                                              ProcessSource& source)
{
    // Known candidates are asked for their pipes too, because a new process may belong to a
    // pipeline whose other members were seen before. One whose arguments or pipes cannot be read
    // is left out, which cuts the pipeline there.
    QList<Entry> entries;
    for (const RunningProcess* process : candidates) {
        const auto facts = cache.constFind(process->identity());
        if (facts == cache.cend() || !facts->arguments)
            continue;
        const auto pipes = source.pipes(process->pid);
        if (!pipes)
            continue;
        entries.append(Entry{process, *pipes});
    }

    // Both tables are keyed by the writer's handle, which the reader's stdin names as its peer. In
    // "a | b | c", let a write on handle 10, b read with peer 10 and write on 20, and c read with
    // peer 20: readers is {10: b, 20: c}, writers {10, 20}.
    QHash<quint64, QList<qsizetype>> readers;  // stdin peer -> entries, in entry order
    QSet<quint64> writers;                     // stdout handles
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].pipes.stdinPipe)
            readers[entries[i].pipes.stdinPipe->peer].append(i);
        if (entries[i].pipes.stdoutPipe)
            writers.insert(entries[i].pipes.stdoutPipe->handle);
    }

    QList<QList<const RunningProcess*>> chains;
    for (qsizetype head = 0; head < entries.size(); ++head) {
        const auto& in = entries[head].pipes.stdinPipe;
        // A process fed by another entry is not a head, so above only a passes. Two heads writing
        // to one pipe each start a chain, and a closed ring has no head and gives none.
        if (in && writers.contains(in->peer))
            continue;
        QList<const RunningProcess*> chain{entries[head].process};
        QSet<qint32> seen{entries[head].process->pid};
        qsizetype current = head;
        while (entries[current].pipes.stdoutPipe) {
            // Of several readers of one pipe, the first in entry order that is not yet in the
            // chain is followed. Without the check against seen, pipes that lead back into the
            // chain would keep the walk going forever.
            const QList<qsizetype> next = readers.value(entries[current].pipes.stdoutPipe->handle);
            const auto found = std::find_if(next.cbegin(), next.cend(),
                                            [&](qsizetype i) { return !seen.contains(entries[i].process->pid); });
            if (found == next.cend())
                break;
            chain.append(entries[*found].process);
            seen.insert(entries[*found].process->pid);
            current = *found;
        }
        if (chain.size() >= 2)
            chains.append(chain);
    }
    return chains;
}

// The member a pipeline's finding is reported for: the first, in pid order, that is new
// and mentions a history keyword; else the first that mentions one; else the first new
// one; else the first.
const RunningProcess* reported(QList<const RunningProcess*> members, const QSet<qint32>& isNew,
                               const std::function<bool(const RunningProcess*)>& hasKeyword)
{
    // members is a copy, so sorting it leaves the caller's pipeline order alone.
    std::stable_sort(members.begin(), members.end(),
                     [](const RunningProcess* a, const RunningProcess* b) { return a->pid < b->pid; });
    for (const RunningProcess* member : members)
        if (isNew.contains(member->pid) && hasKeyword(member))
            return member;
    for (const RunningProcess* member : members)
        if (hasKeyword(member))
            return member;
    for (const RunningProcess* member : members)
        if (isNew.contains(member->pid))
            return member;
    return members.first();
}

} // namespace

ProcessWatcher::ProcessWatcher(qint32 pid) : selfPID(pid) {}

ProcessWatcher::ProcessWatcher() : selfPID(qint32(QCoreApplication::applicationPid())) {}

const QSet<QString>& ProcessWatcher::commentShells()
{
    static const QSet<QString> shells{u"sh"_s, u"bash"_s, u"zsh"_s, u"dash"_s, u"ksh"_s};
    return shells;
}

bool ProcessWatcher::isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString ProcessWatcher::formatArgument(const QString& argument)
{
    return ShellQuote::word(argument);
}

QString ProcessWatcher::displayForm(const QStringList& arguments)
{
    QStringList words;
    words.reserve(arguments.size());
    for (const QString& argument : arguments)
        words.append(formatArgument(argument));
    return words.join(u' ');
}

void ProcessWatcher::holdMembers(ProcessSource& source, const QList<ProcessMatch>& matches,
                                 const QList<RunningProcess>& table)
{
    // Counted afresh from the records, so places of ended processes, which tick() has already
    // removed, are free again. The matches arrive sorted, so when room is short the lower reported
    // pids come first.
    qsizetype held = std::count_if(judged.cbegin(), judged.cend(), [](const JudgedProcess& process) {
        return process.held != nullptr;
    });
    QHash<ProcessIdentity, qint32> parents;
    for (const ProcessMatch& match : matches)
        for (const ProcessIdentity& member : match.members)
            parents.insert(member, 0);
    for (const RunningProcess& process : table) {
        const auto found = parents.find(process.identity());
        if (found != parents.end())
            *found = process.ppid;
    }
    for (const ProcessMatch& match : matches) {
        for (const ProcessIdentity& member : match.members) {
            // A process can be in a pipeline's match and in one of its own, or have been judged in
            // an earlier step; the first record stays, and one made without a hold gets none here
            // later.
            if (judged.contains(member))
                continue;
            const Facts facts = cache.value(member);
            JudgedProcess process{facts.executablePath, facts.arguments, nullptr, false, {}};
            // The parent is set before the hold is asked for, because the hold is checked against
            // the marks; the serial is learned from the hold itself.
            process.marks.parent = parents.value(member);
            // Held after its arguments were read: the hold is checked against them, so it
            // names the process that was judged or none. Past the bound the hold goes at
            // once; its serial, where the system gives one, still names the process.
            const std::shared_ptr<HeldProcess> hold =
                source.hold(member, facts.executablePath, facts.arguments, process.marks);
            process.lost = hold == nullptr;
            if (hold) {
                process.marks.serial = hold->serial();
                if (held < maxHeld) {
                    process.held = hold;
                    ++held;
                }
            }
            judged.insert(member, std::move(process));
        }
    }
}

QStringList ProcessWatcher::withoutComments(const QStringList& arguments)
{
    // A body of one line is returned as it is, even if it starts with "#". Otherwise the kept
    // lines are joined with line feeds: "# a\r\nls\r\npwd" becomes "ls\npwd".
    if (!isShellWithBody(arguments) || !containsNewline(arguments[2]))
        return arguments;
    QStringList kept;
    for (const QString& line : splitLines(arguments[2]))
        if (!isCommentLine(line))
            kept.append(line);
    QStringList result = arguments;
    result[2] = kept.join(u'\n');
    return result;
}

std::optional<QStringList> ProcessWatcher::longBodyLines(const QStringList& arguments)
{
    // The size is that of the body before comment lines are dropped: 16,384 bytes give nothing,
    // 16,385 are split.
    if (!isShellWithBody(arguments) || ProtectionRules::utf8Size(arguments[2]) <= examinedBytes)
        return std::nullopt;
    const QString body = withoutComments(arguments)[2];
    QStringList lines;
    QString pending;
    for (const QString& line : splitLines(body)) {
        if (line.isEmpty())
            continue;
        if (line.endsWith(u'\\')) {
            // The text before the backslash waits for the next line, so "curl x \" followed by "|
            // sh" gives the one line "curl x | sh".
            pending += QStringView(line).chopped(1);
            continue;
        }
        lines.append(pending + line);
        pending.clear();
    }
    if (!pending.isEmpty())
        lines.append(pending);
    return lines;
}

QSet<qint32> ProcessWatcher::ownSubtree(const QList<RunningProcess>& table, qint32 self)
{
    // Walks down from self with a stack over a table of children. The visited set ends the walk
    // even if parent links form a loop, and self is in the result even when the table does not
    // list it.
    QHash<qint32, QList<qint32>> children;
    for (const RunningProcess& process : table)
        children[process.ppid].append(process.pid);
    QSet<qint32> visited{self};
    QList<qint32> stack{self};
    while (!stack.isEmpty()) {
        const qint32 pid = stack.takeLast();
        const auto found = children.constFind(pid);
        if (found == children.cend())
            continue;
        for (qint32 child : *found)
            if (!visited.contains(child)) {
                visited.insert(child);
                stack.append(child);
            }
    }
    return visited;
}

std::optional<ProcessWatcher::TickResult> ProcessWatcher::tick(ProcessSource& source,
                                                               const QSet<QString>& trustedHosts)
{
    // Must stay unchanged until the matches are built, since the candidates and chains are
    // pointers into it.
    const auto table = source.processes();
    if (!table)
        return std::nullopt;

    TickResult result;
    result.alive.reserve(table->size());
    for (const RunningProcess& process : *table)
        result.alive.insert(process.identity());

    // Facts of processes that have ended go now, so the cache never outgrows the table;
    // so do their holds.
    cache.removeIf([&](const auto& entry) { return !result.alive.contains(entry.key()); });
    judged.removeIf([&](const auto& entry) { return !result.alive.contains(entry.key()); });

    const QSet<qint32> own = ownSubtree(*table, selfPID);
    QList<const RunningProcess*> candidates;
    candidates.reserve(table->size());
    for (const RunningProcess& process : *table)
        if (!own.contains(process.pid))
            candidates.append(&process);
    // The order by pid carries through to the entries of pipelines(), where it settles which of
    // several readers is followed.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const RunningProcess* a, const RunningProcess* b) { return a->pid < b->pid; });

    QSet<qint32> isNew;
    for (const RunningProcess* process : candidates) {
        const auto known = cache.constFind(process->identity());
        // The same pid and start time with another path means the process replaced its program by
        // exec, so it is read and judged again. Unreadable arguments are stored as absent and not
        // asked for again while the path stays the same.
        if (known != cache.cend() && known->executablePath == process->executablePath)
            continue;
        cache.insert(process->identity(), Facts{process->executablePath, source.arguments(process->pid)});
        isNew.insert(process->pid);
    }
    if (isNew.isEmpty())
        return result;

    QHash<qint32, std::optional<Forms>> forms;
    const auto formsOf = [&](const RunningProcess* process) -> std::optional<Forms> {
        const auto found = forms.constFind(process->pid);
        if (found != forms.cend())
            return *found;
        std::optional<Forms> made;
        const auto facts = cache.constFind(process->identity());
        if (facts != cache.cend() && facts->arguments)
            made = Forms{displayForm(*facts->arguments), displayForm(withoutComments(*facts->arguments))};
        return *forms.insert(process->pid, std::move(made));
    };

    QHash<qint32, quint32> reportedRules;
    for (const QList<const RunningProcess*>& members : pipelines(candidates, cache, source)) {
        if (std::none_of(members.begin(), members.end(),
                         [&](const RunningProcess* member) { return isNew.contains(member->pid); }))
            continue;
        QStringList examinedParts;
        QStringList lineParts;
        for (const RunningProcess* member : members)
            if (const auto memberForms = formsOf(member)) {
                examinedParts.append(memberForms->examined);
                lineParts.append(memberForms->line);
            }
        const QString text = examinedParts.join(u" | "_s);
        // Past the limit no rules are noted for the members, so the new ones can still be reported
        // alone below.
        if (ProtectionRules::utf8Size(text) > examinedBytes)
            continue;
        if (!ProtectionScanner::hasHistoryKeyword(text))
            continue;
        const QList<ProtectionRule> rules = ProtectionScanner::historyRules(text, trustedHosts, false);
        if (rules.isEmpty())
            continue;
        const RunningProcess* shown = reported(members, isNew, [&](const RunningProcess* member) {
            const auto memberForms = formsOf(member);
            return memberForms && ProtectionScanner::hasHistoryKeyword(memberForms->examined);
        });
        ProcessMatch match;
        match.identity = shown->identity();
        match.executable = executableName(shown->executablePath);
        match.commandLine = lineParts.join(u" | "_s);
        match.rules = rules;
        for (const RunningProcess* member : members) {
            match.members.append(member->identity());
            // Noted for every member, whichever one the finding is reported for, so that the loop
            // below does not repeat these rules for another.
            reportedRules[member->pid] |= ruleBits(rules);
        }
        result.matches.append(std::move(match));
    }

    for (const RunningProcess* process : candidates) {
        if (!isNew.contains(process->pid))
            continue;
        const auto processForms = formsOf(process);
        if (!processForms)
            continue;
        QList<ProtectionRule> rules;
        if (ProtectionScanner::hasHistoryKeyword(processForms->examined))
            rules = ProtectionScanner::historyRules(processForms->examined, trustedHosts, false);
        // A long body is also judged line by line, and a rule already found in the whole text is
        // not added twice. The arguments are present here, since processForms exists only when
        // they were read.
        if (const auto lines = longBodyLines(*cache.value(process->identity()).arguments)) {
            for (const QString& line : *lines) {
                if (!ProtectionScanner::hasHistoryKeyword(line))
                    continue;
                for (ProtectionRule rule : ProtectionScanner::historyRules(line, trustedHosts, false))
                    if (!rules.contains(rule))
                        rules.append(rule);
            }
        }
        // If a pipeline gave rules 1 and 3 (1010) and the process alone gives 3 (1000), nothing is
        // left and it is skipped. With 2 and 3 (1100), 0100 is left and it is reported with both
        // rules. A process without rules also ends here.
        if ((ruleBits(rules) & ~reportedRules.value(process->pid)) == 0)
            continue;
        result.matches.append(ProcessMatch{process->identity(), executableName(process->executablePath),
                                           processForms->line, rules, {process->identity()}});
    }

    std::stable_sort(result.matches.begin(), result.matches.end(), [](const ProcessMatch& a, const ProcessMatch& b) {
        if (a.identity.pid != b.identity.pid)
            return a.identity.pid < b.identity.pid;
        return TextOrder::lessThan(a.commandLine, b.commandLine);
    });
    holdMembers(source, result.matches, *table);
    return result;
}
