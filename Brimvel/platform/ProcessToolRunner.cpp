/*
 * Runs a tool as a blocking child-process call on a pool thread and hands its outcome back to the
 * awaiting coroutine as a ToolResult.
 */
#include "platform/ProcessToolRunner.h"

#include "platform/ChildProcess.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

QCoro::Task<ToolResult> ProcessToolRunner::run(QString executable, QStringList arguments, QByteArray input,
                                               double timeLimit)
{
    // QtConcurrent::run stores its own copies of the arguments, so the worker's references stay
    // valid.
    co_return co_await QtConcurrent::run(&ChildProcess::pool(), &ProcessToolRunner::runBlocking, executable,
                                         arguments, input, timeLimit);
}

ToolResult ProcessToolRunner::runBlocking(const QString& executable, const QStringList& arguments,
                                          const QByteArray& input, double timeLimit)
{
    ChildProcess::Outcome outcome = ChildProcess::run(executable, arguments, input, timeLimit);
    ToolResult result;
    // Any other end leaves the status at its default, while the output is still passed on.
    if (outcome.end == ChildProcess::End::exited)
        result.status = outcome.code;
    result.stdout = std::move(outcome.standardOutput);
    result.stderr = std::move(outcome.standardError);
    return result;
}
