#include "status/StatusRoom.h"

#include "design/LuminousPalette.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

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
    // A share is 0 to 100 whatever was measured (a counter near 2^64, a rounding slip).
    const double share = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 100.0);
    // As printf's "%.<digits>f" in the C locale: the exact value rounded, an exact half to
    // the even digit (12.5 gives 12), and always a point. Qt's formatting rounds halves up.
    std::array<char, 64> buffer{};
    const std::to_chars_result written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), share,
                                                       std::chars_format::fixed, std::clamp(fractionDigits, 0, 20));
    return QString::fromLatin1(buffer.data(), written.ptr - buffer.data());
}

QString percentText(double value, int fractionDigits)
{
    return percentNumber(value, fractionDigits) + QStringLiteral(" %");
}

} // namespace StatusRoom
