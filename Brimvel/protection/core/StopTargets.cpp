// The process-tree rules that choose which processes a stop signals, over one snapshot
// of the process table. The application's own process and everything below it are never
// chosen; pids 0 and 1 never are; a process that hosts a terminal is never climbed
// through or walked into.
//
// On this machine there are no application bundles to stop a climb at, so a climb goes
// up only through script interpreters and shells: a command started from an editor's
// terminal or task runner stops at the editor, which is no interpreter, and never takes
// it down.

#include "protection/core/ProcessWatcher.h"

#include <QFileInfo>

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

using Children = QHash<qint32, QList<RunningProcess>>;

// Rows keep their table order under each parent pid. A process whose parent has no row of its own
// is still filed under that pid, and a pid without children has no key, so look-ups go through
// value() and get an empty list.
Children childrenByParent(const QList<RunningProcess>& table)
{
    Children children;
    for (const RunningProcess& process : table)
        children[process.ppid].append(process);
    return children;
}

// Relies on the convention that a login shell's first argument starts with a dash, as in "-zsh".
// Arguments that are missing or empty count as no login shell.
bool isLoginShell(const std::optional<QStringList>& arguments)
{
    return arguments && !arguments->isEmpty() && arguments->first().startsWith(u'-');
}

// A process hosts a terminal when one of its children leads a session or is a login
// shell.
bool isTerminalHost(const QList<RunningProcess>& children, const ProcessWatcher::ArgumentReader& arguments)
{
    for (const RunningProcess& child : children)
        if (child.isSessionLeader || isLoginShell(arguments(child.pid)))
            return true;
    return false;
}

// The character after the prefix must be a slash: with the target /opt/tool, /opt/tool/bin/run
// lies under it and /opt/toolbox does not.
bool liesUnder(const QString& path, const QStringList& targets)
{
    for (const QString& target : targets)
        if (path == target || (path.startsWith(target) && path.size() > target.size() && path[target.size()] == u'/'))
            return true;
    return false;
}

void sortByPid(QList<ProcessIdentity>& identities)
{
    std::stable_sort(identities.begin(), identities.end(),
                     [](const ProcessIdentity& a, const ProcessIdentity& b) { return a.pid < b.pid; });
}

} // namespace

const QSet<QString>& ProcessWatcher::interpreters()
{
    static const QSet<QString> names{u"sh"_s,      u"bash"_s,    u"zsh"_s,   u"dash"_s,    u"ksh"_s,
                                     u"csh"_s,     u"tcsh"_s,    u"fish"_s,  u"python"_s,  u"python2"_s,
                                     u"python3"_s, u"Python"_s,  u"perl"_s,  u"ruby"_s,    u"node"_s,
                                     u"osascript"_s, u"php"_s,   u"tclsh"_s, u"lua"_s};
    return names;
}

bool ProcessWatcher::isInterpreter(const QString& executablePath)
{
    const qsizetype slash = executablePath.lastIndexOf(u'/');
    const QString name = slash < 0 ? executablePath : executablePath.mid(slash + 1);
    if (interpreters().contains(name))
        return true;
    // Versioned names such as python3.11 pass, while python3.11-config fails on its letters. A
    // bare "python3." has to be refused by the size check, because all_of is true for an empty
    // range.
    const QString prefix = u"python3."_s;
    if (!name.startsWith(prefix) || name.size() == prefix.size())
        return false;
    return std::all_of(name.begin() + prefix.size(), name.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Qt gives an empty string for a path that does not exist, which becomes nullopt here, so a caller
// can't mistake it for a resolved path.
std::optional<QString> ProcessWatcher::canonicalPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    return canonical;
}

// Returns the accepted targets together with what runs below them, each once and in pid order. The
// terminal test applies only to processes reached from a parent: a target given by the caller is
// kept even when it hosts a terminal.
QList<ProcessIdentity> ProcessWatcher::descendants(const QList<ProcessIdentity>& targets,
                                                   const QList<RunningProcess>& table,
                                                   const ArgumentReader& arguments, qint32 self)
{
    const QSet<qint32> own = ownSubtree(table, self);
    const Children children = childrenByParent(table);
    // Targets are matched by whole identity rather than by pid alone, so one that has gone from
    // the snapshot is dropped even if its pid now belongs to another process.
    QSet<ProcessIdentity> listed;
    for (const RunningProcess& process : table)
        listed.insert(process.identity());

    QSet<ProcessIdentity> seen;
    QList<ProcessIdentity> result;
    QList<ProcessIdentity> stack;
    for (const ProcessIdentity& target : targets) {
        // pid 1 would bring every process of the user with it.
        if (target.pid < 2 || !listed.contains(target) || own.contains(target.pid) || seen.contains(target))
            continue;
        seen.insert(target);
        result.append(target);
        stack.append(target);
    }
    while (!stack.isEmpty()) {
        const ProcessIdentity current = stack.takeLast();
        for (const RunningProcess& child : children.value(current.pid)) {
            const ProcessIdentity identity = child.identity();
            // A skipped child is never pushed, so its whole subtree stays out unless another
            // target leads there. The seen set also ends the walk if parent pids form a loop.
            if (seen.contains(identity) || own.contains(child.pid)
                || isTerminalHost(children.value(child.pid), arguments))
                continue;
            seen.insert(identity);
            result.append(identity);
            stack.append(identity);
        }
    }
    sortByPid(result);
    return result;
}

QList<ProcessIdentity> ProcessWatcher::stopTargets(const ProcessMatch& match, const QList<RunningProcess>& table,
                                                   const ArgumentReader& arguments, qint32 self)
{
    // The pointers lead into the caller's table, which must stay unchanged while they are used. If
    // a pid is listed twice, the first row counts.
    QHash<qint32, const RunningProcess*> byPid;
    for (const RunningProcess& process : table)
        if (!byPid.contains(process.pid))
            byPid.insert(process.pid, &process);
    const QSet<qint32> own = ownSubtree(table, self);
    const Children children = childrenByParent(table);

    // Whether a climb may pass through this process (to its parent, or from its child).
    const auto passable = [&](const RunningProcess& process) {
        if (process.pid == 1 || process.pid == self)
            return false;
        if (process.executablePath.contains(u".app/"_s))
            return false;
        // A session leader directly under pid 1 may still be passed; one with any other parent
        // ends the climb.
        if (process.isSessionLeader && process.ppid != 1)
            return false;
        if (isTerminalHost(children.value(process.pid), arguments))
            return false;
        // Without readable arguments a login shell can't be ruled out, so the climb stops. An
        // empty list, by contrast, lets it go on.
        const auto vector = arguments(process.pid);
        if (!vector)
            return false;
        return vector->isEmpty() || !vector->first().startsWith(u'-');
    };

    QList<ProcessIdentity> targets;
    for (const ProcessIdentity& member : match.members) {
        const RunningProcess* listed = byPid.value(member.pid);
        if (!listed || listed->startTime != member.startTime || own.contains(member.pid))
            continue;
        const RunningProcess* target = listed;
        QSet<qint32> visited{target->pid};
        // Example: an editor (100) runs sh (200), which runs a tool (300). From 300 the climb
        // reaches 200 and stops there, since the editor is no interpreter, so 200 becomes the
        // target. The visited set guards against a loop of parent pids.
        while (passable(*target)) {
            const RunningProcess* parent = byPid.value(target->ppid);
            if (!parent || visited.contains(parent->pid) || own.contains(parent->pid))
                break;
            if (!isInterpreter(parent->executablePath) || !passable(*parent))
                break;
            visited.insert(parent->pid);
            target = parent;
        }
        targets.append(target->identity());
    }
    // The walk down brings back the members the climb started from, along with their siblings.
    // Members that climbed to the same ancestor are merged there.
    return descendants(targets, table, arguments, self);
}

QList<ProcessIdentity> ProcessWatcher::runningFrom(const QString& path, const QList<RunningProcess>& table,
                                                   const ArgumentReader& arguments, qint32 self,
                                                   const PathResolver& resolve)
{
    // Both the path as given and its resolved form are compared, so a process started through a
    // link or by the real path is found either way.
    QStringList targets{path};
    if (const auto resolved = resolve(path); resolved && *resolved != path)
        targets.append(*resolved);
    const QSet<qint32> own = ownSubtree(table, self);
    const Children children = childrenByParent(table);
    const auto under = [&](const QString& candidate) {
        if (liesUnder(candidate, targets))
            return true;
        const auto resolved = resolve(candidate);
        return resolved && liesUnder(*resolved, targets);
    };

    QList<ProcessIdentity> result;
    for (const RunningProcess& process : table) {
        if (process.pid < 2 || own.contains(process.pid))
            continue;
        // An executable under the path is enough by itself; the login shell and terminal tests
        // below concern only interpreters.
        if (process.executablePath.startsWith(u'/') && under(process.executablePath)) {
            result.append(process.identity());
            continue;
        }
        if (!isInterpreter(process.executablePath))
            continue;
        const auto vector = arguments(process.pid);
        if (!vector)
            continue;
        // Catches scripts, such as python3 run with /opt/tool/run.py. Relative arguments are
        // ignored, and the first absolute one under the path settles the matter whether or not the
        // process is listed, so none is added twice.
        for (const QString& argument : *vector) {
            if (!argument.startsWith(u'/') || !under(argument))
                continue;
            if (!isLoginShell(vector) && !isTerminalHost(children.value(process.pid), arguments))
                result.append(process.identity());
            break;
        }
    }
    return result;
}
