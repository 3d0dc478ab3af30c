#pragma once

#include "shared/JunkBucket.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Decides, for one junk candidate, whether it is removed with the one-click safe pile,
// shown for review, or not offered at all. Pure functions over text; nothing is read
// from the disk but the home folder's path (for the media-library test).
//
// The tests, in order, the first that matches deciding:
//   1. protected (equal to an entry of the list, or under an entry + "/"): skip;
//   2. a media library, or the home's Music, Movies or Pictures: skip;
//   3. a device backup ("/MobileSync/Backup" in the path): review;
//   4. Mail's downloads (the category "Mail Downloads", or a path in Mail's container):
//      "Mail Attachments" review, anything else skip;
//   5. a review category: review;
//   6. "Temporary Files": skip;
//   7. the cache of a running browser: skip;
//   8. a safe category: safe;
//   9. anything else: review.
// "Trash" is a review category: what is already in the Trash is deleted for good when
// it goes, which the user confirms item by item; it never rides along with the safe pile.
namespace JunkClassifier {

JunkBucket bucket(const QString& path, const QString& categoryName, const QStringList& whitelist,
                  const QSet<QString>& runningAppNames);

// The short name ("Chrome", "Safari", "Firefox", "Edge") of the first running browser
// whose cache the path holds, or nothing. A browser counts as running when the set holds
// one of its names exactly: its macOS application name ("Google Chrome") or the process
// name it runs under on this machine ("chrome", "firefox-esr", "msedge"). The path test
// is a case-insensitive containment of the browser's cache fragment.
std::optional<QString> skippedRunningAppName(const QString& path, const QSet<QString>& runningAppNames);

// True for the categories whose items the tests above never put in the safe pile (the
// review categories, "Temporary Files", "Mail Downloads"): a room that ticks whole
// categories starts them unticked.
bool neverSafe(const QString& categoryName);

// The cache fragments of the browsers among the running names, for the scans' walks.
QStringList runningBrowserCacheFragments(const QSet<QString>& runningAppNames);

} // namespace JunkClassifier
