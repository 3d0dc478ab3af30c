#pragma once

#include "shared/ClutterItem.h"
#include "shared/ClutterKind.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The tab the Clutter room shows.
enum class ClutterTab { largeAndOld, downloads, duplicates };

// The smallest size of the large-and-old list; the value is the byte count.
enum class ClutterSizeFilter : quint64 {
    mb50 = 50'000'000,
    mb100 = 100'000'000,
    mb500 = 500'000'000,
    gb1 = 1'000'000'000,
};

// How long ago a large file was last used.
enum class ClutterAgeFilter { any, month1, month6, year1 };

// How long ago a download arrived.
enum class DownloadsAgeFilter { any, month1, month3, year1 };

// The rules that turn the scanned lists into what the Clutter room shows: large and old
// files, largest first; old downloads, grouped by kind, oldest first. Pure functions,
// safe on any thread.
namespace ClutterFilter {

// One kind's share of the Downloads list.
struct Group {
    ClutterKind kind = ClutterKind::other;
    QList<ClutterItem> items;  // oldest first
    quint64 totalBytes = 0;

    bool operator==(const Group&) const = default;
};

// The last moment that still counts as old: `now` less one month, six months, one year…
// in the user's calendar (a month back from 31 March is the last day of February);
// nothing for `any`.
std::optional<QDateTime> cutoff(ClutterAgeFilter filter, const QDateTime& now);
std::optional<QDateTime> cutoff(DownloadsAgeFilter filter, const QDateTime& now);

// Items of at least `minimumBytes` whose last use (last opened, else modified) lies at or
// before the filter's cut-off; largest first, equal sizes in input order.
QList<ClutterItem> largeAndOld(const QList<ClutterItem>& items, quint64 minimumBytes, ClutterAgeFilter filter,
                               const QDateTime& now);

// Items added (date added, else created) at or before the cut-off, in input order; the
// list unchanged for `any`.
QList<ClutterItem> downloads(const QList<ClutterItem>& items, DownloadsAgeFilter filter, const QDateTime& now);

// One group per kind present, in kind order; each group oldest first by date added (else
// created), equal dates in input order.
QList<Group> grouped(const QList<ClutterItem>& items);

quint64 totalBytes(const QList<ClutterItem>& items);

// The date a download counts as added: date added, else created.
QDateTime addedDate(const ClutterItem& item);

// Texts and raw values.
QString rawValue(ClutterTab tab);
std::optional<ClutterTab> tabFromRawValue(QStringView text);
QString tabLabel(ClutterTab tab);  // "Large & Old", "Downloads", "Duplicates"
const QList<ClutterTab>& tabs();

const QList<ClutterSizeFilter>& sizeFilters();
std::optional<ClutterSizeFilter> sizeFromRawValue(quint64 bytes);
QString sizeLabel(ClutterSizeFilter filter);  // "Over 100 MB"

const QList<ClutterAgeFilter>& ageFilters();
QString rawValue(ClutterAgeFilter filter);
std::optional<ClutterAgeFilter> ageFromRawValue(QStringView text);
QString label(ClutterAgeFilter filter);  // "Any", "Older than 1 month", …

const QList<DownloadsAgeFilter>& downloadsAgeFilters();
QString rawValue(DownloadsAgeFilter filter);
std::optional<DownloadsAgeFilter> downloadsAgeFromRawValue(QStringView text);
QString label(DownloadsAgeFilter filter);

// The title of a Downloads group: "Installers", "Archives", …
QString groupTitle(ClutterKind kind);

} // namespace ClutterFilter
