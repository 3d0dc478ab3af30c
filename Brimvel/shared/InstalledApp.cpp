#include "shared/InstalledApp.h"

#include <QtNumeric>

#include <limits>

quint64 InstalledApp::totalSize() const
{
    // Saturates rather than wraps: a sum past the largest count stays the largest.
    quint64 total = size;
    for (const AppRemnant& remnant : remnants) {
        if (qAddOverflow(total, remnant.size, &total))
            return std::numeric_limits<quint64>::max();
    }
    return total;
}

bool InstalledApp::isUnused(const QDateTime& now) const
{
    if (!lastOpened)
        return true;
    const QDateTime cutoff = now.toLocalTime().addMonths(-6);
    return *lastOpened < cutoff;
}

bool InstalledApp::isUnused() const
{
    return isUnused(QDateTime::currentDateTime());
}
