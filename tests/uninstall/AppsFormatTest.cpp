/*
 * Checks the texts and choices shown for installed applications: sizes added up in sentences,
 * dates and paths in short form, the icon for a kind of leftover, the filter for unused
 * applications and the sort options. The applications are built in memory, so nothing on disk is
 * read. Locale and current time are passed in where a result depends on them, which keeps the
 * expected texts the same on any machine and day.
 */
#include "QtPrinters.h"
#include "shared/ByteCount.h"
#include "shared/DisplayText.h"
#include "uninstall/AppsFormat.h"
#include "uninstall/UninstallState.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds an application with one leftover per given size. The last use is left unset, so it counts
// as never opened unless a test sets it.
InstalledApp appWith(quint64 size, QList<quint64> remnantSizes)
{
    InstalledApp app;
    app.name = u"Editor"_s;
    app.size = size;
    for (const quint64 remnantSize : remnantSizes) {
        AppRemnant remnant;
        remnant.size = remnantSize;
        remnant.type = u"Cache"_s;
        app.remnants.append(remnant);
    }
    return app;
}

TEST(AppsFormatTest, SelectionAndConfirmationCountTheLeftoversButTheRowDoesNot)
{
    EXPECT_EQ(AppsFormat::selection(std::nullopt), u"No app selected"_s);
    const InstalledApp app = appWith(100'000'000, {20'000'000, 5'000'000});
    // 100, 20 and 5 million bytes add up to 125 MB, in units of 1000. The row in the list, checked
    // below, shows the bundle's own 100 MB.
    EXPECT_EQ(AppsFormat::selection(app), u"1 app selected · 125 MB"_s);
    EXPECT_EQ(AppsFormat::confirmation(app), u"This will move \"Editor\" and 2 related items (125 MB) to Trash."_s);
    EXPECT_TRUE(AppsFormat::detail(app).startsWith(u"100 MB · "_s));
    EXPECT_EQ(AppsFormat::confirmation(appWith(1000, {1000})), u"This will move \"Editor\" and 1 related item (2 KB) to Trash."_s);
    // Without leftovers the application is named alone, never "and 0 related items".
    EXPECT_EQ(AppsFormat::confirmation(appWith(1000, {})), u"This will move \"Editor\" (1 KB) to Trash."_s);
    // A name that looks like a placeholder stays as it is.
    InstalledApp odd = appWith(1000, {});
    // The markers are those of QString::arg. If the name were put in first and the size in a later
    // step, the "%2" or "%1" inside the name would be replaced too.
    odd.name = u"%2 and %1"_s;
    EXPECT_EQ(AppsFormat::confirmation(odd), u"This will move \"%2 and %1\" (1 KB) to Trash."_s);
    odd.remnants = appWith(1000, {1000}).remnants;
    EXPECT_EQ(AppsFormat::result(odd), u"Moved \"%2 and %1\" and 1 related item (2 KB) to Trash."_s);
}

// Before the mend an application without leftovers was "Moved \"Editor\" and 0 related
// items (1 KB) to Trash."
TEST(AppsFormatTest, AResultWithoutLeftoversNamesTheApplicationAlone)
{
    EXPECT_EQ(AppsFormat::result(appWith(1000, {})), u"Moved \"Editor\" (1 KB) to Trash."_s);
    // Three times 1000 bytes gives 3 KB, and two leftovers take the plural.
    EXPECT_EQ(AppsFormat::result(appWith(1000, {1000, 1000})), u"Moved \"Editor\" and 2 related items (3 KB) to Trash."_s);
}

TEST(AppsFormatTest, DetailSaysWhenTheApplicationWasLastOpened)
{
    InstalledApp app = appWith(1'200'000, {});
    EXPECT_EQ(AppsFormat::detail(app), u"1.2 MB · Never opened"_s);
    app.lastOpened = QDateTime(QDate(2024, 3, 9), QTime(12, 0));
    // The locale is given explicitly; with the default one the text would change with the
    // machine's settings.
    EXPECT_EQ(AppsFormat::detail(app, QLocale(QLocale::English, QLocale::UnitedStates)), u"1.2 MB · Last opened Mar 9, 2024"_s);
    EXPECT_EQ(DisplayText::abbreviatedDate(QDate(2024, 3, 9), QLocale(QLocale::German, QLocale::Germany)),
              u"9. März 2024"_s);
}

TEST(AppsFormatTest, CountsAndPaths)
{
    EXPECT_EQ(AppsFormat::installedCount(0), u"0 apps installed"_s);
    EXPECT_EQ(AppsFormat::installedCount(1), u"1 app installed"_s);
    EXPECT_EQ(DisplayText::abbreviatedPath(u"/Users/me/Library/Caches/x"_s, u"/Users/me"_s), u"~/Library/Caches/x"_s);
    // "/Users/meat" begins with the same letters as the home folder but is another one. The home
    // path is shortened only where a slash follows it.
    EXPECT_EQ(DisplayText::abbreviatedPath(u"/Users/meat/x"_s, u"/Users/me"_s), u"/Users/meat/x"_s);
    EXPECT_EQ(DisplayText::abbreviatedPath(u"/Library/LaunchDaemons/x"_s, u"/Users/me"_s), u"/Library/LaunchDaemons/x"_s);
}

// A kind as it is written in a leftover, and the icon expected for it.
struct IconCase {
    const char* type;
    LuminousAsset asset;
};

void PrintTo(const IconCase& value, std::ostream* out)
{
    *out << '"' << value.type << '"';
}

class RemnantIcons : public testing::TestWithParam<IconCase> {};

TEST_P(RemnantIcons, FollowTheKindExactly)
{
    EXPECT_EQ(AppsRemnantIcon::asset(QString::fromUtf8(GetParam().type)), GetParam().asset);
}

// The kinds are compared with case: "Launch agent" is not "Launch Agent" and gets the cache icon,
// as does the empty text. That icon is the fallback, so a misspelt kind shows up as a wrong
// picture and not as an error.
INSTANTIATE_TEST_SUITE_P(
    Table, RemnantIcons,
    testing::Values(IconCase{"Cache", LuminousAsset::iconCache}, IconCase{"Support", LuminousAsset::iconCache},
                    IconCase{"System Support", LuminousAsset::iconCache}, IconCase{"Container", LuminousAsset::iconCache},
                    IconCase{"Group Container", LuminousAsset::iconCache}, IconCase{"Preferences", LuminousAsset::iconLog},
                    IconCase{"Logs", LuminousAsset::iconLog}, IconCase{"Saved State", LuminousAsset::iconArchive},
                    IconCase{"HTTP Storage", LuminousAsset::iconGlobe}, IconCase{"WebKit", LuminousAsset::iconGlobe},
                    IconCase{"Launch Agent", LuminousAsset::iconStartup},
                    IconCase{"Launch Daemon", LuminousAsset::iconStartup},
                    IconCase{"Launch agent", LuminousAsset::iconCache}, IconCase{"", LuminousAsset::iconCache}));

TEST(AppsFilterTest, UnusedKeepsTheNeverOpenedAndThoseOpenedBeforeTheCutOff)
{
    const QDateTime now(QDate(2024, 8, 31), QTime(12, 0));
    // Six months before 31 August would be 31 February. QDateTime moves such a date back to the
    // last valid day, here 29 February 2024.
    const QDateTime cutoff = now.addMonths(-6);  // the last day of February
    InstalledApp never;
    never.name = u"Never"_s;
    InstalledApp atCutoff;
    atCutoff.name = u"At"_s;
    // Opened exactly at the cut-off still counts as used; one second earlier, as below, does not.
    atCutoff.lastOpened = cutoff;
    InstalledApp before;
    before.name = u"Before"_s;
    before.lastOpened = cutoff.addSecs(-1);
    // Not in order of date, so the checks below also show that filtering keeps the order it was
    // given.
    const QList<InstalledApp> apps{atCutoff, never, before};

    EXPECT_EQ(AppsFilters::apply(AppsFilter::all, apps, now), apps);
    const QList<InstalledApp> unused = AppsFilters::apply(AppsFilter::unused, apps, now);
    ASSERT_EQ(unused.size(), 2);
    EXPECT_EQ(unused[0].name, u"Never"_s);
    EXPECT_EQ(unused[1].name, u"Before"_s);
    // The same application twice stays twice: the filter does not merge equal entries.
    EXPECT_EQ(AppsFilters::apply(AppsFilter::unused, {never, never}, now).size(), 2);
}

TEST(SortOptionTest, RawValuesInMenuOrder)
{
    QStringList texts;
    for (const SortOption option : SortOptions::allCases())
        texts << SortOptions::rawValue(option);
    // The order is the one offered in the menu, so reordering the cases changes what the user
    // sees.
    EXPECT_EQ(texts, (QStringList{u"Size"_s, u"Name"_s, u"Last Used"_s}));
    EXPECT_EQ(SortOptions::fromRawValue(u"Last Used"_s), SortOption::lastUsed);
    // Matching is by exact case, and an unknown text gives no value instead of a default, so the
    // caller has to choose one.
    EXPECT_EQ(SortOptions::fromRawValue(u"size"_s), std::nullopt);
}

} // namespace
