#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

// The texts of dates and paths that several rooms show.
namespace DisplayText {

// A label, one blank, and the date relative to now in words ("Last opened 3 months ago",
// "Added yesterday", "Created last week", "Modified now"): the Clutter tables, the
// Protection room's signature line. `now` defaults to the current moment.
QString date(const QString& label, const QDateTime& date, const QDateTime& now = QDateTime());

// The relative part alone: "now", "5 minutes ago", "yesterday", "last week",
// "3 months ago", "last year", and the matching future forms ("tomorrow", "in 2 days").
// Months and years are counted in the user's calendar; an invalid date gives "".
QString relative(const QDateTime& date, const QDateTime& now);

// Milliseconds from `now` until relative(date, now) may read differently (the next
// second, minute, hour or day it counts turns over; an hour at most beyond a week, where
// calendar months are counted). At least 1; an invalid date never changes (the largest value).
qint64 msUntilRelativeChanges(const QDateTime& date, const QDateTime& now);

// A date in the locale's abbreviated form, without time ("Mar 9, 2024" in English).
QString abbreviatedDate(const QDate& date, const QLocale& locale = QLocale());

// A path with the home folder written as "~".
QString abbreviatedPath(const QString& path, const QString& home);

} // namespace DisplayText
