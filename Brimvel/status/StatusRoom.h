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
// printf "%.<digits>f %%": "7 %", "12.3 %"; the decimal separator is always a point.
QString percentText(double value, int fractionDigits);
// The number alone: "7", "12.3".
QString percentNumber(double value, int fractionDigits);

} // namespace StatusRoom
