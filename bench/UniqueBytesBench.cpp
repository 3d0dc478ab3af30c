// AllocatedSize::uniqueBytes over long lists of (path, size) pairs.
//
// The set, made once under $BRIMVEL_BENCH_DIR (default: $TMPDIR or /tmp) and removed
// at the end: 200,000 real files in 1,000 folders, a second name (hard link) for
// every other one (100,000 links), and 100,000 paths that do not exist (keyed by
// their path). The list holds each of these 400,000 names once and then 600,000
// repeats drawn from them, shuffled with a fixed seed: 1,000,000 pairs. Every pair
// costs one lstat; the expected total is checked once.
#include "shared/AllocatedSize.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

#include <unistd.h>

namespace {

constexpr int kFolders = 1'000;
constexpr int kFilesPerFolder = 200;
constexpr int kMissing = 100'000;

struct PairSet {
    std::unique_ptr<QTemporaryDir> dir;
    QList<std::pair<QString, quint64>> pairs;
    QStringList names;
};

PairSet& pairSet()
{
    static PairSet set = [] {
        PairSet made;
        const QString base = qEnvironmentVariable("BRIMVEL_BENCH_DIR", QDir::tempPath());
        made.dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/brimvel-unique-XXXXXX"));
        const QString root = made.dir->path();
        for (int folder = 0; folder < kFolders; ++folder) {
            const QString path = QStringLiteral("%1/d%2").arg(root).arg(folder);
            QDir().mkpath(path);
            for (int file = 0; file < kFilesPerFolder; ++file) {
                const QString name = QStringLiteral("%1/f%2").arg(path).arg(file);
                QFile out(name);
                if (!out.open(QIODevice::WriteOnly))
                    std::abort();
                made.names.append(name);
                if (file % 2 == 0) {
                    const QString link = name + QStringLiteral(".link");
                    if (::link(QFile::encodeName(name).constData(), QFile::encodeName(link).constData()) != 0)
                        std::abort();
                    made.names.append(link);
                }
            }
        }
        for (int i = 0; i < kMissing; ++i)
            made.names.append(QStringLiteral("%1/missing/m%2").arg(root).arg(i));

        std::mt19937 random(42);
        std::uniform_int_distribution<qsizetype> pick(0, made.names.size() - 1);
        QStringList order = made.names;
        while (order.size() < 1'000'000)
            order.append(made.names[pick(random)]);
        std::shuffle(order.begin(), order.end(), random);
        made.pairs.reserve(order.size());
        for (const QString& name : order)
            made.pairs.append({name, 4096});
        return made;
    }();
    return set;
}

void BM_UniqueBytes(benchmark::State& state)
{
    PairSet& set = pairSet();
    const QList<std::pair<QString, quint64>> pairs = set.pairs.first(qsizetype(state.range(0)));
    quint64 total = 0;
    for (auto _ : state) {
        total = AllocatedSize::uniqueBytes(pairs);
        benchmark::DoNotOptimize(total);
    }
    if (pairs.size() == set.pairs.size()) {
        // 200,000 files (their links count once) and 100,000 missing paths.
        const quint64 expected = quint64(kFolders * kFilesPerFolder + kMissing) * 4096;
        if (total != expected)
            state.SkipWithError("unexpected total");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["pairs"] = double(pairs.size());
}

BENCHMARK(BM_UniqueBytes)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
