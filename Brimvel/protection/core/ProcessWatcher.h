#pragma once

#include "protection/core/ProcessTypes.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The part of the background watch that judges running processes. Once a second the
// watch calls tick(): it reads the process table, reads the argument vector of every
// process it has not seen before, and judges the command lines of the new processes,
// and of the shell pipelines they belong to, with the rules the full scan applies to
// shell-history commands. The application's own process and everything it started are
// never judged.
//
// Every process of a match is held from the moment it is judged (ProcessSource::hold,
// checked against what was judged), so that a stop reaches that process and never one
// that got its pid afterwards; at most maxHeld processes are held at a time, the others
// are remembered as judged, with what tells them apart from a process that got their
// pid within the same clock tick (ProcessMarks: the system's serial, else the parent),
// and held again when they are stopped.
//
// A plain value: the watch copies it into a worker thread for a tick and stores the
// updated copy back (copies share the holds). It also carries the process-tree rules
// that choose which processes a stop signals (stopTargets, runningFrom, descendants).
class ProcessWatcher {
public:
    // What the watcher knows of one live process.
    struct Facts {
        QString executablePath;                 // as listed when the facts were taken
        std::optional<QStringList> arguments;   // argv as read; absent when unreadable

        bool operator==(const Facts&) const = default;
    };

    struct TickResult {
        QList<ProcessMatch> matches;
        QSet<ProcessIdentity> alive;  // every listed process, the own subtree included
    };

    // The most bytes of UTF-8 a command text is judged on as a whole.
    static constexpr qsizetype examinedBytes = 16'384;
    // The most processes held at a time (each hold is one descriptor).
    static constexpr qsizetype maxHeld = 64;

    explicit ProcessWatcher(qint32 selfPID);
    // Takes the application's own pid.
    ProcessWatcher();

    qint32 selfPID = 0;
    QHash<ProcessIdentity, Facts> cache;
    // The processes of matches, as first judged, while they are listed. An identity's
    // first judgement decides what a stop may signal under it.
    QHash<ProcessIdentity, JudgedProcess> judged;

    // One watch step; absent (and nothing changed) when the table cannot be read.
    std::optional<TickResult> tick(ProcessSource& source, const QSet<QString>& trustedHosts);

    // The argument vector with the comment lines of a shell's "-c" body dropped (only
    // when the body has more than one line).
    static QStringList withoutComments(const QStringList& arguments);
    // The logical lines of a "-c" body longer than examinedBytes (continuation lines
    // joined, empty lines left out); absent for anything else.
    static std::optional<QStringList> longBodyLines(const QStringList& arguments);

    // An argument as the display form writes it: bare when it is a plain word, else
    // between apostrophes with each inner apostrophe written as '\''.
    static QString formatArgument(const QString& argument);
    // Every argument formatted, joined with one space.
    static QString displayForm(const QStringList& arguments);

    // The pids reachable from `selfPID` through parent links downwards, `selfPID`
    // included.
    static QSet<qint32> ownSubtree(const QList<RunningProcess>& table, qint32 selfPID);

    // "sh", "bash", "zsh", "dash", "ksh".
    static const QSet<QString>& commentShells();
    // U+000A to U+000D, U+0085, U+2028, U+2029.
    static bool isNewline(QChar c);

    // ---- Which processes a stop signals ----

    using ArgumentReader = std::function<std::optional<QStringList>(qint32 pid)>;
    using PathResolver = std::function<std::optional<QString>(const QString& path)>;

    // The script interpreters and shells a climb may pass through.
    static const QSet<QString>& interpreters();
    // Whether the program at an executable path is a script interpreter (its name is
    // one of interpreters(), or "python3." followed by digits).
    static bool isInterpreter(const QString& executablePath);

    // The processes to signal for a match: each live member, climbed up through the
    // interpreters and shells that started it (never through the own subtree, a login
    // shell, a session leader under another process, a terminal host, an application
    // bundle or pid 1), with everything below; ordered by pid.
    static QList<ProcessIdentity> stopTargets(const ProcessMatch& match, const QList<RunningProcess>& table,
                                              const ArgumentReader& arguments, qint32 selfPID);

    // The processes running the program at `path` (or below it, for a folder): by their
    // executable, or as an interpreter running a script there; in table order.
    static QList<ProcessIdentity> runningFrom(const QString& path, const QList<RunningProcess>& table,
                                              const ArgumentReader& arguments, qint32 selfPID,
                                              const PathResolver& resolve = canonicalPath);

    // The live targets and everything they started, terminal hosts and what lies below
    // them left out; ordered by pid.
    static QList<ProcessIdentity> descendants(const QList<ProcessIdentity>& targets,
                                              const QList<RunningProcess>& table, const ArgumentReader& arguments,
                                              qint32 selfPID);

    // The path with every link resolved; absent when it does not resolve.
    static std::optional<QString> canonicalPath(const QString& path);

private:
    // Records every member of the matches not judged before, held while there is room.
    void holdMembers(ProcessSource& source, const QList<ProcessMatch>& matches, const QList<RunningProcess>& table);
};
