/*
 * Formats the battery line for display: the percentage first, then a separator and a translated
 * text chosen by the state.
 */
#include "platform/BatteryStatus.h"

#include <QCoreApplication>

QString BatteryStatus::valueLine() const
{
    const QString line = QString::number(percent) + QStringLiteral(" %");
    const QString separator = QStringLiteral(" \u00B7 ");
    switch (state) {
    case State::charged:
        return line + separator + QCoreApplication::translate("BatteryStatus", "Fully charged");
    case State::charging:
        return line + separator + QCoreApplication::translate("BatteryStatus", "Charging");
    case State::pluggedIn:
        return line + separator + QCoreApplication::translate("BatteryStatus", "On power");
    case State::onBattery:
        if (!minutesRemaining)
            return line;
        // The minutes are padded to two digits: 125 gives 2 and 5, shown as 2:05.
        return line + separator
               + QCoreApplication::translate("BatteryStatus", "%1:%2 left")
                     .arg(*minutesRemaining / 60)
                     .arg(*minutesRemaining % 60, 2, 10, QLatin1Char('0'));
    }
    // Reached only if the state holds none of the enumerators.
    return line;
}
