#include "status/ProcReaders.h"

#include "StatusFixtures.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using ProcReaders::CPUTicks;

TEST(ProcReaders, FoldsTheKernelColumnsIntoFourCounters)
{
    const ProcReaders::CPUStat stat = ProcReaders::parseStat(statusFixtureBytes(QStringLiteral("stat-before")));
    ASSERT_TRUE(stat.total.has_value());
    // user nice system idle iowait irq softirq: 529578 0 186320 90436 282 0 580
    EXPECT_EQ(*stat.total, (CPUTicks{529578, 186320 + 580, 90436 + 282, 0}));
    ASSERT_EQ(stat.cores.size(), 4);
    EXPECT_EQ(stat.cores[2].cpu, 2);
    EXPECT_EQ(stat.cores[2].ticks, (CPUTicks{132578, 46820 + 140, 22936 + 72, 0}));
}

TEST(ProcReaders, AnOfflineProcessorHasNoEntryAndTheOthersKeepTheirNumbers)
{
    const ProcReaders::CPUStat stat = ProcReaders::parseStat(statusFixtureBytes(QStringLiteral("stat-offline")));
    ASSERT_EQ(stat.cores.size(), 3);
    EXPECT_EQ(stat.cores[0].cpu, 0);
    EXPECT_EQ(stat.cores[1].cpu, 1);
    EXPECT_EQ(stat.cores[2].cpu, 3);
}

TEST(ProcReaders, MalformedStatLinesAreSkipped)
{
    const ProcReaders::CPUStat stat
        = ProcReaders::parseStat("cpu 1 2 3\ncpu0 x 1 2 3 4\ncpu1 10 0 5 80\nintr 5\ncpuX 1 1 1 1\n");
    EXPECT_FALSE(stat.total.has_value());
    ASSERT_EQ(stat.cores.size(), 1);
    EXPECT_EQ(stat.cores[0], (ProcReaders::CoreTicks{1, CPUTicks{10, 5, 80, 0}}));
    EXPECT_EQ(ProcReaders::parseStat(""), ProcReaders::CPUStat{});
}

TEST(ProcReaders, MemoryUsedIsWhatFreeCallsUsed)
{
    const QByteArray text = statusFixtureBytes(QStringLiteral("meminfo"));
    const MemoryInfo memory = ProcReaders::parseMemInfo(text);
    auto kib = [&](const QString& key) {
        const QRegularExpressionMatch match
            = QRegularExpression(u"^"_s + key + u":\\s+(\\d+) kB"_s, QRegularExpression::MultilineOption)
                  .match(QString::fromLatin1(text));
        return match.captured(1).toULongLong() * 1024;
    };
    ASSERT_GT(kib(u"MemAvailable"_s), 0u);
    EXPECT_EQ(memory.total, kib(u"MemTotal"_s));
    EXPECT_EQ(memory.used, kib(u"MemTotal"_s) - kib(u"MemAvailable"_s));
    EXPECT_EQ(memory.used, memory.app + memory.wired + memory.compressed);
    EXPECT_EQ(memory.cached, kib(u"MemAvailable"_s) - kib(u"MemFree"_s));
    EXPECT_LE(memory.used + memory.cached, memory.total);
}

TEST(ProcReaders, MemoryWithZswapAndWithoutMemAvailable)
{
    const MemoryInfo memory = ProcReaders::parseMemInfo(statusFixtureBytes(QStringLiteral("meminfo-zswap")));
    const quint64 k = 1024;
    EXPECT_EQ(memory.total, 8'000'000 * k);
    EXPECT_EQ(memory.used, 6'000'000 * k);  // total − (free + buffers + cached)
    EXPECT_EQ(memory.compressed, 400'000 * k);
    EXPECT_EQ(memory.wired, 155'000 * k);
    EXPECT_EQ(memory.app, 5'445'000 * k);
    EXPECT_EQ(memory.cached, 1'500'000 * k);
}

TEST(ProcReaders, MemoryWithoutATotalIsAllZeros)
{
    EXPECT_EQ(ProcReaders::parseMemInfo("MemFree: 100 kB\n"), MemoryInfo{});
    EXPECT_EQ(ProcReaders::parseMemInfo(""), MemoryInfo{});
    // Kernel figures larger than what is in use never make a negative part.
    const MemoryInfo tight = ProcReaders::parseMemInfo(
        "MemTotal: 1000 kB\nMemFree: 100 kB\nMemAvailable: 900 kB\nUnevictable: 500 kB\nZswap: 60 kB\n");
    EXPECT_EQ(tight.used, 100 * 1024);
    EXPECT_EQ(tight.compressed, 60 * 1024);
    EXPECT_EQ(tight.wired, 40 * 1024);
    EXPECT_EQ(tight.app, 0);
}

TEST(ProcReaders, ProcessStatWithSpacesAndParenthesesInTheName)
{
    const auto stat = ProcReaders::parseProcessStat(
        "4242 (Web Content (x)) S 1 4242 4242 0 -1 4194560 100 0 0 0 150 50 0 0 20 0 30 0 12345 999999 2500 "
        "18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0");
    ASSERT_TRUE(stat.has_value());
    EXPECT_EQ(stat->pid, 4242);
    EXPECT_EQ(stat->name, QStringLiteral("Web Content (x)"));
    EXPECT_EQ(stat->cpuTicks, 200u);
    EXPECT_EQ(stat->residentPages, 2500u);
    EXPECT_FALSE(ProcReaders::parseProcessStat("12 (short) S 1 2").has_value());
    EXPECT_FALSE(ProcReaders::parseProcessStat("no parentheses here").has_value());
}

TEST(ProcReaders, ACutCommandNameTakesTheFullNameFromTheCommandLine)
{
    const QByteArray commandLine("/usr/lib/firefox/firefox-bin-nightly\0--new-tab\0", 47);
    EXPECT_EQ(ProcReaders::processName(QStringLiteral("firefox-bin-nig"), commandLine),
              QStringLiteral("firefox-bin-nightly"));
    // A command line that does not begin with the cut name (a renamed thread) is not used.
    EXPECT_EQ(ProcReaders::processName(QStringLiteral("kworker/u16:3-e"), QByteArray()),
              QStringLiteral("kworker/u16:3-e"));
    EXPECT_EQ(ProcReaders::processName(QStringLiteral("bash"), "/bin/zsh"), QStringLiteral("bash"));
}

} // namespace
