#include "status/StatusRoom.h"

#include "design/LuminousPalette.h"

namespace StatusRoom {

namespace {

LuminousRGB towardWhite(double amount)
{
    return LuminousPalette::end(LuminousFamily::status).mixed(LuminousRGB{1, 1, 1}, amount);
}

} // namespace

LuminousRGB graphTone()
{
    static const LuminousRGB tone = towardWhite(0.4);
    return tone;
}

const QList<LuminousRGB>& memoryTones()
{
    static const QList<LuminousRGB> tones{towardWhite(0.25), towardWhite(0.5), towardWhite(0.75), towardWhite(1.0)};
    return tones;
}

QString percentNumber(double value, int fractionDigits)
{
    return QString::number(value, 'f', std::max(0, fractionDigits));
}

QString percentText(double value, int fractionDigits)
{
    // As printf's "%.<digits>f": the C locale's point, the value rounded to the digits.
    return QString::number(value, 'f', std::max(0, fractionDigits)) + QStringLiteral(" %");
}

} // namespace StatusRoom
