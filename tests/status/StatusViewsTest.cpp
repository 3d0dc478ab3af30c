#include "shared/AppCommands.h"
#include "shell/MenuBarPanelModel.h"
#include "status/DashboardViewModel.h"
#include "status/MenuBarLiveModel.h"
#include "status/MenuBarTile.h"
#include "status/StatusCore.h"
#include "status/StatusViewModel.h"

#include "QuickHelpers.h"
#include "ShellFakes.h"
#include "Waits.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr quint64 GB = 1'000'000'000;

QVariantMap metricsOf(double cpu, MemoryInfo memory, DiskInfo disk, int cores, int processes)
{
    StatusState state;
    state.cpuUsage = cpu;
    state.cpuHistory = {10, 20, 30};
    for (int i = 0; i < cores; ++i)
        state.perCoreCPU.append(CPUCoreUsage{i, i == 0 ? 0.0 : 120.0});
    state.memoryInfo = memory;
    state.diskInfo = disk;
    state.networkInSpeed = 1536;
    state.networkOutSpeed = 1'048'576;
    for (int i = 0; i < processes; ++i) {
        state.topProcessesByCPU.append(ProcessEntry{100 + i, u"proc %1"_s.arg(i), 3.0, quint64(i + 1) * 1'000'000});
        state.topProcessesByRAM.append(ProcessEntry{200 + i, u"big %1"_s.arg(i), 1.0, quint64(5 - i) * GB});
    }
    return StatusViewModel::metricsOf(state);
}

QString textOf(QQuickItem* item)
{
    return item ? item->property("text").toString() : u"<missing>"_s;
}

TEST(StatusView, ShowsGivenFiguresWithTheirStates)
{
    QuickHost host;
    const QVariantMap metrics
        = metricsOf(50.0, MemoryInfo{0, 0, 0, 0, 0, 0}, DiskInfo{1000 * GB, 80 * GB}, 20, 5);
    ASSERT_TRUE(host.load(u"qrc:/qt/qml/Brimvel/status/StatusView.qml"_s, {{u"fixedMetrics"_s, metrics}},
                          QSize(1100, 1400)))
        << host.errors.toStdString();
    EXPECT_EQ(textOf(host.find(u"cpuValue"_s)), u"50 %"_s);
    EXPECT_NE(host.find(u"cpuValue"_s)->property("color").value<QColor>(), QColor(Qt::white));  // amber
    EXPECT_TRUE(host.find(u"stateDisc"_s)->isVisible());
    // A memory total of 0 is no reading: no "Used 0 %" and no "Zero KB of Zero KB".
    EXPECT_EQ(textOf(host.find(u"memoryValue"_s)), u"Unavailable"_s);
    EXPECT_FALSE(host.find(u"memoryDetail"_s)->isVisible());
    EXPECT_EQ(textOf(host.find(u"diskFree"_s)), u"80 GB free"_s);
    EXPECT_EQ(textOf(host.find(u"diskUsed"_s)), u"920 GB used · 92 %"_s);
    EXPECT_EQ(textOf(host.find(u"downloadSpeed"_s)), u"1.5 KB/s"_s);
    EXPECT_EQ(textOf(host.find(u"uploadSpeed"_s)), u"1.0 MB/s"_s);
    EXPECT_FALSE(host.find(u"refreshProcesses"_s)->isVisible());
    EXPECT_FALSE(host.find(u"processesLoading"_s)->isVisible());

    const QList<QQuickItem*> cells = QuickHost::findAll(host.root.get(), u"coreCell"_s);
    ASSERT_EQ(cells.size(), 20);
    EXPECT_EQ(host.find(u"perCore"_s)->property("columns").toInt(), 16);
    EXPECT_DOUBLE_EQ(cells[16]->x(), cells[0]->x());  // the second row starts under the first column
    const QList<QQuickItem*> bars = QuickHost::findAll(host.root.get(), u"coreBar"_s);
    EXPECT_DOUBLE_EQ(bars[0]->height(), 2.0);
    EXPECT_DOUBLE_EQ(bars[1]->height(), 24.0);

    QList<QQuickItem*> values = QuickHost::findAll(host.root.get(), u"processValue"_s);
    ASSERT_EQ(values.size(), 5);
    EXPECT_EQ(textOf(values[0]), u"3.0 %"_s);
    host.root->setProperty("processSort", 1);
    QTest::qWait(20);
    values = QuickHost::findAll(host.root.get(), u"processValue"_s);
    EXPECT_EQ(textOf(values[0]), u"5 GB"_s);
    EXPECT_EQ(textOf(QuickHost::findAll(host.root.get(), u"processName"_s)[0]), u"big 0"_s);
    EXPECT_TRUE(host.warnings.isEmpty()) << host.warnings.join(u'\n').toStdString();
}

TEST(StatusView, EmptyReadingsShowLoadingAndNoStates)
{
    QuickHost host;
    ASSERT_TRUE(host.load(u"qrc:/qt/qml/Brimvel/status/StatusView.qml"_s,
                          {{u"fixedMetrics"_s, metricsOf(49.9, MemoryInfo{100, 80}, DiskInfo{}, 0, 0)}},
                          QSize(1100, 1000)))
        << host.errors.toStdString();
    EXPECT_TRUE(host.find(u"processesLoading"_s)->isVisible());
    EXPECT_EQ(textOf(host.find(u"processesLoading"_s)), u"Loading..."_s);
    EXPECT_FALSE(host.find(u"perCore"_s)->isVisible());
    // A disk total of 0 is no reading either.
    EXPECT_EQ(textOf(host.find(u"diskFree"_s)), u"Unavailable"_s);
    EXPECT_FALSE(host.find(u"diskUsed"_s)->isVisible());
    EXPECT_EQ(textOf(host.find(u"memoryValue"_s)), u"Used 80 %"_s);
    const QList<QQuickItem*> discs = QuickHost::findAll(host.root.get(), u"stateDisc"_s);
    ASSERT_EQ(discs.size(), 3);   // cpu, memory, network headers
    EXPECT_FALSE(discs[0]->isVisible());  // 49.9 %: no state
    EXPECT_TRUE(discs[1]->isVisible());   // 80 % memory: attention
    EXPECT_FALSE(discs[2]->isVisible());
}

// The room over a sampler none of whose readers can read: every card says so, and the
// process card stops waiting once the table could not be read.
TEST(StatusView, ReadingsThatCannotBeTakenSayTheyAreUnavailable)
{
    SystemReadings::Deps readings;
    readings.cpuTicks = [] { return std::optional<ProcReaders::CPUTicks>(); };
    readings.memory = [] { return std::optional<MemoryInfo>(); };
    readings.disk = [] { return std::optional<DiskInfo>(); };
    readings.network = [] { return std::optional<NetworkThroughput>(); };
    StatusCore::Deps core;
    core.coreTicks = [] { return std::optional<QList<ProcReaders::CoreTicks>>(); };
    core.processes = [] { return QList<ProcessEntry>(); };
    StatusViewModel model(readings, core);
    QuickHost host;
    ASSERT_TRUE(host.load(u"qrc:/qt/qml/Brimvel/status/StatusView.qml"_s,
                          {{u"viewModel"_s, QVariant::fromValue<QObject*>(&model)}}, QSize(1100, 1000)))
        << host.errors.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.state().processesUnavailable; }, Waits::patient));
    QTest::qWait(20);
    EXPECT_EQ(textOf(host.find(u"cpuValue"_s)), u"Unavailable"_s);
    EXPECT_EQ(textOf(host.find(u"memoryValue"_s)), u"Unavailable"_s);
    EXPECT_FALSE(host.find(u"memoryDetail"_s)->isVisible());
    EXPECT_EQ(textOf(host.find(u"diskFree"_s)), u"Unavailable"_s);
    EXPECT_FALSE(host.find(u"diskTotal"_s)->isVisible());
    EXPECT_EQ(textOf(host.find(u"downloadSpeed"_s)), u"Unavailable"_s);
    EXPECT_EQ(textOf(host.find(u"uploadSpeed"_s)), u"Unavailable"_s);
    EXPECT_EQ(textOf(host.find(u"processesLoading"_s)), u"Unavailable"_s);
    for (QQuickItem* disc : QuickHost::findAll(host.root.get(), u"stateDisc"_s))
        EXPECT_FALSE(disc->isVisible());
    host.root.reset();
    EXPECT_TRUE(host.warnings.isEmpty()) << host.warnings.join(u'\n').toStdString();
}

TEST(MenuBarTiles, ReadingsThatCannotBeTakenSayTheyAreUnavailable)
{
    MenuBarSnapshot snapshot;
    snapshot.protectionUnseen = false;
    const QList<MenuBarTile> tiles = MenuBarTile::tiles(snapshot);
    ASSERT_EQ(tiles.size(), 5);
    EXPECT_EQ(tiles[0].value, u"Unavailable"_s);  // disk
    EXPECT_EQ(tiles[1].value, u"Unavailable"_s);  // memory
    EXPECT_FALSE(tiles[1].tone.has_value());
    EXPECT_EQ(tiles[3].value, u"Unavailable"_s);  // cpu
    EXPECT_EQ(tiles[4].value, u"Unavailable"_s);  // network
}

// The Dashboard's ring keeps its own score of the disk, memory and caches: it says so,
// and the page does not call it the Mac's health (the menu bar grades that).
TEST(DashboardView, TheScoreSaysWhatItMeasures)
{
    DashboardViewModel::Deps deps;
    deps.readings.cpuTicks = [] { return std::optional(ProcReaders::CPUTicks{}); };
    deps.readings.memory = [] { return MemoryInfo{100, 50}; };
    deps.readings.disk = [] { return DiskInfo{100, 40}; };
    deps.readings.network = [] { return NetworkThroughput{}; };
    deps.freshMemory = [] { return MemoryInfo{100, 50}; };
    deps.countApplications = [] { return 3; };
    deps.estimateJunk = [] { return quint64(0); };
    deps.fullDiskAccess = [] { return false; };
    DashboardViewModel model(deps);
    model.refreshQuick();
    QuickHost host;
    ASSERT_TRUE(host.load(u"qrc:/qt/qml/Brimvel/status/DashboardView.qml"_s,
                          {{u"viewModel"_s, QVariant::fromValue<QObject*>(&model)}, {u"live"_s, false}}, QSize(900, 620)))
        << host.errors.toStdString();
    EXPECT_EQ(textOf(host.find(u"scoreCaption"_s)), u"Disk, memory\nand caches"_s);
    EXPECT_FALSE(textOf(host.find(u"overview"_s)).contains(u"health"_s, Qt::CaseInsensitive));
    EXPECT_EQ(textOf(host.find(u"healthScore"_s)), QString::number(model.healthScore()));
    EXPECT_TRUE(host.warnings.isEmpty()) << host.warnings.join(u'\n').toStdString();
}

// The Dashboard in the classic shell's room at the smallest window (980 × 640 less the
// sidebar and the menu bar), drawn as the software renderer draws it: the cards of a row
// stand at one height with their edges in line, and the CPU card fills its panel but for
// the strip that carries the history. Before the mend the cards were centred at their own
// heights and the CPU card sat as a short panel at the top of a taller one.
TEST(DashboardView, TheCardsOfARowLineUpAndTheCPUCardFillsItsPanel)
{
    DashboardViewModel::Deps deps;
    quint64 busy = 0;
    deps.readings.cpuTicks = [&busy] {
        busy += 40;
        return std::optional(ProcReaders::CPUTicks{busy, 0, 100, 0});
    };
    deps.readings.memory = [] { return MemoryInfo{16 * GB, 10 * GB}; };
    deps.readings.disk = [] { return DiskInfo{1000 * GB, 120 * GB}; };
    deps.readings.network = [] { return NetworkThroughput{}; };
    deps.freshMemory = [] { return MemoryInfo{16 * GB, 10 * GB}; };
    deps.countApplications = [] { return 37; };
    deps.estimateJunk = [] { return quint64(2'700'000'000); };
    deps.fullDiskAccess = [] { return true; };
    DashboardViewModel model(deps);
    for (int i = 0; i < 3; ++i)
        model.refreshQuick();
    ASSERT_GE(model.property("cpuHistory").toList().size(), 2);
    QuickHost host;
    ASSERT_TRUE(host.load(u"qrc:/qt/qml/Brimvel/status/DashboardView.qml"_s,
                          {{u"viewModel"_s, QVariant::fromValue<QObject*>(&model)}, {u"live"_s, false}}, QSize(912, 612)))
        << host.errors.toStdString();
    QTest::qWait(50);

    QQuickItem* page = host.root.get();
    const auto rectOf = [page](QQuickItem* item) { return item->mapRectToItem(page, QRectF(0, 0, item->width(), item->height())); };
    QHash<QString, QQuickItem*> cards;
    for (QQuickItem* card : QuickHost::findAll(page, u"metricCard"_s, true))
        cards.insert(card->property("title").toString(), card);
    ASSERT_EQ(cards.size(), 5) << QStringList(cards.keys()).join(u", "_s).toStdString();
    QQuickItem* cpuTile = host.find(u"cpuTile"_s);
    ASSERT_NE(cpuTile, nullptr);
    QQuickItem* cpuCard = cards.value(u"CPU"_s);
    ASSERT_NE(cpuCard, nullptr);

    const QList<QRectF> row1{rectOf(cards.value(u"Disk Free"_s)), rectOf(cards.value(u"Junk in Caches"_s)), rectOf(cpuTile)};
    const QList<QRectF> row2{rectOf(cards.value(u"Memory"_s)), rectOf(cards.value(u"Apps Installed"_s))};
    for (const QList<QRectF>& row : {row1, row2}) {
        for (const QRectF& card : row) {
            EXPECT_NEAR(card.top(), row.first().top(), 0.5);
            EXPECT_NEAR(card.bottom(), row.first().bottom(), 0.5);
        }
    }
    EXPECT_GT(row2.first().top(), row1.first().bottom());

    // The CPU card spans its panel's width from its top, down to the history's strip; the
    // chart lies below it, clear of it, inside the panel. Before the mend the card's edge
    // ran along the chart's top, over the line at its peak.
    const QRectF tile = rectOf(cpuTile);
    const QRectF card = rectOf(cpuCard);
    EXPECT_NEAR(card.left(), tile.left(), 0.5);
    EXPECT_NEAR(card.right(), tile.right(), 0.5);
    EXPECT_NEAR(card.top(), tile.top(), 0.5);
    QQuickItem* history = host.find(u"cpuHistory"_s);
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->isVisible());
    const QRectF chart = rectOf(history);
    EXPECT_GE(chart.top(), card.bottom() + 4) << "the chart begins at " << chart.top() << ", the card ends at "
                                              << card.bottom();
    EXPECT_LE(chart.bottom(), tile.bottom() - 4);
    EXPECT_GE(chart.height(), 24);
    EXPECT_TRUE(host.warnings.isEmpty()) << host.warnings.join(u'\n').toStdString();
}

TEST(StatusRoomStyle, TextsAndStates)
{
    StatusRoomStyle style;
    EXPECT_EQ(style.percentText(7.4, 0), u"7 %"_s);
    EXPECT_EQ(style.percentText(12.34, 1), u"12.3 %"_s);
    EXPECT_EQ(style.cpuState(49.9), -1);
    EXPECT_EQ(style.cpuState(50), int(LuminousStateKind::attention));
    EXPECT_EQ(style.cpuState(80), int(LuminousStateKind::danger));
    EXPECT_EQ(style.stateValue(style.cpuState(80)), u"very high"_s);
    EXPECT_EQ(style.memoryState(79), -1);
    EXPECT_EQ(style.memoryState(100), int(LuminousStateKind::attention));
    EXPECT_EQ(style.diskState(15 * GB, 100 * GB), int(LuminousStateKind::attention));
    EXPECT_EQ(style.diskState(80 * GB, 1000 * GB), int(LuminousStateKind::attention));
    EXPECT_EQ(style.diskState(40 * GB, 1000 * GB), int(LuminousStateKind::danger));
    EXPECT_EQ(style.diskState(9 * GB, 10'000 * GB), int(LuminousStateKind::danger));
    EXPECT_EQ(style.diskState(0, 0), -1);
    EXPECT_EQ(style.memoryUsedPercent(995, 1000), 100);
    EXPECT_EQ(style.memoryUsedPercent(5, 1000), 1);  // halves away from zero
    EXPECT_EQ(style.graphTone().name(), QColor(168, 188, 230).name());
    EXPECT_EQ(style.memoryTones().last().value<QColor>(), QColor(Qt::white));
}

TEST(MenuBarPanel, ShowsTheLiveSnapshotAndSendsItsActions)
{
    AppCommands commands;
    FakeUpdater updater;
    int activations = 0;
    MenuBarPanelModel::Deps deps;
    deps.commands = &commands;
    deps.activate = [&] { ++activations; };
    deps.updater = &updater;
    MenuBarPanelModel actions(std::move(deps));

    MenuBarSnapshot snapshot;
    snapshot.disk = DiskCapacity{1000 * GB, 300 * GB, u"Macintosh HD"_s};
    snapshot.cpuLoadPercent = 12;
    snapshot.protectionUnseen = false;
    const QVariantMap live{
        {u"healthText"_s, u"Mac health: Good"_s},
        {u"computerName"_s, u"Ada's Mac"_s},
        {u"tiles"_s, MenuBarLiveModel::tileMaps(MenuBarTile::tiles(snapshot))},
        {u"recommendationTitle"_s, u"Your disk is almost full"_s},
        {u"recommendationReason"_s, u""_s},
        {u"recommendationButton"_s, u"Open Status"_s},
        {u"recommendationAction"_s, u"open"_s},
        {u"recommendationRoom"_s, u"status"_s},
    };
    QuickHost host;
    ASSERT_TRUE(host.load(u"qrc:/qt/qml/Brimvel/shell/MenuBarPanel.qml"_s,
                          {{u"model"_s, QVariant::fromValue<QObject*>(&actions)}, {u"live"_s, live}}, QSize(380, 600)))
        << host.errors.toStdString();
    EXPECT_EQ(textOf(host.find(u"healthText"_s)), u"Mac health: Good"_s);
    EXPECT_EQ(textOf(host.find(u"computerName"_s)), u"Ada's Mac"_s);
    EXPECT_EQ(textOf(host.find(u"recommendationTitle"_s)), u"Your disk is almost full"_s);
    EXPECT_FALSE(host.find(u"recommendationReason"_s)->isVisible());

    // Five tiles: three rows, the last tile keeps the width of one column.
    const QList<QQuickItem*> tiles = {host.find(u"menuBarTile_disk"_s), host.find(u"menuBarTile_memory"_s),
                                      host.find(u"menuBarTile_protection"_s), host.find(u"menuBarTile_cpu"_s),
                                      host.find(u"menuBarTile_network"_s)};
    for (QQuickItem* tile : tiles)
        ASSERT_NE(tile, nullptr);
    EXPECT_DOUBLE_EQ(tiles[4]->width(), tiles[0]->width());
    EXPECT_GT(tiles[4]->mapToScene({}).y(), tiles[2]->mapToScene({}).y());

    host.click(QuickHost::findIn(tiles[3], u"tileButton"_s));
    EXPECT_EQ(commands.take(), AppCommand::open(BrimvelModule::status));
    host.click(tiles[0]);  // the disk tile's body does nothing
    EXPECT_FALSE(commands.take().has_value());
    host.click(QuickHost::findIn(tiles[0], u"tileLink"_s));
    EXPECT_EQ(commands.take(), AppCommand::open(BrimvelModule::home));
    host.click(host.find(u"recommendationButton"_s));
    EXPECT_EQ(commands.take(), AppCommand::open(BrimvelModule::status));
    EXPECT_EQ(activations, 3);
    EXPECT_TRUE(host.warnings.isEmpty()) << host.warnings.join(u'\n').toStdString();
}

} // namespace
