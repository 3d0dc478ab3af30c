/*
 * Puts a fresh entry into the test's own environment, which programs started from then on inherit,
 * and later finds them by scanning /proc for it. The scan in alive() serves both the waiting and
 * the final killing, while signalRunning() makes a narrower one of its own. Nothing is recorded
 * when a process starts, so one that drops the variable from its environment is not found.
 */
#include "MarkedProcesses.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const char* const variable = "BRIMVEL_TEST_PROCESS_MARK";

QByteArray readProc(int pid, const char* what)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QString::fromLatin1(what)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The kernel shows the environment a program was executed with, so a child that has forked but not
// yet executed its program does not match.
bool carries(int pid, const QByteArray& entry)
{
    return readProc(pid, "environ").split('\0').contains(entry);
}

// The command name may itself hold parentheses, so the state letter is looked for after the last
// one: in "7 (a) b) Z 1" it is Z. A process already gone reads as empty and counts as a zombie.
bool isZombie(int pid)
{
    const QByteArray stat = readProc(pid, "stat");
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || stat.mid(close + 2, 1) == "Z";
}

} // namespace

MarkedProcesses::MarkedProcesses()
    : m_entry(QByteArray(variable) + '=' + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1())
{
    // qgetenv gives empty bytes for an unset variable and for an empty one alike; this flag lets
    // the destructor tell them apart.
    m_hadPrevious = qEnvironmentVariableIsSet(variable);
    m_previous = qgetenv(variable);
    qputenv(variable, m_entry.mid(qsizetype(qstrlen(variable)) + 1));
}

MarkedProcesses::~MarkedProcesses()
{
    // A marked process may start another between the scan and its kill, so the scan is repeated,
    // up to 50 times with 20 ms between for the killed ones to go.
    for (int round = 0; round < 50; ++round) {
        const QList<int> left = alive();
        if (left.isEmpty())
            break;
        for (const int pid : left) {
            // Held by a pidfd and checked again, so a pid taken since by another program is spared.
            const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
            if (pidfd < 0)
                continue;
            if (carries(pid, m_entry))
                ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
            ::close(pidfd);
        }
        QThread::msleep(20);
    }
    if (m_hadPrevious)
        qputenv(variable, m_previous);
    else
        qunsetenv(variable);
}

QList<int> MarkedProcesses::alive() const
{
    QList<int> pids;
    const int self = int(::getpid());
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int pid = name.toInt(&number);
        if (number && pid != self && carries(pid, m_entry) && !isZombie(pid))
            pids.append(pid);
    }
    return pids;
}

int MarkedProcesses::signalRunning(const QString& executable, int signal) const
{
    const QByteArray wanted = QFile::encodeName(executable);
    int reached = 0;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int pid = name.toInt(&number);
        char target[4096];
        const QByteArray exe = QFile::encodeName(QStringLiteral("/proc/%1/exe").arg(pid));
        // readlink adds no terminating zero, so the length bounds the comparison; a name that is
        // not a number skips the call.
        const ssize_t length = number ? ::readlink(exe.constData(), target, sizeof target) : -1;
        if (length <= 0 || QByteArray(target, length) != wanted)
            continue;
        // Held by a pidfd and checked again, so a pid taken since by another program is spared.
        const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (pidfd < 0)
            continue;
        if (carries(pid, m_entry) && ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0)
            ++reached;
        ::close(pidfd);
    }
    return reached;
}

QList<int> MarkedProcesses::leftAfter(int milliseconds) const
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // Scanned before the clock is read, so even a wait of 0 looks once.
        const QList<int> left = alive();
        if (left.isEmpty() || timer.elapsed() >= milliseconds)
            return left;
        QThread::msleep(20);
    }
}

QString MarkedProcesses::describe(const QList<int>& pids)
{
    QStringList lines;
    for (const int pid : pids) {
        QByteArray command = readProc(pid, "cmdline");
        command.replace('\0', ' ');
        lines << QStringLiteral("%1: %2").arg(pid).arg(QString::fromLocal8Bit(command.trimmed()));
    }
    return lines.join(u'\n');
}
