#include "status/ProcReaders.h"


#include <QFile>
#include <QHash>

#include <algorithm>

namespace ProcReaders {

namespace {

QList<QByteArrayView> fields(QByteArrayView line)
{
    QList<QByteArrayView> parts;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        const bool space = i == line.size() || line[i] == ' ' || line[i] == '\t';
        if (space && start >= 0) {
            parts.append(line.sliced(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return parts;
}

std::optional<quint64> number(QByteArrayView text)
{
    bool ok = false;
    const quint64 value = text.toULongLong(&ok);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

std::optional<CPUTicks> ticksOf(const QList<QByteArrayView>& parts)
{
    // cpu user nice system idle [iowait irq softirq steal guest guest_nice]
    if (parts.size() < 5)
        return std::nullopt;
    quint64 column[8] = {};
    for (qsizetype i = 1; i < std::min<qsizetype>(parts.size(), 9); ++i) {
        const std::optional<quint64> value = number(parts[i]);
        if (!value)
            return std::nullopt;
        column[i - 1] = *value;
    }
    CPUTicks ticks;
    ticks.user = column[0];
    ticks.nice = column[1];
    ticks.system = column[2] + column[5] + column[6] + column[7];
    ticks.idle = column[3] + column[4];
    return ticks;
}

} // namespace

CPUStat parseStat(QByteArrayView text)
{
    CPUStat stat;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(start, end - start);
        start = end + 1;
        if (!line.startsWith("cpu"))
            continue;
        const QList<QByteArrayView> parts = fields(line);
        if (parts.isEmpty())
            continue;
        const std::optional<CPUTicks> ticks = ticksOf(parts);
        if (!ticks)
            continue;
        const QByteArrayView name = parts[0];
        if (name == "cpu") {
            stat.total = ticks;
        } else {
            bool ok = false;
            const int cpu = name.sliced(3).toInt(&ok);
            if (ok && cpu >= 0)
                stat.cores.append(CoreTicks{cpu, *ticks});
        }
    }
    return stat;
}

MemoryInfo parseMemInfo(QByteArrayView text)
{
    QHash<QByteArray, quint64> kib;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(start, end - start);
        start = end + 1;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QList<QByteArrayView> parts = fields(line.sliced(colon + 1));
        if (parts.isEmpty())
            continue;
        if (const std::optional<quint64> value = number(parts[0]))
            kib.insert(line.first(colon).toByteArray(), *value);
    }
    if (!kib.contains("MemTotal"))
        return {};
    auto bytes = [&](const char* key) { return kib.value(key) * 1024; };

    MemoryInfo info;
    info.total = bytes("MemTotal");
    const quint64 freeBytes = std::min(bytes("MemFree"), info.total);
    const quint64 available = std::clamp(kib.contains("MemAvailable")
                                             ? bytes("MemAvailable")
                                             : bytes("MemFree") + bytes("Buffers") + bytes("Cached"),
                                         freeBytes, info.total);
    const quint64 inUse = info.total - available;
    info.compressed = std::min(bytes("Zswap"), inUse);
    info.wired = std::min(bytes("Unevictable") + bytes("SUnreclaim") + bytes("KernelStack") + bytes("PageTables")
                              + bytes("Percpu"),
                          inUse - info.compressed);
    info.app = inUse - info.compressed - info.wired;
    info.cached = available - freeBytes;
    info.used = info.app + info.wired + info.compressed;
    return info;
}

std::optional<ProcessStat> parseProcessStat(QByteArrayView text)
{
    // pid (comm) state ppid … utime(14) stime(15) … rss(24); the name may hold spaces and
    // parentheses, so it runs to the last ')'.
    const qsizetype open = text.indexOf('(');
    const qsizetype close = text.lastIndexOf(')');
    if (open <= 0 || close < open)
        return std::nullopt;
    bool ok = false;
    const int pid = text.first(open).trimmed().toInt(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    const QList<QByteArrayView> rest = fields(text.sliced(close + 1));
    // rest[0] is field 3 (state), so field n is rest[n - 3].
    if (rest.size() < 22)
        return std::nullopt;
    const std::optional<quint64> user = number(rest[14 - 3]);
    const std::optional<quint64> system = number(rest[15 - 3]);
    bool rssOk = false;
    const qint64 rss = rest[24 - 3].toLongLong(&rssOk);
    if (!user || !system || !rssOk)
        return std::nullopt;
    ProcessStat stat;
    stat.pid = pid;
    stat.name = QString::fromUtf8(text.sliced(open + 1, close - open - 1));
    stat.cpuTicks = *user + *system;
    stat.residentPages = rss > 0 ? quint64(rss) : 0;
    return stat;
}

QString processName(const QString& commandName, QByteArrayView commandLine)
{
    constexpr qsizetype kernelNameLimit = 15;
    if (commandName.size() < kernelNameLimit)
        return commandName;
    qsizetype end = commandLine.indexOf('\0');
    if (end < 0)
        end = commandLine.size();
    QByteArrayView first = commandLine.first(end);
    const qsizetype slash = first.lastIndexOf('/');
    if (slash >= 0)
        first = first.sliced(slash + 1);
    const QString full = QString::fromUtf8(first);
    return full.startsWith(commandName) ? full : commandName;
}

std::optional<QByteArray> readProcFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    QByteArray bytes;
    constexpr qsizetype limit = 1 << 20;
    char buffer[4096];
    while (bytes.size() < limit) {
        const qint64 got = file.read(buffer, sizeof buffer);
        if (got <= 0)
            break;
        bytes.append(buffer, got);
    }
    return bytes;
}

QString procRoot()
{
    // The kernel's own files, even over a fixture Mac: BRIMVEL_ROOT stands in for the
    // Mac's folders only, and a fixture tree has no live /proc.
    return QStringLiteral("/proc");
}

} // namespace ProcReaders
