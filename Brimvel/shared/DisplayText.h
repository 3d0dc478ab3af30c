#pragma once

#include "platform/PathRoots.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

// The texts that every room writes the same way: counts with their nouns, percentages,
// transfer rates, dates and paths. A room builds such a text here and nowhere else, so
// "1 item" never reads "1 items" in one room and a share never reads "71%" in one room
// and "71 %" in the next.
namespace DisplayText {

// A count and its noun: `one` for a count of exactly 1, `many` for every other count,
// none included ("0 items", "1 item", "12 items"). "%1" in the chosen form becomes the
// count in decimal digits, with the locale's grouping when a locale is given.
QString counted(qint64 count, const QString& one, const QString& many);
QString counted(qint64 count, const QString& one, const QString& many, const QLocale& locale);

// A share of 0 to 100 with the given number of fraction digits, one blank and the percent
// sign: "71 %", "12.3 %". As printf's "%.<digits>f" in the C locale: an exact half goes to
// the even digit ("12 %" for 12.5) and the separator is always a point. A value outside 0
// to 100 is shown at the nearer end; not a number shows 0.
QString percent(double value, int fractionDigits = 0);
// The number of percent() alone: "71", "12.3".
QString percentNumber(double value, int fractionDigits = 0);

// The text as a view shows it where it may wrap: a figure keeps its unit on its line
// ("17.8 MB", "Zero KB", "12 bytes", "71 %", "1.5 KB/s"): the blank between a number and
// a unit of the byte formatter, the percent sign or a rate becomes a no-break space.
// Nothing else changes ("3 files" may still break).
QString wholeFigures(const QString& text);

// A transfer rate: kilobytes (1,024 bytes) per second with one fraction digit below 1,024
// of them, else megabytes per second: "0.0 KB/s", "1.5 KB/s", "1.0 MB/s".
QString speed(quint64 bytesPerSecond);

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

// A path as the user knows it on the Mac: the home folder written as "~", and an item
// under the roots' file-system root (a fixture Mac) as the Mac's own path ("/etc/zshenv").
// Any other path is shown as it is.
QString path(const QString& path, const PathRoots& roots);

} // namespace DisplayText
