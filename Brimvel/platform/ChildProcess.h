#pragma once

#include "platform/OutputSieve.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class QThreadPool;

// Runs one program as a child process and waits for it, on the calling thread. The one
// place where the program starts other programs: an argument list is handed over word
// by word, never through a shell.
namespace ChildProcess {

enum class End {
    notStarted,     // the program could not be launched; `code` is the system error number
    exited,         // the child exited on its own; `code` is its exit status
    signalled,      // the child ended through a signal; `code` is the signal number
    killedAtLimit,  // the time limit passed and the child was killed
    lost,           // the child's end could not be observed (someone else reaped it)
};

struct Outcome {
    End end = End::notStarted;
    int code = 0;
    QByteArray standardOutput;
    QByteArray standardError;
    // An output reached Limits::maxOutputBytes: what came after was dropped, and the pipe
    // was closed, so a child still writing to it gets a broken pipe; or, for an output with
    // pieces kept past its bound (Limits::standardOutputPast, standardErrorPast), read on
    // to its end with those pieces kept.
    bool outputCut = false;
    // Where bytes past its bound were dropped from the standard output kept on so: positions
    // in standardOutput, each just before the piece kept there, or at its end.
    QList<qsizetype> standardOutputDropped;
    // At the time limit the child could not be ended (it runs as another user, or waits in
    // the kernel where not even SIGKILL reaches it): the call returned without it, and it is
    // reaped whenever it ends. `end` is then killedAtLimit.
    bool leftRunning = false;
    // The text the time limit counts from (Limits::timeLimitFromOutput) came before the wait
    // for it ended; its answer, if any, was written then. Without it, `end` killedAtLimit
    // means the wait for that text ended (Limits::startTextBy).
    bool startTextCame = false;

    bool operator==(const Outcome&) const = default;
};

// Starts `executable` with `arguments`, in the program's environment
// (SecureStart::programEnvironment(): in a secure start the session's as the start kept it)
// and working folder. `input` is written to the child's standard input, which is then closed (at
// once when `input` is empty); both outputs are read while the child runs, so a child
// that writes more than a pipe holds never stalls. With a time limit the child gets
// SIGKILL when the limit passes, and the call returns by then (a second later at most)
// even when a descendant still holds the output pipes open, or the child does not end
// (see Outcome::leftRunning). Without a limit the call returns once the child has ended
// and both outputs reached their end.
//
// Writing to a child that stopped reading never raises SIGPIPE in this process.
// Blocks the calling thread: call it on pool(), never on the main thread.
Outcome run(const QString& executable, const QStringList& arguments, const QByteArray& input,
            std::optional<double> timeLimitSeconds);

// Bounds on a run besides its time.
struct Limits {
    // As for run() above.
    std::optional<double> timeLimitSeconds;
    // Past this many bytes of one output the rest is dropped and that pipe is closed;
    // negative: no bound.
    qsizetype maxOutputBytes = -1;
    // Once the child has ended, how long descendants that still hold its output pipes are
    // waited for before the call returns with what was read; absent: until the pipes end.
    std::optional<double> pipesAfterExitSeconds;
    // The child leads a process group of its own (its pid is the group's id), so that it
    // can end everything it started with one signal to the group. A child that must be
    // able to leave this program's session (setsid, which a group's leader cannot) does not.
    bool ownProcessGroup = false;
    // With a time limit: the limit counts only from the moment the child's standard output
    // first holds this text, so a child that first waits for a person (a password prompt)
    // is not timed meanwhile; empty: from the start.
    QByteArray timeLimitFromOutput;
    // With timeLimitFromOutput: until when that text is waited for (on the steady clock,
    // which is CLOCK_MONOTONIC here, so that the child may be told the same moment); past it
    // the child gets SIGKILL, as at the time limit. Absent: as long as it takes.
    std::optional<std::chrono::steady_clock::time_point> startTextBy;
    // With timeLimitFromOutput: written to the child's standard input when that text comes
    // within its wait, after `input`; the input stays open until then (and is closed
    // without it when the wait ends). Empty: nothing.
    QByteArray answerToStartText;
    // Past maxOutputBytes the standard output, or the error output, is read on to its end
    // instead, and these pieces of the rest are kept (appended after the first
    // maxOutputBytes bytes), the other bytes dropped.
    std::optional<OutputPieces> standardOutputPast;
    std::optional<OutputPieces> standardErrorPast;
};

// Starts `executable` with `arguments` and leaves it to run on its own, leading a process
// group of its own, its standard input and outputs /dev/null; it is reaped whenever it ends.
// 0 when it started, else the system's error number.
int startDetached(const QString& executable, const QStringList& arguments);

// run() with the given limits.
Outcome run(const QString& executable, const QStringList& arguments, const QByteArray& input,
            const Limits& limits);

// The moment `at` of the steady clock as milliseconds on CLOCK_MONOTONIC, as another process
// of this machine reads that clock: how a child is told a deadline of this program's.
qint64 monotonicMilliseconds(std::chrono::steady_clock::time_point at);

// The threads that wait for children: one thread per running child, separate from the
// shared pool so long runs never starve other work.
QThreadPool& pool();

// The system's text for an error number ("No such file or directory").
QString errorText(int code);

} // namespace ChildProcess
