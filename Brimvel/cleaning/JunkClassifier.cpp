/*
 * Sorts a junk candidate into skip, review or safe from its path, its category name, the protected
 * list and the running process names. bucket() is a chain of early returns, so the order of its
 * tests is the rule itself, and the answer safe is reached only after each test that withholds an
 * item has passed. The two name sets and the browser table are built once and then only read. The
 * chain and the public browser queries share that table, so they agree on which browsers are
 * running.
 */
#include "cleaning/JunkClassifier.h"

#include "cleaning/JunkCategoryNames.h"
#include "shared/PrivacySkip.h"
#include "shared/ProtectedPaths.h"

#include <array>
#include <initializer_list>

namespace JunkClassifier {

namespace {

using namespace JunkCategoryNames;

const QSet<QString>& safeCategories()
{
    static const QSet<QString> names{
        userCaches, systemCaches, browserData,    xcodeDerivedData, npmAndYarnCache,
        systemLogs, homebrewCache, cocoaPodsCache, mediaCaches,      xcodeArchives,
    };
    return names;
}

const QSet<QString>& reviewCategories()
{
    // A category missing from this set still ends as review in bucket(), through its last line,
    // but neverSafe() would then answer false for it.
    static const QSet<QString> names{
        installers, iPhoneBackups, languagePacks,      QStringLiteral("Large Files"),
        mailAttachments, documentVersions, iOSDeviceSupport, trash,
    };
    return names;
}

struct BrowserRow {
    std::initializer_list<const char16_t*> appNames;  // the macOS name first
    const char16_t* fragment;
    const char16_t* shortName;
};

// Each browser by its macOS application name and by the names its main process has on
// this machine (/proc/<pid>/comm).
const std::array<BrowserRow, 4>& browserRows()
{
    static const std::array<BrowserRow, 4> rows{{
        {{u"Google Chrome", u"chrome", u"google-chrome"}, u"/Caches/Google/Chrome", u"Chrome"},
        {{u"Safari"}, u"com.apple.Safari", u"Safari"},
        {{u"Firefox", u"firefox", u"firefox-esr", u"firefox-bin"}, u"Firefox", u"Firefox"},
        {{u"Microsoft Edge", u"msedge"}, u"com.microsoft.edgemac", u"Edge"},
    }};
    return rows;
}

bool isRunning(const BrowserRow& row, const QSet<QString>& runningAppNames)
{
    for (const char16_t* name : row.appNames) {
        // Whole names are compared, case included: "firefox-bin" counts, "Firefox-bin" does not.
        if (runningAppNames.contains(QString::fromUtf16(name)))
            return true;
    }
    return false;
}

bool isMailDownloadsPath(const QString& path)
{
    return path.contains(u"mail downloads", Qt::CaseInsensitive)
           || path.contains(u"/containers/com.apple.mail/", Qt::CaseInsensitive);
}

} // namespace

JunkBucket bucket(const QString& path, const QString& categoryName, const QStringList& whitelist,
                  const QSet<QString>& runningAppNames)
{
    if (ProtectedPaths::isProtected(path, whitelist))
        return JunkBucket::skip;
    if (PrivacySkip::isMediaLibraryFolder(path))
        return JunkBucket::skip;
    // Stands before the category tests, so a backup listed under a safe category is still
    // reviewed.
    if (path.contains(u"/MobileSync/Backup"))
        return JunkBucket::review;
    // Mail attachments need their exception here: they mostly match by path, and the review set is
    // asked only afterwards.
    if (categoryName == mailDownloads || isMailDownloadsPath(path))
        return categoryName == mailAttachments ? JunkBucket::review : JunkBucket::skip;
    if (reviewCategories().contains(categoryName))
        return JunkBucket::review;
    if (categoryName == temporaryFiles)
        return JunkBucket::skip;
    // Has to come before the safe test: while "chrome" runs, a path holding
    // "/Caches/Google/Chrome" is skipped, and once it is closed the same path in a safe category
    // is safe. Review categories have already returned by now.
    if (skippedRunningAppName(path, runningAppNames))
        return JunkBucket::skip;
    if (safeCategories().contains(categoryName))
        return JunkBucket::safe;
    return JunkBucket::review;
}

bool neverSafe(const QString& categoryName)
{
    // Keep in step with bucket(): a category that gets a new early return there belongs here too.
    return reviewCategories().contains(categoryName) || categoryName == temporaryFiles
           || categoryName == mailDownloads;
}

std::optional<QString> skippedRunningAppName(const QString& path, const QSet<QString>& runningAppNames)
{
    if (runningAppNames.isEmpty())
        return std::nullopt;
    for (const BrowserRow& row : browserRows()) {
        if (isRunning(row, runningAppNames) && path.contains(QString::fromUtf16(row.fragment), Qt::CaseInsensitive))
            return QString::fromUtf16(row.shortName);
    }
    return std::nullopt;
}

QStringList runningBrowserCacheFragments(const QSet<QString>& runningAppNames)
{
    // Each running browser gives one fragment, however many of its names are in the set.
    QStringList fragments;
    for (const BrowserRow& row : browserRows()) {
        if (isRunning(row, runningAppNames))
            fragments.append(QString::fromUtf16(row.fragment));
    }
    return fragments;
}

} // namespace JunkClassifier
