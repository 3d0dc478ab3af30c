#include "shared/DisplayText.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>


namespace DisplayText {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("DisplayText", text);
}

// Whole calendar months from `from` to `to` (from <= to), in local time.
int wholeMonths(const QDateTime& from, const QDateTime& to)
{
    const QDateTime a = from.toLocalTime();
    const QDateTime b = to.toLocalTime();
    int months = (b.date().year() - a.date().year()) * 12 + (b.date().month() - a.date().month());
    while (months > 0 && a.addMonths(months) > b)
        --months;
    return months;
}

// The words of one unit; a named form replaces the count of one where there is one.
struct Unit {
    const char* one;       // "1 hour ago"
    const char* many;      // "%1 hours ago"
    const char* inOne;     // "in 1 hour"
    const char* inMany;    // "in %1 hours"
    const char* lastOne;   // "last month", or null
    const char* nextOne;   // "next month", or null
};

QString phrase(const Unit& unit, qint64 count, bool past)
{
    if (count == 1) {
        if (const char* named = past ? unit.lastOne : unit.nextOne)
            return tr(named);
        return tr(past ? unit.one : unit.inOne);
    }
    return tr(past ? unit.many : unit.inMany).arg(count);
}

} // namespace

QString relative(const QDateTime& date, const QDateTime& now)
{
    if (!date.isValid() || !now.isValid())
        return {};
    const bool past = date <= now;
    const QDateTime early = past ? date : now;
    const QDateTime late = past ? now : date;
    const qint64 seconds = early.secsTo(late);

    static const Unit years{"1 year ago", "%1 years ago", "in 1 year", "in %1 years", "last year", "next year"};
    static const Unit months{"1 month ago", "%1 months ago", "in 1 month", "in %1 months", "last month", "next month"};
    static const Unit weeks{"1 week ago", "%1 weeks ago", "in 1 week", "in %1 weeks", "last week", "next week"};
    static const Unit days{"1 day ago", "%1 days ago", "in 1 day", "in %1 days", "yesterday", "tomorrow"};
    static const Unit hours{"1 hour ago", "%1 hours ago", "in 1 hour", "in %1 hours", nullptr, nullptr};
    static const Unit minutes{"1 minute ago", "%1 minutes ago", "in 1 minute", "in %1 minutes", nullptr, nullptr};
    static const Unit secondsUnit{"1 second ago", "%1 seconds ago", "in 1 second", "in %1 seconds", nullptr, nullptr};

    const int monthCount = seconds >= 28 * 86400 ? wholeMonths(early, late) : 0;
    if (monthCount >= 12)
        return phrase(years, monthCount / 12, past);
    if (monthCount >= 1)
        return phrase(months, monthCount, past);
    if (seconds >= 7 * 86400)
        return phrase(weeks, seconds / (7 * 86400), past);
    if (seconds >= 86400)
        return phrase(days, seconds / 86400, past);
    if (seconds >= 3600)
        return phrase(hours, seconds / 3600, past);
    if (seconds >= 60)
        return phrase(minutes, seconds / 60, past);
    if (seconds >= 1)
        return phrase(secondsUnit, seconds, past);
    return tr("now");
}

qint64 msUntilRelativeChanges(const QDateTime& date, const QDateTime& now)
{
    if (!date.isValid() || !now.isValid())
        return std::numeric_limits<qint64>::max();
    constexpr qint64 second = 1000;
    constexpr qint64 minute = 60 * second;
    constexpr qint64 hour = 60 * minute;
    constexpr qint64 day = 24 * hour;
    const qint64 apart = date.msecsTo(now);
    const bool past = apart >= 0;
    const qint64 distance = past ? apart : -apart;
    const qint64 unit = distance < minute ? second : distance < hour ? minute : distance < day ? hour
                      : distance < 7 * day ? day : 0;
    if (unit == 0)
        return hour;
    // A past date's count grows at the next multiple of the unit; a future date's count
    // shrinks once the distance falls below the current multiple.
    const qint64 wait = past ? unit - distance % unit : distance % unit + 1;
    return std::max<qint64>(1, wait);
}

QString date(const QString& label, const QDateTime& date, const QDateTime& now)
{
    return label + u' ' + relative(date, now.isValid() ? now : QDateTime::currentDateTimeUtc());
}

QString abbreviatedDate(const QDate& date, const QLocale& locale)
{
    // The locale's long date without the weekday and with the month's short name.
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("\\s*dddd[,.]?\\s*"));
    format.replace(weekday, QStringLiteral(" "));
    format = format.trimmed();
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format);
}

QString counted(qint64 count, const QString& one, const QString& many)
{
    return (count == 1 ? one : many).arg(count);
}

QString counted(qint64 count, const QString& one, const QString& many, const QLocale& locale)
{
    return (count == 1 ? one : many).arg(locale.toString(count));
}

QString percentNumber(double value, int fractionDigits)
{
    // A share is 0 to 100 whatever was measured (a counter near 2^64, a rounding slip).
    const double share = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 100.0);
    // As printf's "%.<digits>f" in the C locale: the exact value rounded, an exact half to
    // the even digit (12.5 gives 12), and always a point. Qt's formatting rounds halves up.
    std::array<char, 64> buffer{};
    const std::to_chars_result written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), share,
                                                       std::chars_format::fixed, std::clamp(fractionDigits, 0, 20));
    return QString::fromLatin1(buffer.data(), written.ptr - buffer.data());
}

QString percent(double value, int fractionDigits)
{
    return percentNumber(value, fractionDigits) + QStringLiteral(" %");
}

QString wholeFigures(const QString& text)
{
    // The units the rooms write after a figure, longest first where one begins another.
    static const QString units[] = {QStringLiteral("bytes"), QStringLiteral("byte"), QStringLiteral("KB"),
                                    QStringLiteral("MB"),    QStringLiteral("GB"),   QStringLiteral("TB"),
                                    QStringLiteral("PB"),    QStringLiteral("%")};
    const auto unitAt = [&text](qsizetype at) {
        for (const QString& unit : units) {
            if (QStringView(text).mid(at).startsWith(unit)) {
                const qsizetype end = at + unit.size();
                // A whole word: "MB" in "MB/s" or "MB," counts, "MBA" does not.
                return end == text.size() || !text.at(end).isLetterOrNumber();
            }
        }
        return false;
    };
    QString out = text;
    for (qsizetype at = 1; at + 1 < text.size(); ++at) {
        if (text.at(at) != u' ' || !unitAt(at + 1))
            continue;
        const bool afterFigure = text.at(at - 1).isDigit();
        const bool afterZero = at >= 4 && QStringView(text).mid(at - 4, 4) == u"Zero"
                               && (at == 4 || !text.at(at - 5).isLetterOrNumber());
        if (afterFigure || afterZero)
            out[at] = QChar(0x00a0);
    }
    return out;
}

QString speed(quint64 bytesPerSecond)
{
    const double k = double(bytesPerSecond) / 1024.0;
    if (k < 1024.0)
        return QString::asprintf("%.1f KB/s", k);
    return QString::asprintf("%.1f MB/s", k / 1024.0);
}

QString abbreviatedPath(const QString& path, const QString& home)
{
    if (home.isEmpty() || home == u"/")
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home) && path.at(home.size()) == u'/')
        return u'~' + path.mid(home.size());
    return path;
}

QString path(const QString& path, const PathRoots& roots)
{
    // The home folder first: a fixture home usually lies inside the fixture Mac.
    const QString home = abbreviatedPath(path, roots.home);
    if (home != path)
        return home;
    const QString& root = roots.root;
    if (root.isEmpty() || root == u"/")
        return path;
    if (path == root)
        return QStringLiteral("/");
    if (path.startsWith(root) && path.at(root.size()) == u'/')
        return path.mid(root.size());
    return path;
}

} // namespace DisplayText
