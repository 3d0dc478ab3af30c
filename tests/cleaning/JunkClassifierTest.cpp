/*
 * Checks how a junk item is sorted into safe, review or skip, and which running browser is named
 * for a cache path. The bucket cases form a table: each row gives a path, a category and, where
 * needed, protected paths and running names, and one parameterized test evaluates them all. Rows
 * that match several rules at once pin which rule wins. The naming cases are a plain test, as they
 * need no fake home.
 */
#include "cleaning/JunkClassifier.h"

#include "FakeHome.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct BucketCase {
    const char* label;
    const char* path;  // "~" stands for the fake home
    const char* category;
    JunkBucket expected;
    // Entries may use "~" too. A row that leaves out this field and the next runs with nothing
    // protected and nothing running.
    QStringList whitelist = {};
    QSet<QString> running = {};
};

// googletest finds this function through the namespace of BucketCase, so it must stay beside the
// type. Failures then show the label instead of the raw bytes of the struct.
void PrintTo(const BucketCase& value, std::ostream* out)
{
    *out << value.label;
}

class JunkClassifierBucket : public testing::TestWithParam<BucketCase> {
protected:
    FakeHome fake;

    // The table is built before a row's fake home exists, so the real path can only be filled in
    // here. Every "~" in the text is replaced, not just a leading one; a row cannot hold a literal
    // tilde.
    QString expand(const char* text) const { return QString::fromUtf8(text).replace(u'~', fake.home()); }
};

TEST_P(JunkClassifierBucket, DecidesByTheFirstMatchingRule)
{
    const BucketCase& c = GetParam();
    QStringList whitelist;
    // The parameter is const and replace() changes a string in place, so each entry is copied
    // first.
    for (const QString& entry : c.whitelist)
        whitelist.append(QString(entry).replace(u'~', fake.home()));
    EXPECT_EQ(JunkClassifier::bucket(expand(c.path), QString::fromUtf8(c.category), whitelist, c.running), c.expected);
}

// Running names shared by the table and the test after it. The set holds "Google Chrome", while
// the name reported for it is "Chrome".
const QSet<QString> chrome{QStringLiteral("Google Chrome")};
const QSet<QString> firefox{QStringLiteral("Firefox")};

// Several rows differ in one input to show what decides. A device backup under "User Caches" is
// reviewed, so its path outweighs a safe category; with its parent folder protected it is skipped,
// so protection outweighs the backup rule. "~/Downloads2/x.dmg" is not below "~/Downloads", so a
// shared text prefix is not enough. With Chrome running, its own cache folder is skipped, but
// "~/Library/Caches" above it stays safe.
INSTANTIATE_TEST_SUITE_P(
    Cases, JunkClassifierBucket,
    testing::Values(
        BucketCase{"user caches are safe", "~/Library/Caches", "User Caches", JunkBucket::safe},
        BucketCase{"system logs are safe", "/Library/Logs", "System Logs", JunkBucket::safe},
        BucketCase{"the Trash is reviewed, never in the safe pile", "~/.local/share/Trash/files", "Trash",
                   JunkBucket::review},
        BucketCase{"language packs are reviewed", "/Applications/A.app/Contents/Resources/fr.lproj", "Language Packs",
                   JunkBucket::review},
        BucketCase{"unknown categories are reviewed", "~/x", "Large Files", JunkBucket::review},
        BucketCase{"a name the sets do not know is reviewed", "~/x", "Something Else", JunkBucket::review},
        BucketCase{"category names are exact", "~/Library/Caches", "user caches", JunkBucket::review},
        BucketCase{"temporary files are skipped", "/tmp/x", "Temporary Files", JunkBucket::skip},
        BucketCase{"mail downloads are skipped", "~/Library/Containers/com.apple.mail/Data/Library/Mail Downloads",
                   "Mail Downloads", JunkBucket::skip},
        BucketCase{"the same folder as mail attachments is reviewed",
                   "~/Library/Containers/com.apple.mail/Data/Library/Mail Downloads", "Mail Attachments",
                   JunkBucket::review},
        BucketCase{"an installer inside Mail's container is skipped",
                   "~/Library/Containers/com.apple.mail/Data/Library/Mail Downloads/a.dmg", "Installers",
                   JunkBucket::skip},
        BucketCase{"an installer elsewhere is reviewed", "~/Downloads/a.dmg", "Installers", JunkBucket::review},
        BucketCase{"device backups are reviewed whatever the category",
                   "~/Library/Application Support/MobileSync/Backup/x", "User Caches", JunkBucket::review},
        BucketCase{"a protected path is skipped even in a safe category", "~/Library/Caches", "User Caches",
                   JunkBucket::skip, {"~/Library/Caches"}},
        BucketCase{"below a protected path is skipped", "~/Downloads/a.dmg", "Installers", JunkBucket::skip,
                   {"~/Downloads"}},
        BucketCase{"a protected sibling prefix protects nothing", "~/Downloads2/x.dmg", "Installers",
                   JunkBucket::review, {"~/Downloads"}},
        BucketCase{"the home's Music folder is a media library", "~/Music/x", "User Caches", JunkBucket::skip},
        BucketCase{"a photos library anywhere is skipped", "~/Library/Caches/Old.photoslibrary", "User Caches",
                   JunkBucket::skip},
        BucketCase{"a protected backup is skipped before the backup rule",
                   "~/Library/Application Support/MobileSync/Backup", "iPhone Backups", JunkBucket::skip,
                   {"~/Library/Application Support/MobileSync"}},
        BucketCase{"a running Chrome's cache is skipped", "~/Library/Caches/Google/Chrome", "Browser Data",
                   JunkBucket::skip, {}, chrome},
        BucketCase{"Chrome's cache is safe while Chrome is closed", "~/Library/Caches/Google/Chrome", "Browser Data",
                   JunkBucket::safe},
        BucketCase{"the whole cache folder stays safe while Chrome runs", "~/Library/Caches", "User Caches",
                   JunkBucket::safe, {}, chrome},
        BucketCase{"running names are exact", "~/Library/Caches/Google/Chrome", "Browser Data", JunkBucket::safe, {},
                   {QStringLiteral("Chrome")}},
        BucketCase{"the Firefox fragment ignores case", "~/Library/Caches/org.mozilla.firefox", "Browser Data",
                   JunkBucket::skip, {}, firefox},
        BucketCase{"Firefox under its process name on this machine", "~/Library/Caches/Firefox", "Browser Data",
                   JunkBucket::skip, {}, {QStringLiteral("firefox-esr")}}));

// A name comes back only when the path belongs to a browser and that same browser is running;
// otherwise the result is nullopt.
TEST(JunkClassifier, NamesTheFirstRunningBrowserWhoseCacheThePathHolds)
{
    const QString chromeCache = QStringLiteral("/Users/u/Library/Caches/Google/Chrome/Default");
    EXPECT_EQ(JunkClassifier::skippedRunningAppName(chromeCache, chrome), QStringLiteral("Chrome"));
    // The lower-case process name counts as well, although the table shows that "Chrome" alone
    // does not. The reported name is the same for either spelling.
    EXPECT_EQ(JunkClassifier::skippedRunningAppName(chromeCache, {QStringLiteral("chrome")}), QStringLiteral("Chrome"));
    EXPECT_EQ(JunkClassifier::skippedRunningAppName(chromeCache, {}), std::nullopt);
    // A running Firefox has no bearing on Chrome's cache.
    EXPECT_EQ(JunkClassifier::skippedRunningAppName(chromeCache, firefox), std::nullopt);
    EXPECT_EQ(JunkClassifier::skippedRunningAppName(QStringLiteral("/Users/u/Library/Caches/com.microsoft.edgemac"),
                                                    {QStringLiteral("msedge")}),
              QStringLiteral("Edge"));
    // With two browsers running, the path picks the one to name.
    EXPECT_EQ(JunkClassifier::skippedRunningAppName(QStringLiteral("/Users/u/Library/Caches/com.apple.Safari"),
                                                    {QStringLiteral("Safari"), QStringLiteral("Firefox")}),
              QStringLiteral("Safari"));
}

} // namespace
