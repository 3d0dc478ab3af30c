/*
 * Runs a named step in a second process of the same executable. Steps are registered by name,
 * start() launches the program again with a flag, the name and the arguments, and runIfChild() in
 * that copy looks the step up and returns its exit code. In an ordinary run it returns nullopt.
 */
#include "ChildSteps.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTest>

#include <cstring>
#include <optional>

namespace ChildSteps {

namespace {

constexpr char flag[] = "--brimvel-child-step";

// A function-local static, built on first use, so add() works from initialisers of namespace-scope
// variables in other files, whose order is not fixed.
QHash<QByteArray, Step>& steps()
{
    static QHash<QByteArray, Step> registered;
    return registered;
}

} // namespace

// A name added twice keeps the later step. The constant result lets a variable's initialiser do
// the registering.
bool add(const char* name, Step step)
{
    steps().insert(QByteArray(name), step);
    return true;
}

bool isChild(int argc, char** argv)
{
    return argc >= 3 && std::strcmp(argv[1], flag) == 0;
}

std::optional<int> runIfChild(int argc, char** argv)
{
    if (!isChild(argc, argv))
        return std::nullopt;
    const Step step = steps().value(QByteArray(argv[2]));
    if (!step)
        return 127;
    std::optional<QCoreApplication> application;
    if (!QCoreApplication::instance())
        application.emplace(argc, argv);
    QStringList arguments;
    for (int index = 3; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));
    return step(arguments);
}

void start(QProcess& process, const char* name, const QStringList& arguments)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(),
                  QStringList{QString::fromLatin1(flag), QString::fromLatin1(name)} + arguments);
}

int run(const char* name, const QStringList& arguments, QByteArray* output)
{
    QProcess process;
    start(process, name, arguments);
    if (!process.waitForFinished(30'000)) {
        process.kill();
        process.waitForFinished(5'000);
        // Outside the range of exit codes and negated signal numbers, so a timeout stays distinct.
        return -1000;
    }
    if (output)
        *output = process.readAll();
    // For a process a signal ended, the exit code is the signal's number.
    return process.exitStatus() == QProcess::CrashExit ? -process.exitCode() : process.exitCode();
}

bool waitUntilStopped(qint64 pid, int waitMs)
{
    const auto stopped = [pid] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        // The command name in parentheses may itself hold ')', so the last one counts: in "7 (a)
        // b) T" the state is two characters after it.
        const qsizetype close = text.lastIndexOf(')');
        return close > 0 && text.size() > close + 2 && text.at(close + 2) == 'T';
    };
    QElapsedTimer waited;
    waited.start();
    while (!stopped()) {
        if (waited.elapsed() >= waitMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

} // namespace ChildSteps
