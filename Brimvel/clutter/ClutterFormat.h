#pragma once

#include <QDateTime>
#include <QString>

// The date texts of the Clutter tables (and of the Protection room's signature line):
// a label, one blank, and the date relative to now in words ("Last opened 3 months ago",
// "Added yesterday", "Created last week", "Modified now").
namespace ClutterFormat {

// `now` defaults to the current moment.
QString date(const QString& label, const QDateTime& date, const QDateTime& now = QDateTime());

// The relative part alone: "now", "5 minutes ago", "yesterday", "last week",
// "3 months ago", "last year", and the matching future forms ("tomorrow", "in 2 days").
// Months and years are counted in the user's calendar; an invalid date gives "".
QString relative(const QDateTime& date, const QDateTime& now);

} // namespace ClutterFormat
