/*
 * Writes a byte count as text: counts below 1,000 stay in bytes, larger ones are divided down to a
 * decimal unit, rounded and grouped. Both unsigned forms share that path and differ only in their
 * text for zero; the signed form forwards to one of them.
 */
#include "shared/ByteCount.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace {

struct Unit {
    const char* name;
    int fractionDigits;
};

constexpr std::array<Unit, 6> units{{
    {"KB", 0},
    {"MB", 1},
    {"GB", 2},
    {"TB", 2},
    {"PB", 2},
    {"EB", 2},
}};

QString grouped(double value, int fractionDigits)
{
    // Round half away from zero at the unit's precision, then drop trailing zeros.
    const double scale = std::pow(10.0, fractionDigits);
    const double rounded = std::round(value * scale) / scale;
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    QString text = english.toString(rounded, 'f', fractionDigits);
    // Without this guard a whole "10" would lose its zero. With two digits, "1.20" becomes "1.2"
    // and "5.00" becomes "5".
    if (fractionDigits > 0) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

QString formatNonZero(quint64 bytes)
{
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1000)
        return QString::number(bytes) + QStringLiteral(" bytes");
    double value = double(bytes) / 1000.0;
    std::size_t index = 0;
    // 1,234,567,890 bytes start as 1234567.89 KB; two more divisions reach 1.23 GB. The index
    // bound stops at the last unit.
    while (index + 1 < units.size() && value >= 1000.0) {
        value /= 1000.0;
        ++index;
    }
    return grouped(value, units[index].fractionDigits) + u' ' + QLatin1String(units[index].name);
}

} // namespace

namespace ByteCount {

QString fileStyle(quint64 bytes)
{
    return bytes == 0 ? QStringLiteral("Zero KB") : formatNonZero(bytes);
}

QString fileStyleNumeric(quint64 bytes)
{
    return bytes == 0 ? QStringLiteral("0 bytes") : formatNonZero(bytes);
}

QString fileStyle(qint64 bytes)
{
    // Clamped before the cast, since a negative total cast directly would become a huge count.
    return fileStyle(bytes < 0 ? quint64(0) : quint64(bytes));
}

} // namespace ByteCount
