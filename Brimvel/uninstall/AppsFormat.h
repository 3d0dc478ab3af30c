#pragma once

#include "design/LuminousEnums.h"
#include "shared/AppsFilter.h"
#include "shared/InstalledApp.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

// The texts and small lookups of the Uninstall room's list.
namespace AppsFormat {

// The bottom bar: "No app selected", or "1 app selected · " and the size of the bundle
// with its leftovers.
QString selection(const std::optional<InstalledApp>& app);

// The second line of a row: the bundle's own size, " · ", then "Never opened" or
// "Last opened " and the abbreviated date.
QString detail(const InstalledApp& app, const QLocale& locale = QLocale());

// A row's second line with the folder that holds the application, for one whose name
// another application shares: "1.2 MB · Last opened Mar 3, 2024 · in ~/Applications".
QString withFolder(const QString& detail, const QString& folder);

// The folder that holds the application as the list shows it, "~" for the home
// ("~/Applications").
QString shownFolder(const InstalledApp& app, const QString& home);
// The same where another of `apps` has the application's name (in any case), as the list
// then tells them apart; "" where its name is its own.
QString folderApart(const InstalledApp& app, const QList<InstalledApp>& apps, const QString& home);

// The application as the sentences name it: "Name", or, given the folder the list tells
// it apart by, "Name" in ~/Applications.
QString named(const InstalledApp& app, const QString& folder = {});

// The confirmation's sentence: This will move "Name" and 2 related items (1.2 MB) to
// Trash; This will move "Name" (1.2 MB) to Trash, without leftovers. With the folder of an
// application whose name another shares: This will move "Name" in ~/Applications and ….
QString confirmation(const InstalledApp& app, const QString& folder = {});
// The result's sentence, counting as the confirmation does: Moved "Name" and 2 related
// items (1.2 MB) to Trash; Moved "Name" (1.2 MB) to Trash, without leftovers.
QString result(const InstalledApp& app, const QString& folder = {});

// "1 app installed", "N apps installed".
QString installedCount(qsizetype count);

} // namespace AppsFormat

namespace AppsRemnantIcon {

// The artwork of a leftover kind (exact text): caches, support folders and containers
// the cache art, preferences and logs the log art, saved state the archive, web storage
// the globe, launch items the start-up art; anything else the cache art.
LuminousAsset asset(const QString& remnantType);

} // namespace AppsRemnantIcon

namespace AppsFilters {

// The applications the filter keeps, in the order given, judged against `now`.
QList<InstalledApp> apply(AppsFilter filter, const QList<InstalledApp>& apps,
                          const QDateTime& now = QDateTime::currentDateTime());

} // namespace AppsFilters
