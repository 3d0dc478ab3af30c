#pragma once

#include "platform/ToolRunning.h"

// The production tool runner: each run is a real child process, waited for on a thread
// of ChildProcess::pool() while the calling coroutine is suspended.
class ProcessToolRunner : public ToolRunning {
public:
    QCoro::Task<ToolResult> run(QString executable, QStringList arguments, QByteArray input,
                                double timeLimit) override;

    // The whole run on the calling thread, which it blocks until the child has ended
    // (or was killed at the limit) and both outputs are read.
    static ToolResult runBlocking(const QString& executable, const QStringList& arguments,
                                  const QByteArray& input, double timeLimit);
};
