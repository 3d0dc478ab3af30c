#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

// What a child process left behind: its exit status and everything it wrote.
struct ToolResult {
    // The exit status when the child exited on its own; absent when it could not be
    // launched, was killed at the time limit, or ended through a signal.
    std::optional<int> status;
    // Every byte the child wrote to its standard output, in order.
    QByteArray stdout;
    // The same for its standard error.
    QByteArray stderr;

    bool operator==(const ToolResult&) const = default;
};

// Runs a command-line tool whose output the caller reads. Callers hold this interface so
// they can be driven by a fake; ProcessToolRunner is the real one.
class ToolRunning {
public:
    virtual ~ToolRunning() = default;

    // Starts `executable` with `arguments` as separate words (no shell), writes `input`
    // to its standard input and closes it, and collects both outputs. The child is
    // killed after `timeLimit` seconds. Never fails: every outcome is in the result.
    // Never blocks the calling thread.
    virtual QCoro::Task<ToolResult> run(QString executable, QStringList arguments, QByteArray input,
                                        double timeLimit) = 0;
};
