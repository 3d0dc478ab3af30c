/*
 * Holds the menu-bar panel's battery, disk and computer name, and combines them with the shared
 * readings and the reader functions into a snapshot. Opening the panel refreshes the held values
 * one after another, announcing each, and then starts polling; closing it stops the polling. A
 * snapshot asks the remaining readers afresh, grades the health when disk and history are both
 * known, and hands the same values to the recommendation rules. Absent values stay absent along
 * this path, so that unknown is not shown as zero.
 */
#include "status/MenuBarCore.h"

#include "shared/Analytics.h"
#include "shared/ByteCount.h"
#include "shared/DisplayText.h"
#include "shared/FunnelEvent.h"
#include "shared/MacHealth.h"
#include "status/StatusThresholds.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// These are free functions without QObject's tr, so the translation context is named here.
// Changing that name would detach the texts from their existing translations.
QString tr(const char* text)
{
    return QCoreApplication::translate("MenuBarRecommendation", text);
}

QString bytes(quint64 n)
{
    // Counts above the largest qint64 are capped there before they are formatted.
    return ByteCount::fileStyle(std::min<quint64>(n, quint64(std::numeric_limits<qint64>::max())));
}

} // namespace

namespace MenuBarRecommendation {

// Each rule returns at once, so their order is their priority: a care run that is due stays hidden
// as long as findings, a full disk or much junk come first.
Recommendation pick(const RecommendationInput& input)
{
    using Action = Recommendation::Action;
    if (input.protectionUnseen) {
        return {tr("Review new findings"), tr("Protection found something since you last looked."),
                Action{Action::Kind::open, BrimvelModule::protection}};
    }
    if (input.dangerousItems >= 1) {
        return {DisplayText::counted(input.dangerousItems, tr("%1 dangerous item remains"),
                                     tr("%1 dangerous items remain")),
                tr("Protection found them on this Mac; review and remove them."),
                Action{Action::Kind::open, BrimvelModule::protection}};
    }
    // Either limit is enough. With 45 GB free of 500 the first does not hold, but a tenth of the
    // disk is 50 and the rule applies; with 19 GB free of 128 the share is fine, but less than 20
    // GB is left. An absent reading or a total of 0 skips the rule.
    if (input.diskFree && input.diskTotal && *input.diskTotal != 0
        && (*input.diskFree < 20'000'000'000ULL || double(*input.diskTotal) * 0.1 > double(*input.diskFree))) {
        return {tr("Your disk is almost full"), tr("Only %1 is left on this disk.").arg(bytes(*input.diskFree)),
                Action{Action::Kind::open, BrimvelModule::home}};
    }
    if (input.junkBytes && *input.junkBytes >= 5'000'000'000ULL) {
        return {tr("Free up %1 of junk").arg(bytes(*input.junkBytes)), tr("Caches and logs that Smart Care can remove."),
                Action{Action::Kind::runSmartCare, BrimvelModule::home}};
    }
    // Must come before the rules on days: an unread history also has no day count and would
    // otherwise end at the last return, which says that care has never run.
    if (!input.historyRead)
        return {tr("Care history not read yet"), tr("Brimvel couldn't read it yet and tries again in a moment."),
                std::nullopt};
    // The interval is the first day on which care is due: with 14, a run 13 days ago is still good
    // and one 14 days ago is not.
    if (input.daysSinceCare && *input.daysSinceCare < input.reminderIntervalDays)
        return {tr("All good — nothing to do"), tr("Brimvel will tell you when your Mac needs care."), std::nullopt};
    if (input.daysSinceCare) {
        return {tr("It's time to care for your Mac"),
                DisplayText::counted(*input.daysSinceCare, tr("Your last care run was %1 day ago."),
                                     tr("Your last care run was %1 days ago.")),
                Action{Action::Kind::runSmartCare, BrimvelModule::home}};
    }
    return {tr("It's time to care for your Mac"), tr("Smart Care has not run on this Mac yet."),
            Action{Action::Kind::runSmartCare, BrimvelModule::home}};
}

} // namespace MenuBarRecommendation

HealthGrade MenuBarCore::healthGrade(double diskFreePercent, std::optional<quint64> junkBytes,
                                     std::optional<int> daysSinceCare)
{
    if (!junkBytes)
        return MacHealth::quickGrade(diskFreePercent, daysSinceCare);
    return MacHealth::grade(MacHealth::score(diskFreePercent, *junkBytes, daysSinceCare).total());
}

MenuBarCore::MenuBarCore(SystemReadings& readings, Readers readers, Analytics& analytics)
    : m_readings(readings), m_readers(std::move(readers)), m_analytics(analytics)
{
    if (!m_readers.battery)
        m_readers.battery = [] { return std::optional<BatteryStatus>(); };
    if (!m_readers.disk)
        m_readers.disk = [] { return std::optional<DiskCapacity>(); };
    if (!m_readers.computerName)
        m_readers.computerName = [] { return QString(); };
    if (!m_readers.protectionUnseen)
        m_readers.protectionUnseen = [] { return std::optional<bool>(); };
    if (!m_readers.protectionDangerous)
        m_readers.protectionDangerous = [] { return std::optional<int>(); };
    // The default is an empty LastCare, not an absent one. Absent means the history is unread,
    // which would hold back the grade and keep the recommendation waiting.
    if (!m_readers.lastCare)
        m_readers.lastCare = [] { return std::optional<LastCare>(LastCare{}); };
    if (!m_readers.reminderIntervalDays)
        m_readers.reminderIntervalDays = [] { return 14; };
    if (!m_readers.junkBytes)
        m_readers.junkBytes = [] { return std::optional<quint64>(); };
}

void MenuBarCore::changed()
{
    if (onChange)
        onChange();
}

MenuBarState MenuBarCore::state() const
{
    return MenuBarState{m_readings.state(), m_battery, m_disk, m_computerName};
}

void MenuBarCore::setOpen(bool open)
{
    if (!open) {
        // The battery, disk and name stay as last read, so the next opening starts from them until
        // each is read again.
        m_readings.stopPolling();
        return;
    }
    m_analytics.send(FunnelEvent::menuBarOpened());
    m_battery = m_readers.battery();
    // Announced after each reading, so a listener can show the battery before the disk has been
    // read. In this first call the disk is still the one from the previous opening.
    changed();
    m_disk = m_readers.disk();
    changed();
    // An empty name counts as not read, so it is asked for again at each opening until one
    // arrives.
    if (m_computerName.isEmpty()) {
        m_computerName = m_readers.computerName();
        changed();
    }
    m_readings.startPolling(2.0);
}

MenuBarSnapshot MenuBarCore::snapshot() const
{
    // A history not read yet gives no grade (it would lack the care points), and the
    // recommendation says so.
    const std::optional<LastCare> last = m_readers.lastCare();
    const std::optional<int> days = LastCare::forScore(last, QDateTime::currentDateTimeUtc());
    const std::optional<bool> unseen = m_readers.protectionUnseen();
    const std::optional<int> dangerous = m_readers.protectionDangerous();
    const std::optional<quint64> junk = m_readers.junkBytes();
    const int interval = m_readers.reminderIntervalDays();

    std::optional<quint64> free;
    std::optional<quint64> total;
    // The two are set together or not at all, so a check of total also covers free. A disk with a
    // total of 0 leaves both absent, which skips the grade and the disk rule.
    if (m_disk && m_disk->total > 0) {
        free = m_disk->free;
        total = m_disk->total;
    }

    MenuBarSnapshot snapshot;
    snapshot.historyRead = last.has_value();
    // For example 50 free of 200 is graded as 25 percent. The junk may still be absent here;
    // healthGrade then uses the quick grade.
    if (total && last)
        snapshot.health = healthGrade(double(*free) / double(*total) * 100.0, junk, days);
    snapshot.computerName = m_computerName;
    snapshot.disk = m_disk;
    const SystemReadingsState& readings = m_readings.state();
    if (readings.available.memory && readings.currentMemory.total > 0) {
        snapshot.memoryUsedPercent
            = StatusThresholds::memoryUsedPercent(readings.currentMemory.used, readings.currentMemory.total);
    }
    // Clamped before rounding, so a reading of 103 shows as 100; 42.5 rounds up to 43.
    if (readings.available.cpu)
        snapshot.cpuLoadPercent = int(std::round(std::clamp(readings.currentCPU, 0.0, 100.0)));
    if (readings.available.network) {
        snapshot.networkUp = readings.networkRate.bytesOut;
        snapshot.networkDown = readings.networkRate.bytesIn;
    }
    snapshot.battery = m_battery;
    snapshot.protectionUnseen = unseen;
    // Without a reading of the watch for threats there is no protection tile, and no
    // finding to name.
    if (unseen)
        snapshot.protectionDangerous = dangerous;
    // The values are matched to the fields of RecommendationInput by position, so a change of
    // their order there must be repeated here. Unknown findings are passed as false and 0, which
    // keeps the first two rules from applying.
    snapshot.recommendation = MenuBarRecommendation::pick(RecommendationInput{
        unseen.value_or(false), free, total, junk, days, interval, snapshot.protectionDangerous.value_or(0),
        last.has_value()});
    return snapshot;
}
