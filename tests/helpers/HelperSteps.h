#pragma once

#include "platform/AdministratorHelper.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// A step of the administrator helper run as it is, as this user, and what it answered.
struct HelperRun {
    int status = -1;
    QString output;  // its standard output, trimmed
    bool killed = false;  // ended by a signal (status then means nothing)
};

// A pause the helper told of: its point, how many pauses came before it, and the helper's
// process id (to signal it there).
struct HelperPause {
    QString point;
    int before = 0;
    qint64 pid = 0;
};

// Runs the helper with the arguments (in `environment`). At each "paused <point>" line on
// its standard error, `atPause` runs; then the helper goes on. A helper that cannot start
// gives status -1.
inline HelperRun runHelperStepHeld(const QStringList& arguments,
                                   const std::function<void(const HelperPause& pause)>& atPause,
                                   const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess helper;
    helper.setProcessEnvironment(environment);
    helper.start(AdministratorHelper::path(), arguments);
    if (!helper.waitForStarted(10'000))
        return {};
    helper.setReadChannel(QProcess::StandardError);
    QByteArray said;
    int pauses = 0;
    while (helper.state() != QProcess::NotRunning) {
        helper.waitForReadyRead(100);
        said += helper.readAllStandardError();
        for (qsizetype end; (end = said.indexOf('\n')) >= 0; said.remove(0, end + 1)) {
            const QByteArray line = said.left(end);
            if (!line.startsWith("paused "))
                continue;
            if (atPause)
                atPause({QString::fromUtf8(line.mid(7)), pauses, helper.processId()});
            ++pauses;
            helper.write("\n");
        }
    }
    helper.waitForFinished(10'000);
    return {helper.exitCode(), QString::fromUtf8(helper.readAllStandardOutput()).trimmed(),
            helper.exitStatus() == QProcess::CrashExit};
}

// The same, with `atPause` told the point and how many pauses came before it.
inline HelperRun runHelperStep(const QStringList& arguments,
                               const std::function<void(const QString& point, int before)>& atPause = {})
{
    return runHelperStepHeld(arguments, [&atPause](const HelperPause& pause) {
        if (atPause)
            atPause(pause.point, pause.before);
    });
}

// What a shell script run in a mount namespace of its own printed, and how it ended.
struct NamespaceRun {
    int status = -1;  // -1: it could not be run, or did not end within a minute
    QString output;   // its standard output, trimmed
    QString error;    // its standard error, trimmed
};

// Runs the shell script (`/bin/sh -c`, the arguments as $1, $2, ...) as this user in a
// mount namespace of its own whose mounts propagate nowhere: every mount it makes, over
// /etc/fstab or /run as well, is seen by it and its children alone, and goes with them.
// Needs root and unshare(1).
inline NamespaceRun runInMountNamespace(const QString& script, const QStringList& arguments)
{
    QProcess shell;
    shell.start(QStringLiteral("unshare"), QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"),
                                                       QStringLiteral("private"), QStringLiteral("/bin/sh"),
                                                       QStringLiteral("-c"), script, QStringLiteral("sh")}
                                               + arguments);
    if (!shell.waitForStarted(10'000) || !shell.waitForFinished(60'000)) {
        shell.kill();
        shell.waitForFinished(10'000);
        return {-1, QString::fromUtf8(shell.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(shell.readAllStandardError()).trimmed()};
    }
    return {shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1,
            QString::fromUtf8(shell.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(shell.readAllStandardError()).trimmed()};
}
