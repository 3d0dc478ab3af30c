#include "shared/InstallerFile.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>

namespace {

// One row of the age table: below `below` minutes, either a fixed text or the count
// `minutes / unit` followed by a tail.
struct AgeRow {
    qint64 below;
    qint64 unit;  // 0: the text stands alone
    const char* text;
};

constexpr qint64 hour = 60;
constexpr qint64 day = 1'440;
constexpr qint64 week = 10'080;
constexpr qint64 month = 43'200;
constexpr qint64 year = 525'600;

constexpr std::array<AgeRow, 12> ageTable{{
    {1, 0, QT_TRANSLATE_NOOP("InstallerFile", "Just now")},
    {2, 0, QT_TRANSLATE_NOOP("InstallerFile", "1 minute ago")},
    {hour, 1, QT_TRANSLATE_NOOP("InstallerFile", "%1 minutes ago")},
    {2 * hour, 0, QT_TRANSLATE_NOOP("InstallerFile", "1 hour ago")},
    {day, hour, QT_TRANSLATE_NOOP("InstallerFile", "%1 hours ago")},
    {2 * day, 0, QT_TRANSLATE_NOOP("InstallerFile", "1 day ago")},
    {week, day, QT_TRANSLATE_NOOP("InstallerFile", "%1 days ago")},
    {2 * week, 0, QT_TRANSLATE_NOOP("InstallerFile", "1 week ago")},
    {month, week, QT_TRANSLATE_NOOP("InstallerFile", "%1 weeks ago")},
    {2 * month, 0, QT_TRANSLATE_NOOP("InstallerFile", "1 month ago")},
    {year, month, QT_TRANSLATE_NOOP("InstallerFile", "%1 months ago")},
    {2 * year, 0, QT_TRANSLATE_NOOP("InstallerFile", "1 year ago")},
}};

QString translated(const char* text)
{
    return QCoreApplication::translate("InstallerFile", text);
}

} // namespace

QString InstallerFile::age(const QDateTime& now) const
{
    // Whole minutes, the fraction dropped toward zero; an invalid date counts as now.
    const qint64 minutes = modified.isValid() && now.isValid() ? modified.msecsTo(now) / 60'000 : 0;
    for (const AgeRow& row : ageTable) {
        if (minutes < row.below)
            return row.unit == 0 ? translated(row.text) : translated(row.text).arg(minutes / row.unit);
    }
    return translated(QT_TRANSLATE_NOOP("InstallerFile", "%1 years ago")).arg(minutes / year);
}

qint64 InstallerFile::msUntilAgeChanges(const QDateTime& now) const
{
    // The text counts whole minutes, so it can change only when another minute is full.
    if (!modified.isValid() || !now.isValid())
        return 60'000;
    const qint64 elapsed = modified.msecsTo(now);
    if (elapsed < 0)
        return std::max<qint64>(1, -elapsed);  // a date in the future: "Just now" until then
    return 60'000 - elapsed % 60'000;
}

QString InstallerFile::age() const
{
    return age(QDateTime::currentDateTimeUtc());
}
