#include "status/StatusRoom.h"

#include "design/LuminousPalette.h"
#include "shared/DisplayText.h"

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
    return DisplayText::percentNumber(value, fractionDigits);
}

QString percentText(double value, int fractionDigits)
{
    return DisplayText::percent(value, fractionDigits);
}

} // namespace StatusRoom
