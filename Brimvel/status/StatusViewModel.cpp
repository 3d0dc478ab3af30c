#include "status/StatusViewModel.h"

#include "shared/ByteCount.h"
#include "status/StatusRoom.h"
#include "status/StatusThresholds.h"

#include <cmath>

namespace {

QColor colorOf(const LuminousRGB& rgb)
{
    return QColor::fromRgbF(float(rgb.r), float(rgb.g), float(rgb.b));
}

quint64 count(double value)
{
    if (!(value > 0))
        return 0;
    return value >= 1.8e19 ? std::numeric_limits<quint64>::max() : quint64(std::llround(value));
}

QVariantList processList(const QList<ProcessEntry>& processes)
{
    QVariantList list;
    for (const ProcessEntry& process : processes) {
        list.append(QVariantMap{{QStringLiteral("id"), process.id},
                                {QStringLiteral("name"), process.name},
                                {QStringLiteral("cpu"), process.cpu},
                                {QStringLiteral("memory"), double(process.memory)}});
    }
    return list;
}

} // namespace

StatusViewModel::StatusViewModel(QObject* parent) : StatusViewModel({}, {}, parent) {}

StatusViewModel::StatusViewModel(SystemReadings::Deps readings, StatusCore::Deps core, QObject* parent)
    : QObject(parent),
      m_readings(std::make_unique<SystemReadings>(std::move(readings))),
      m_core(std::make_unique<StatusCore>(*m_readings, std::move(core))),
      m_state(m_core->state())
{
    m_core->onChange = [this] {
        const StatusState next = m_core->state();
        if (next == m_state)
            return;
        m_state = next;
        emit stateChanged();
    };
}

StatusViewModel::~StatusViewModel()
{
    m_core->onChange = nullptr;
}

void StatusViewModel::startMonitoring()
{
    m_core->startMonitoring();
    emit monitoringChanged();
}

void StatusViewModel::stopMonitoring()
{
    m_core->stopMonitoring();
    emit monitoringChanged();
}

void StatusViewModel::refresh()
{
    m_core->refresh();
}

QVariantMap StatusViewModel::metricsOf(const StatusState& state)
{
    QVariantList history;
    for (double value : state.cpuHistory)
        history.append(value);
    QVariantList cores;
    for (const CPUCoreUsage& core : state.perCoreCPU)
        cores.append(QVariantMap{{QStringLiteral("core"), core.core}, {QStringLiteral("usage"), core.usage}});
    const MemoryInfo& memory = state.memoryInfo;
    return {
        {QStringLiteral("cpuUsage"), state.cpuUsage},
        {QStringLiteral("cpuHistory"), history},
        {QStringLiteral("perCoreCPU"), cores},
        {QStringLiteral("memoryInfo"),
         QVariantMap{{QStringLiteral("total"), double(memory.total)},
                     {QStringLiteral("used"), double(memory.used)},
                     {QStringLiteral("app"), double(memory.app)},
                     {QStringLiteral("wired"), double(memory.wired)},
                     {QStringLiteral("compressed"), double(memory.compressed)},
                     {QStringLiteral("cached"), double(memory.cached)}}},
        {QStringLiteral("diskInfo"),
         QVariantMap{{QStringLiteral("total"), double(state.diskInfo.total)},
                     {QStringLiteral("free"), double(state.diskInfo.free)}}},
        {QStringLiteral("networkInSpeed"), double(state.networkInSpeed)},
        {QStringLiteral("networkOutSpeed"), double(state.networkOutSpeed)},
        {QStringLiteral("topProcessesByCPU"), processList(state.topProcessesByCPU)},
        {QStringLiteral("topProcessesByRAM"), processList(state.topProcessesByRAM)},
        {QStringLiteral("available"),
         QVariantMap{{QStringLiteral("cpu"), state.available.cpu},
                     {QStringLiteral("memory"), state.available.memory},
                     {QStringLiteral("disk"), state.available.disk},
                     {QStringLiteral("network"), state.available.network},
                     {QStringLiteral("processes"), !state.processesUnavailable}}},
    };
}

QColor StatusRoomStyle::graphTone() const
{
    return colorOf(StatusRoom::graphTone());
}

QVariantList StatusRoomStyle::memoryTones() const
{
    QVariantList tones;
    for (const LuminousRGB& tone : StatusRoom::memoryTones())
        tones.append(colorOf(tone));
    return tones;
}

QString StatusRoomStyle::percentText(double value, int fractionDigits) const
{
    return StatusRoom::percentText(value, fractionDigits);
}

QString StatusRoomStyle::percentNumber(double value, int fractionDigits) const
{
    return StatusRoom::percentNumber(value, fractionDigits);
}

QString StatusRoomStyle::bytes(double value) const
{
    return ByteCount::fileStyle(count(value));
}

QString StatusRoomStyle::speed(double bytesPerSecond) const
{
    return StatusCore::formattedSpeed(count(bytesPerSecond));
}

int StatusRoomStyle::memoryUsedPercent(double used, double total) const
{
    return StatusThresholds::memoryUsedPercent(count(used), count(total));
}

int StatusRoomStyle::cpuState(double percent) const
{
    const auto state = StatusThresholds::cpuState(percent);
    return state ? int(*state) : -1;
}

int StatusRoomStyle::memoryState(int percent) const
{
    const auto state = StatusThresholds::memoryState(percent);
    return state ? int(*state) : -1;
}

int StatusRoomStyle::diskState(double free, double total) const
{
    const auto state = StatusThresholds::diskState(count(free), count(total));
    return state ? int(*state) : -1;
}

QString StatusRoomStyle::stateValue(int state) const
{
    if (state == int(LuminousStateKind::attention))
        return tr("high");
    if (state == int(LuminousStateKind::danger))
        return tr("very high");
    return {};
}
