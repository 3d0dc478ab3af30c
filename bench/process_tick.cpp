// The cost of one tick of the protection watch's process watcher:
//   - over a fake table of 1,000 processes that does not change (no argument reads);
//   - over the same table with 100 processes replaced by new ones each tick (their
//     arguments read, pipelines searched, command lines judged);
//   - over this machine's /proc: the first tick (every path and argument vector read)
//     and the steady ticks after it.
// Prints the figures and exits with 1 when a steady fake tick takes 5 ms or more.
//
// Usage: brimvel-process-tick [ticks]   (default 200 steady ticks, 50 of the others)

#include "protection/core/ProcessWatcher.h"
#include "protection/core/SystemProcessSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <cstdio>

namespace {

using namespace Qt::StringLiterals;

class TableSource : public ProcessSource {
public:
    std::optional<QList<RunningProcess>> processes() override { return table; }
    std::optional<QStringList> arguments(qint32 pid) override
    {
        ++argumentReads;
        return argv.value(pid);
    }
    std::optional<StdioPipes> pipes(qint32 pid) override
    {
        ++pipeReads;
        return stdio.value(pid);
    }
    std::shared_ptr<HeldProcess> hold(const ProcessIdentity&, const QString&, const std::optional<QStringList>&,
                                      const ProcessMarks&) override
    {
        return nullptr;  // nothing here is ever stopped
    }
    QList<RunningProcess> table;
    QHash<qint32, QStringList> argv;
    QHash<qint32, StdioPipes> stdio;
    qint64 argumentReads = 0;
    qint64 pipeReads = 0;
};

// A typical desktop: a few sessions of shells, helpers of a browser and an editor, and
// some pipelines between them.
void fill(TableSource& source, qint32 firstPid, int count, quint64 start)
{
    static const QList<QStringList> commands{
        {u"/usr/lib/firefox/firefox"_s, u"-contentproc"_s, u"-childID"_s, u"12"_s, u"-isForBrowser"_s, u"tab"_s},
        {u"bash"_s},
        {u"/usr/bin/python3"_s, u"-m"_s, u"http.server"_s, u"8000"_s},
        {u"sh"_s, u"-c"_s, u"grep -r needle . | sort | uniq -c"_s},
        {u"/usr/share/code/code"_s, u"--type=renderer"_s, u"--enable-crash-reporter=abc"_s},
        {u"curl"_s, u"-fsSL"_s, u"https://example.org/file.tar.gz"_s, u"-o"_s, u"file.tar.gz"_s},
        {u"sleep"_s, u"60"_s},
        {u"node"_s, u"/home/u/project/node_modules/.bin/vite"_s, u"--port"_s, u"5173"_s},
    };
    static const QStringList paths{u"/usr/lib/firefox/firefox"_s, u"/usr/bin/bash"_s, u"/usr/bin/python3.11"_s,
                                   u"/usr/bin/dash"_s, u"/usr/share/code/code"_s, u"/usr/bin/curl"_s,
                                   u"/usr/bin/sleep"_s, u"/usr/bin/node"_s};
    for (int i = 0; i < count; ++i) {
        const qint32 pid = firstPid + i;
        const int kind = i % int(commands.size());
        const qint32 ppid = i % 10 == 0 ? 1 : firstPid + i - i % 10;
        source.table.append(RunningProcess{pid, ppid, ppid, start + quint64(i), paths[kind], i % 10 == 0});
        source.argv.insert(pid, commands[kind]);
        // Every twentieth process writes into the next one.
        if (i % 20 == 5 && i + 1 < count) {
            const quint64 id = quint64(pid) * 4;
            source.stdio[pid].stdoutPipe = PipeEnd{id + 1, id};
            source.stdio[pid + 1].stdinPipe = PipeEnd{id, id + 1};
        }
    }
}

struct Figures {
    double median = 0;
    double worst = 0;
    double mean = 0;
};

Figures summarise(QList<double> times)
{
    std::sort(times.begin(), times.end());
    Figures figures;
    figures.median = times[times.size() / 2];
    figures.worst = times.last();
    double sum = 0;
    for (double t : times)
        sum += t;
    figures.mean = sum / double(times.size());
    return figures;
}

double timed(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int steadyTicks = argc > 1 ? std::max(10, QByteArray(argv[1]).toInt()) : 200;
    const int otherTicks = std::max(10, steadyTicks / 4);
    const qint32 self = 2;

    // Steady: 1,000 processes, nothing new after the first tick.
    TableSource source;
    source.table.append(RunningProcess{self, 1, self, 1, u"/usr/bin/brimvel"_s, false});
    fill(source, 1000, 999, 1000);
    ProcessWatcher watcher(self);
    const double first = timed([&] { watcher.tick(source, {}); });
    const qint64 readsBefore = source.argumentReads;
    QList<double> steady;
    for (int i = 0; i < steadyTicks; ++i)
        steady.append(timed([&] { watcher.tick(source, {}); }));
    const qint64 steadyReads = source.argumentReads - readsBefore;
    const Figures s = summarise(steady);
    std::printf("fake table, 1,000 processes: first tick %.3f ms\n", first);
    std::printf("fake table, 1,000 processes, steady: median %.3f ms, mean %.3f ms, worst %.3f ms over %d ticks "
                "(%lld argument reads)\n",
                s.median, s.mean, s.worst, steadyTicks, static_cast<long long>(steadyReads));

    // 100 new processes every tick: the last 100 rows replaced by new identities.
    QList<double> churn;
    quint64 start = 1'000'000;
    for (int i = 0; i < otherTicks; ++i) {
        source.table.resize(source.table.size() - 100);
        TableSource fresh;
        fill(fresh, 5000 + (i % 2) * 200, 100, start);
        start += 1000;
        source.table.append(fresh.table);
        for (auto it = fresh.argv.cbegin(); it != fresh.argv.cend(); ++it)
            source.argv.insert(it.key(), it.value());
        for (auto it = fresh.stdio.cbegin(); it != fresh.stdio.cend(); ++it)
            source.stdio.insert(it.key(), it.value());
        churn.append(timed([&] { watcher.tick(source, {}); }));
    }
    const Figures c = summarise(churn);
    std::printf("fake table, 1,000 processes, 100 new per tick: median %.3f ms, mean %.3f ms, worst %.3f ms "
                "over %d ticks\n",
                c.median, c.mean, c.worst, otherTicks);

    // This machine.
    SystemProcessSource system;
    ProcessWatcher real;
    qsizetype listed = 0;
    const double realFirst = timed([&] {
        const auto result = real.tick(system, {});
        listed = result ? result->alive.size() : -1;
    });
    QList<double> realSteady;
    for (int i = 0; i < otherTicks; ++i)
        realSteady.append(timed([&] { real.tick(system, {}); }));
    const Figures r = summarise(realSteady);
    std::printf("/proc on this machine, %lld processes of this user: first tick %.3f ms; steady: median %.3f ms, "
                "mean %.3f ms, worst %.3f ms over %d ticks\n",
                static_cast<long long>(listed), realFirst, r.median, r.mean, r.worst, otherTicks);

    const bool met = s.median < 5.0 && steadyReads == 0;
    std::printf("bar: a steady tick under 5 ms with no argument reads: %s\n", met ? "met" : "MISSED");
    return met ? 0 : 1;
}
