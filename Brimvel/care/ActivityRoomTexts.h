#pragma once

#include "design/LuminousEnums.h"
#include "shared/ActivityEntry.h"
#include "shared/BrimvelModule.h"
#include "shared/MacHealthScore.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

// The artwork of a room in the Activity room's history rows.
namespace ActivityRoomIcon {
LuminousAsset asset(BrimvelModule module);
} // namespace ActivityRoomIcon

// What the Activity room shows of the history and the home core's figures. Pure functions.
namespace ActivityRoomTexts {

// The room a history entry belongs to: a cleaning is the Home room's.
BrimvelModule room(ActivitySource source);

// "2 tasks · 1 task failed · Health 55 → 85": the tasks done and failed, each only when
// there are any, what of its figure the run moved to the Trash ("Moved to the Trash" for
// all of it, "300 MB of it moved to the Trash" for a part), then the health.
QString detail(const ActivityEntry& entry);

// Beside the freed total, what the runs moved to the Trash and left there, which the total
// leaves out: "Plus 1.2 GB moved to the Trash"; "" for nothing.
QString trashedText(quint64 bytes);

// The health tile's grade (MacHealth::grade): "Good" (good) from 80, "Fair" (attention)
// from 50, else "Poor" (danger).
struct Grade {
    QString word;
    LuminousStateKind state = LuminousStateKind::good;
    bool operator==(const Grade&) const = default;
};
Grade grade(int score);

// The health points from the home core's disk figures, its safe total and the days since
// the last care (absent without any care).
MacHealthScore health(quint64 diskUsed, quint64 diskFree, quint64 safeJunkBytes, std::optional<qint64> daysSinceCare);

// A byte count in file style; a count beyond the signed range shows as the largest one.
QString bytesText(quint64 bytes);

// "Never" for no care, else the abbreviated date without time.
QString lastCareText(const std::optional<QDateTime>& lastCare, const QLocale& locale = QLocale());

// The tile figures of a history that could not be read yet: "Not read yet".
QString notReadText();
// In place of the rows: "No care yet. Run Smart Care.", or, for a history that could not
// be read yet, that it could not and is tried again.
QString noHistoryText();
QString historyNotReadText();

// A history row's date: the abbreviated date and the short time, without seconds.
QString rowDateText(const QDateTime& date, const QLocale& locale = QLocale());

} // namespace ActivityRoomTexts
