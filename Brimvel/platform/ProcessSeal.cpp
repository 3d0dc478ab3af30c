#include "platform/ProcessSeal.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <mutex>

#include <sys/prctl.h>

namespace {

std::mutex sealLock;
int seals = 0;           // instances alive
int dumpableBefore = 0;  // PR_GET_DUMPABLE before the first of them

// The numbers after "<name>" on its line of /proc/<pid>/status ("Uid:" gives the real,
// effective, saved and file-system user); empty when it cannot be read.
QList<qint64> statusNumbers(const QString& path, const QByteArray& name)
{
    QFile status(path);
    if (!status.open(QIODevice::ReadOnly))
        return {};
    QList<qint64> numbers;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith(name))
            continue;
        for (const QByteArray& word : line.mid(name.size()).simplified().split(' ')) {
            bool ok = false;
            const qint64 number = word.toLongLong(&ok);
            if (!ok)
                return {};
            numbers.append(number);
        }
        break;
    }
    return numbers;
}

} // namespace

ProcessSeal::ProcessSeal()
{
    {
        const std::lock_guard<std::mutex> held(sealLock);
        if (seals++ == 0) {
            dumpableBefore = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
            ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
        }
        m_sealed = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
    }
    // Read once sealed: no tracer of the user's can attach from now on, so none found now
    // is none for as long as the seal holds. A status that cannot be read breaks the seal.
    const QList<qint64> tracer = statusNumbers(QStringLiteral("/proc/self/status"), "TracerPid:");
    if (tracer.size() != 1) {
        m_sealed = false;
        return;
    }
    if (tracer.front() == 0)
        return;
    // A tracer whose effective user is root reaches every process anyway.
    const QList<qint64> users = statusNumbers(QStringLiteral("/proc/%1/status").arg(tracer.front()), "Uid:");
    if (users.size() < 2 || users.at(1) != 0)
        m_tracer = tracer.front();
}

ProcessSeal::~ProcessSeal()
{
    const std::lock_guard<std::mutex> held(sealLock);
    if (--seals == 0 && dumpableBefore == 1)
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
}
