#pragma once

#include "platform/ToolRunning.h"
#include "protection/signatures/YaraEngine.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The helper and rules file the build puts in its libexec folder.
inline QString realHelper()
{
    return QStringLiteral(BRIMVEL_BUILD_LIBEXEC_DIR "/yr");
}

inline QString ownRulesFile()
{
    return QStringLiteral(BRIMVEL_BUILD_LIBEXEC_DIR "/brimvel.yar");
}

// The line our test rule reports; harmless by design.
inline QByteArray testMarker()
{
    return QByteArrayLiteral("BRIMVEL-SIGNATURE-TEST-FILE-7F3A9C21-NOT-MALWARE");
}

// A tool runner that records each call and answers from a script.
class FakeToolRunner : public ToolRunning {
public:
    struct Call {
        QString executable;
        QStringList arguments;
        QByteArray input;
        double timeLimit = 0;
    };
    std::function<ToolResult(const Call&)> answer;
    QList<Call> calls;

    QCoro::Task<ToolResult> run(QString executable, QStringList arguments, QByteArray input, double timeLimit) override
    {
        calls.append({executable, arguments, input, timeLimit});
        co_return answer ? answer(calls.back()) : ToolResult{};
    }
};
