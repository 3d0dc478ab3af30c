#pragma once

#include "design/LuminousColor.h"

#include <QList>
#include <QString>

// The Status room's colours and percent text, shared by its charts.
namespace StatusRoom {

// The status family's end colour moved 40 % of the way to white.
LuminousRGB graphTone();
// The same colour moved 25, 50, 75 and 100 % of the way to white (the last is white):
// app, wired, compressed and cached memory.
const QList<LuminousRGB>& memoryTones();
// DisplayText::percent: "7 %", "12.3 %", an exact half to the even digit ("12 %" for
// 12.5); the separator is always a point. The value shown is cut to 0 to 100 (not a
// number shows 0).
QString percentText(double value, int fractionDigits);
// The number alone: "7", "12.3".
QString percentNumber(double value, int fractionDigits);

} // namespace StatusRoom
