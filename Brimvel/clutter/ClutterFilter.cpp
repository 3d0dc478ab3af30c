/*
 * Filters scanned items by size and age, sorts or groups them, and turns filter choices into texts
 * and back. Each cutoff overload turns a filter and a given "now" into a limit, which largeAndOld
 * and downloads compare dates with; grouped then splits a list by kind and sums each part with
 * totalBytes. Each lookup from a raw value walks the matching list function, so a choice left out
 * of that list cannot be read back. The current time is passed in, and the only lasting data are
 * constant lists.
 */
#include "clutter/ClutterFilter.h"

#include "shared/ByteCount.h"

#include <QCoreApplication>

#include <algorithm>

namespace ClutterFilter {

namespace {

// Free functions have no QObject class to give a translation context, so it is named here;
// translations must be filed under this same context to be found.
QString tr(const char* text)
{
    return QCoreApplication::translate("ClutterFilter", text);
}

std::optional<QDateTime> monthsBefore(const QDateTime& now, int months)
{
    // Months are counted on the local calendar, as the date may differ in UTC. At UTC+2, 30 June
    // 23:30 UTC is 1 July 01:30 local; one month back is 1 June 01:30, or 31 May 23:30 UTC, while
    // counting in UTC would give 30 May.
    const QDateTime local = now.toLocalTime();
    const QDateTime back = local.addMonths(-months);
    // Without a valid date there is no limit, and callers then filter as they do for "any".
    if (!back.isValid())
        return std::nullopt;
    return back.toUTC();
}

} // namespace

std::optional<QDateTime> cutoff(ClutterAgeFilter filter, const QDateTime& now)
{
    switch (filter) {
    case ClutterAgeFilter::any: return std::nullopt;
    case ClutterAgeFilter::month1: return monthsBefore(now, 1);
    case ClutterAgeFilter::month6: return monthsBefore(now, 6);
    case ClutterAgeFilter::year1: return monthsBefore(now, 12);
    }
    return std::nullopt;
}

std::optional<QDateTime> cutoff(DownloadsAgeFilter filter, const QDateTime& now)
{
    switch (filter) {
    case DownloadsAgeFilter::any: return std::nullopt;
    case DownloadsAgeFilter::month1: return monthsBefore(now, 1);
    case DownloadsAgeFilter::month3: return monthsBefore(now, 3);
    case DownloadsAgeFilter::year1: return monthsBefore(now, 12);
    }
    return std::nullopt;
}

QList<ClutterItem> largeAndOld(const QList<ClutterItem>& items, quint64 minimumBytes, ClutterAgeFilter filter,
                               const QDateTime& now)
{
    const std::optional<QDateTime> limit = cutoff(filter, now);
    QList<ClutterItem> kept;
    for (const ClutterItem& item : items) {
        // An item of exactly the minimum size stays in.
        if (item.bytes < minimumBytes)
            continue;
        // The last opening wins over the modification date even when it is the earlier one: opened
        // in January and modified in May, a file still counts as old against an April limit.
        if (limit && item.lastOpened.value_or(item.modified) > *limit)
            continue;
        kept.append(item);
    }
    // The comparison must stay strict; with >= equal sizes would break the ordering that the sort
    // requires.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ClutterItem& a, const ClutterItem& b) { return a.bytes > b.bytes; });
    return kept;
}

QDateTime addedDate(const ClutterItem& item)
{
    return item.dateAdded.value_or(item.created);
}

QList<ClutterItem> downloads(const QList<ClutterItem>& items, DownloadsAgeFilter filter, const QDateTime& now)
{
    const std::optional<QDateTime> limit = cutoff(filter, now);
    // Hands back the implicitly shared list without walking it.
    if (!limit)
        return items;
    QList<ClutterItem> kept;
    for (const ClutterItem& item : items) {
        // The limit itself is included: with now at 15 May 12:00 and one month chosen, an item
        // added 15 April 12:00 stays and one added at 12:01 goes.
        if (addedDate(item) <= *limit)
            kept.append(item);
    }
    return kept;
}

QList<Group> grouped(const QList<ClutterItem>& items)
{
    QList<Group> groups;
    // The outer loop over the kinds fixes the group order. An item whose kind is missing from
    // allCases would land in no group.
    for (const ClutterKind kind : ClutterKinds::allCases()) {
        Group group;
        group.kind = kind;
        for (const ClutterItem& item : items) {
            if (item.kind == kind)
                group.items.append(item);
        }
        if (group.items.isEmpty())
            continue;
        // Sorts by the same date that the downloads filter tests, so the age shown by the order
        // agrees with the filter.
        std::stable_sort(group.items.begin(), group.items.end(),
                         [](const ClutterItem& a, const ClutterItem& b) { return addedDate(a) < addedDate(b); });
        group.totalBytes = totalBytes(group.items);
        groups.append(group);
    }
    return groups;
}

// An empty list gives 0.
quint64 totalBytes(const QList<ClutterItem>& items)
{
    quint64 total = 0;
    for (const ClutterItem& item : items)
        total += item.bytes;
    return total;
}

QString rawValue(ClutterTab tab)
{
    switch (tab) {
    case ClutterTab::largeAndOld: return QStringLiteral("largeAndOld");
    case ClutterTab::downloads: return QStringLiteral("downloads");
    case ClutterTab::duplicates: return QStringLiteral("duplicates");
    }
    return {};
}

// The match is exact and case-sensitive: "downloads" finds its tab, "Downloads" gives nothing.
std::optional<ClutterTab> tabFromRawValue(QStringView text)
{
    for (const ClutterTab tab : tabs()) {
        if (rawValue(tab) == text)
            return tab;
    }
    return std::nullopt;
}

QString tabLabel(ClutterTab tab)
{
    switch (tab) {
    case ClutterTab::largeAndOld: return tr("Large & Old");
    case ClutterTab::downloads: return tr("Downloads");
    case ClutterTab::duplicates: return tr("Duplicates");
    }
    return {};
}

// Built once on the first call, so the returned reference stays good for later calls. A new tab
// must be added here as well as to the switches.
const QList<ClutterTab>& tabs()
{
    static const QList<ClutterTab> all{ClutterTab::largeAndOld, ClutterTab::downloads, ClutterTab::duplicates};
    return all;
}

const QList<ClutterSizeFilter>& sizeFilters()
{
    static const QList<ClutterSizeFilter> all{ClutterSizeFilter::mb50, ClutterSizeFilter::mb100,
                                              ClutterSizeFilter::mb500, ClutterSizeFilter::gb1};
    return all;
}

// Only the listed byte counts match: 100000000 gives mb100, 99999999 gives nothing.
std::optional<ClutterSizeFilter> sizeFromRawValue(quint64 bytes)
{
    for (const ClutterSizeFilter filter : sizeFilters()) {
        if (quint64(filter) == bytes)
            return filter;
    }
    return std::nullopt;
}

QString sizeLabel(ClutterSizeFilter filter)
{
    // The size text comes from the enum's own value, so the label follows when a limit changes.
    return tr("Over %1").arg(ByteCount::fileStyle(quint64(filter)));
}

const QList<ClutterAgeFilter>& ageFilters()
{
    static const QList<ClutterAgeFilter> all{ClutterAgeFilter::any, ClutterAgeFilter::month1, ClutterAgeFilter::month6,
                                             ClutterAgeFilter::year1};
    return all;
}

// Some of these texts also serve DownloadsAgeFilter, so a raw value must be read back with the
// function of its own filter.
QString rawValue(ClutterAgeFilter filter)
{
    switch (filter) {
    case ClutterAgeFilter::any: return QStringLiteral("any");
    case ClutterAgeFilter::month1: return QStringLiteral("month1");
    case ClutterAgeFilter::month6: return QStringLiteral("month6");
    case ClutterAgeFilter::year1: return QStringLiteral("year1");
    }
    return {};
}

std::optional<ClutterAgeFilter> ageFromRawValue(QStringView text)
{
    for (const ClutterAgeFilter filter : ageFilters()) {
        if (rawValue(filter) == text)
            return filter;
    }
    return std::nullopt;
}

QString label(ClutterAgeFilter filter)
{
    switch (filter) {
    case ClutterAgeFilter::any: return tr("Any");
    case ClutterAgeFilter::month1: return tr("Older than 1 month");
    case ClutterAgeFilter::month6: return tr("Older than 6 months");
    case ClutterAgeFilter::year1: return tr("Older than 1 year");
    }
    return {};
}

const QList<DownloadsAgeFilter>& downloadsAgeFilters()
{
    static const QList<DownloadsAgeFilter> all{DownloadsAgeFilter::any, DownloadsAgeFilter::month1,
                                               DownloadsAgeFilter::month3, DownloadsAgeFilter::year1};
    return all;
}

QString rawValue(DownloadsAgeFilter filter)
{
    switch (filter) {
    case DownloadsAgeFilter::any: return QStringLiteral("any");
    case DownloadsAgeFilter::month1: return QStringLiteral("month1");
    case DownloadsAgeFilter::month3: return QStringLiteral("month3");
    case DownloadsAgeFilter::year1: return QStringLiteral("year1");
    }
    return {};
}

// "month6" gives nothing here, just as "month3" gives nothing in ageFromRawValue.
std::optional<DownloadsAgeFilter> downloadsAgeFromRawValue(QStringView text)
{
    for (const DownloadsAgeFilter filter : downloadsAgeFilters()) {
        if (rawValue(filter) == text)
            return filter;
    }
    return std::nullopt;
}

QString label(DownloadsAgeFilter filter)
{
    switch (filter) {
    case DownloadsAgeFilter::any: return tr("Any");
    case DownloadsAgeFilter::month1: return tr("Older than 1 month");
    case DownloadsAgeFilter::month3: return tr("Older than 3 months");
    case DownloadsAgeFilter::year1: return tr("Older than 1 year");
    }
    return {};
}

// A kind without a case here would get an empty title, so a new kind needs one.
QString groupTitle(ClutterKind kind)
{
    switch (kind) {
    case ClutterKind::installer: return tr("Installers");
    case ClutterKind::archive: return tr("Archives");
    case ClutterKind::video: return tr("Videos");
    case ClutterKind::image: return tr("Images");
    case ClutterKind::document: return tr("Documents");
    case ClutterKind::other: return tr("Other");
    }
    return {};
}

} // namespace ClutterFilter
