#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// How GNU parallel makes the command lines it runs through a shell, as far as the
// protection rules need them: its options, its command, and the sources of its arguments
// (the words after each ":::", crossed with the sources before it or paired with the one
// before by ":::+"; files named after "::::" or by -a, whose lines are not known here;
// without those, the lines it reads). Each job's arguments are put in place of the
// replacement strings ({}, {.}, {/}, {//}, {/.}, {#}, {%}, and {n}, {n.}, {n/}, {n//},
// {n/.} of the n'th source or of the n'th argument of -N's group), quoted unless the
// command's first word holds one, or follow the command where it holds none; without a
// command, each job's arguments are the command line. An argument holding substitutions
// the outer shell expanded is quoted so that what they print stands in their place. Pure
// functions; callable from any thread.
namespace ParallelJobs {

// One source of arguments.
struct Source {
    QStringList values;
    bool known = true;    // false: the lines of a file, not known here
    bool input = false;   // the lines parallel reads
    bool paired = false;  // ":::+", "::::+": paired with the source before, job by job
};

// The names of the replacement strings, which its options may change (-I, --er, …).
struct Names {
    QString whole = QStringLiteral("{}");
    QString extensionless = QStringLiteral("{.}");
    QString base = QStringLiteral("{/}");
    QString directory = QStringLiteral("{//}");
    QString extensionlessBase = QStringLiteral("{/.}");
    QString sequence = QStringLiteral("{#}");
    QString slot = QStringLiteral("{%}");
};

struct Reading {
    QStringList command;          // the command's words
    QList<Source> sources;
    Names names;
    bool quoted = false;          // -q: each word of the command is quoted whole
    bool linked = false;          // --link: every source paired, the shorter ones wrapped
    bool plus = false;            // --plus: its further replacement strings (left as written)
    bool dryRun = false;          // --dry-run: the command lines are printed, not run
    std::optional<qsizetype> perJob;  // -N, -n: how many arguments of its one source a job takes
    QString delimiter = QStringLiteral("\n");  // what ends an argument (-0, -d)
    qsizetype size = 0;           // the length of its words
    // The command substitutions the outer shell expands in its words (their text as
    // written, as the words keep them): an argument holding them is quoted so that what
    // they print stands in their place as one word.
    QStringList substitutions;

    // Whether it takes arguments from the lines it reads.
    bool readsInput() const;
};

// How parallel reads the words after its name.
Reading read(const QStringList& arguments);

// The most command lines made for one call, the jobs tried for them, and how many times
// the length of the call's own words their text may take in all.
constexpr qsizetype mostJobs = 16;
constexpr qsizetype mostTries = 64;
constexpr qsizetype textFactor = 8;

// The command lines of its jobs, filled as parallel fills them, each once: first the jobs
// that take each argument of every source in turn (the k'th of each, the shorter sources
// wrapped), then the others in parallel's order (the last source changing fastest), until
// one of the limits above. `input` is the text it reads, where known; a source not known
// leaves its replacement strings as written. Without any source, the command as written.
QStringList commands(const Reading& reading, const std::optional<QString>& input = std::nullopt);

} // namespace ParallelJobs
