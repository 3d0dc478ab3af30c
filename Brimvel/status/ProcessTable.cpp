#include "status/ProcessTable.h"

#include "platform/HostCounters.h"
#include "status/ProcReaders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

ProcessTable::ProcessTable() : ProcessTable(Deps{}) {}

ProcessTable::ProcessTable(Deps deps) : m_deps(std::move(deps))
{
    if (m_deps.procRoot.isEmpty())
        m_deps.procRoot = ProcReaders::procRoot();
    if (!m_deps.ticksPerSecond)
        m_deps.ticksPerSecond = HostCounters::clockTicksPerSecond;
    if (!m_deps.pageSize)
        m_deps.pageSize = HostCounters::pageSize;
    if (!m_deps.elapsedMs) {
        m_deps.elapsedMs = [] {
            static QElapsedTimer clock = [] {
                QElapsedTimer started;
                started.start();
                return started;
            }();
            return clock.elapsed();
        };
    }
    if (!m_deps.pause)
        m_deps.pause = [](int ms) { QThread::msleep(ulong(ms)); };
}

QList<ProcessTable::Reading> ProcessTable::read() const
{
    QList<Reading> readings;
    const quint64 page = m_deps.pageSize();
    const QStringList names = QDir(m_deps.procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool numeric = false;
        name.toInt(&numeric);
        if (!numeric)
            continue;
        const QString folder = m_deps.procRoot + u'/' + name;
        const std::optional<QByteArray> stat = ProcReaders::readProcFile(folder + QStringLiteral("/stat"));
        if (!stat)
            continue;  // the process ended meanwhile
        const std::optional<ProcReaders::ProcessStat> process = ProcReaders::parseProcessStat(*stat);
        if (!process)
            continue;
        QString shown = process->name;
        if (shown.size() >= 15) {
            const std::optional<QByteArray> commandLine = ProcReaders::readProcFile(folder + QStringLiteral("/cmdline"));
            shown = ProcReaders::processName(process->name, commandLine.value_or(QByteArray()));
        }
        readings.append(Reading{ProcessEntry{process->pid, shown, 0.0, process->residentPages * page},
                                process->cpuTicks});
    }
    std::sort(readings.begin(), readings.end(),
              [](const Reading& a, const Reading& b) { return a.entry.id < b.entry.id; });
    return readings;
}

QList<ProcessEntry> ProcessTable::sample()
{
    std::lock_guard guard(m_mutex);
    QList<Reading> readings = read();
    qint64 now = m_deps.elapsedMs();
    if (!m_hasBaseline) {
        m_previousTicks.clear();
        for (const Reading& reading : readings)
            m_previousTicks.insert(reading.entry.id, reading.ticks);
        m_previousMs = now;
        m_deps.pause(m_deps.primeDelayMs);
        readings = read();
        now = m_deps.elapsedMs();
    }
    const double seconds = double(now - m_previousMs) / 1000.0;
    const double ticksPerSecond = double(std::max<quint64>(1, m_deps.ticksPerSecond()));

    QHash<qint32, quint64> ticks;
    ticks.reserve(readings.size());
    QList<ProcessEntry> entries;
    entries.reserve(readings.size());
    for (Reading& reading : readings) {
        // A process not seen before was born after the last sample: all its time is new.
        // A smaller count than before is a new process under a reused id.
        const quint64 before = m_previousTicks.value(reading.entry.id, 0);
        const quint64 grown = reading.ticks >= before ? reading.ticks - before : reading.ticks;
        reading.entry.cpu = seconds > 0 ? double(grown) / ticksPerSecond / seconds * 100.0 : 0.0;
        ticks.insert(reading.entry.id, reading.ticks);
        entries.append(reading.entry);
    }
    m_previousTicks = std::move(ticks);
    m_previousMs = now;
    m_hasBaseline = true;
    return entries;
}
