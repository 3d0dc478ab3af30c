/*
 * Turns history entries, health scores, byte counts and dates into the icons and wording of the
 * Activity room. A history row starts from its entry's source: room() picks the module, asset()
 * the icon for that module, and detail() and rowDateText() add the texts. The health tile takes
 * its points from health() and its word and state from grade(). The functions keep nothing between
 * calls but a constant pattern, so they can be called in any order.
 */
#include "care/ActivityRoomTexts.h"

#include "shared/ByteCount.h"
#include "shared/DisplayText.h"
#include "shared/MacHealth.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <limits>

LuminousAsset ActivityRoomIcon::asset(BrimvelModule module)
{
    switch (module) {
    case BrimvelModule::home:
        return LuminousAsset::iconBroom;
    case BrimvelModule::uninstall:
        return LuminousAsset::appStack;
    case BrimvelModule::optimize:
        return LuminousAsset::gauge;
    case BrimvelModule::analyze:
        return LuminousAsset::donut;
    case BrimvelModule::smartCare:
        return LuminousAsset::heroBubble;
    case BrimvelModule::activity:
        return LuminousAsset::calendar;
    case BrimvelModule::startup:
        return LuminousAsset::power;
    case BrimvelModule::clutter:
        return LuminousAsset::documents;
    case BrimvelModule::protection:
        return LuminousAsset::shield;
    // These four share the plain chip. room() sends a cleaning to home, so history rows show the
    // broom for it and not this one.
    case BrimvelModule::clean:
    case BrimvelModule::status:
    case BrimvelModule::purge:
    case BrimvelModule::installer:
        return LuminousAsset::chip;
    }
    // Covers a value that no case names. The switch has no default, so a compiler that warns about
    // unhandled enumerators can point at a new module.
    return LuminousAsset::chip;
}

namespace ActivityRoomTexts {

BrimvelModule room(ActivitySource source)
{
    switch (source) {
    case ActivitySource::smartCare:
        return BrimvelModule::smartCare;
    case ActivitySource::clean:
        return BrimvelModule::home;
    case ActivitySource::clutter:
        return BrimvelModule::clutter;
    case ActivitySource::protection:
        return BrimvelModule::protection;
    }
    return BrimvelModule::home;
}

QString detail(const ActivityEntry& entry)
{
    QStringList parts;
    if (entry.tasksDone >= 1)
        parts << DisplayText::counted(entry.tasksDone, QStringLiteral("%1 task"), QStringLiteral("%1 tasks"));
    // A task that failed is part of what the run did.
    if (entry.tasksFailed >= 1)
        parts << DisplayText::counted(entry.tasksFailed, QStringLiteral("%1 task failed"),
                                      QStringLiteral("%1 tasks failed"));
    // Its figure is freed; what of it still lies in the Trash is said so.
    const quint64 trashed = entry.freedBytes - entry.leftTheDisk();
    // The difference above is unsigned, so it relies on leftTheDisk() being at most freedBytes.
    // With 500 MB freed and 200 MB gone from the disk, 300 MB is trashed and the partial wording
    // is used; with none gone the two are equal and the short wording is used.
    if (trashed > 0)
        parts << (trashed == entry.freedBytes ? QStringLiteral("Moved to the Trash")
                                              : bytesText(trashed) + QStringLiteral(" of it moved to the Trash"));
    // Added without a condition, so the joined text is never empty, even for a run without tasks.
    parts << QStringLiteral("Health ") + QString::number(entry.healthBefore) + QStringLiteral(" → ") +
                 QString::number(entry.healthAfter);
    return parts.join(QStringLiteral(" · "));
}

Grade grade(int score)
{
    const HealthGrade verdict = MacHealth::grade(score);
    switch (verdict) {
    case HealthGrade::good:
        return {HealthGrades::rawValue(verdict), LuminousStateKind::good};
    case HealthGrade::fair:
        return {HealthGrades::rawValue(verdict), LuminousStateKind::attention};
    case HealthGrade::poor:
        break;
    }
    // Poor breaks out of the switch to here, as does any value the cases do not name, so an
    // unknown grade shows as danger.
    return {HealthGrades::rawValue(verdict), LuminousStateKind::danger};
}

MacHealthScore health(quint64 diskUsed, quint64 diskFree, quint64 safeJunkBytes, std::optional<qint64> daysSinceCare)
{
    std::optional<int> days;
    // Clamped before the cast, since a count of days beyond int would otherwise change its value,
    // perhaps even its sign.
    if (daysSinceCare)
        days = int(std::clamp<qint64>(*daysSinceCare, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return MacHealth::score(MacHealth::diskFreePercent(diskUsed, diskFree), safeJunkBytes, days);
}

QString bytesText(quint64 bytes)
{
    constexpr quint64 cap = quint64(std::numeric_limits<qint64>::max());
    return ByteCount::fileStyle(std::min(bytes, cap));
}

QString trashedText(quint64 bytes)
{
    return bytes > 0 ? QStringLiteral("Plus ") + bytesText(bytes) + QStringLiteral(" moved to the Trash") : QString();
}

QString lastCareText(const std::optional<QDateTime>& lastCare, const QLocale& locale)
{
    if (!lastCare)
        return QStringLiteral("Never");
    // Converted first, so that the day is the user's own: a care at 23:30 UTC falls on the next
    // day at UTC+2.
    return DisplayText::abbreviatedDate(lastCare->toLocalTime().date(), locale);
}

QString notReadText()
{
    return QStringLiteral("Not read yet");
}

QString noHistoryText()
{
    return QStringLiteral("No care yet. Run Smart Care.");
}

QString historyNotReadText()
{
    return QStringLiteral("Brimvel can't read the history yet; it tries again in a moment.");
}

QString rowDateText(const QDateTime& date, const QLocale& locale)
{
    const QDateTime local = date.toLocalTime();
    // The locale's short time without seconds (the C locale's short form has them).
    QString format = locale.timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    // Takes out the separator together with the seconds: "HH:mm:ss" becomes "HH:mm" and "h:mm:ss
    // AP" becomes "h:mm AP". A format without seconds stays as it is.
    format.remove(seconds);
    return DisplayText::abbreviatedDate(local.date(), locale) + QStringLiteral(", ") + locale.toString(local.time(), format);
}

} // namespace ActivityRoomTexts
