#pragma once

#include "shared/ProtectionFinding.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

// The titles of the rows of the Protection room.
namespace ProtectionRowText {

// By source: the startup item's label; a shell line's file (with "~" for the home
// folder) and ", line " and its number; "crontab, line " and the number; a history
// command's file, " · " and its shell; a process's program; a file's path. An empty
// home means the home folder of PathRoots.
QString title(const ProtectionFinding& finding, const QString& home = QString());

} // namespace ProtectionRowText

// The pieces the Protection room's sentences are made of.
namespace ProtectionTexts {

// The path as the Mac names it: the home folder written as "~", a system item without the
// fixture root it was read under (DisplayText::path); any other path unchanged.
QString shownPath(const QString& path, const QString& home);
// The time of day in the locale's short style ("9:41 AM" in English).
QString shortTime(const QDateTime& date, const QLocale& locale);
// The locale's abbreviated date without time ("Mar 5, 2025" in English).
QString abbreviatedDate(const QDateTime& date, const QLocale& locale);
// "zsh", "bash" or "fish".
QString shellName(HistoryShell shell);
// "12,345 files checked", the count with the locale's grouping.
QString filesChecked(int count, const QLocale& locale);

} // namespace ProtectionTexts
