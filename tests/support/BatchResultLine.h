#pragma once

#include "platform/Fallible.h"
#include "shared/PrivilegedRunning.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

// The results of an administrator batch as a program under test prints them for its test:
// one JSON line after "RESULT ", the failure (its code and sentence) or each command's exit
// code, output and error.
namespace BatchResultLine {

inline QByteArray of(const Fallible<QList<CommandResult>>& results)
{
    QJsonObject object;
    if (!results) {
        object[QStringLiteral("failure")] = results.error().localizedDescription;
        object[QStringLiteral("code")] = results.error().code;
    } else {
        QJsonArray list;
        for (const CommandResult& result : results.value())
            list.append(QJsonObject{{QStringLiteral("exit"), result.exitCode},
                                    {QStringLiteral("output"), result.output},
                                    {QStringLiteral("error"), result.error}});
        object[QStringLiteral("results")] = list;
    }
    return "RESULT " + QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// The results from a program's output; a failure with code 0 when it printed none.
inline Fallible<QList<CommandResult>> from(const QByteArray& output)
{
    for (const QByteArray& line : output.split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line.mid(7)).object();
        if (object.contains(QStringLiteral("failure")))
            return Failure{PrivilegedHelperError::domain, object[QStringLiteral("code")].toInt(),
                           object[QStringLiteral("failure")].toString()};
        QList<CommandResult> results;
        for (const QJsonValue& value : object[QStringLiteral("results")].toArray()) {
            const QJsonObject result = value.toObject();
            results << CommandResult{result[QStringLiteral("exit")].toInt(), result[QStringLiteral("output")].toString(),
                                     result[QStringLiteral("error")].toString()};
        }
        return results;
    }
    return Failure{QStringLiteral("test"), 0, QStringLiteral("the program printed no results: ") + QString::fromUtf8(output)};
}

} // namespace BatchResultLine
