// Every enumeration with a raw value: its texts in case order, the round trip, and
// that any other text (letter case, blanks, a qualified name) gives nothing.
#include "shared/AppsFilter.h"
#include "shared/ClutterKind.h"
#include "shared/FileCategory.h"
#include "shared/HealthGrade.h"
#include "shared/HistoryShell.h"
#include "shared/JunkBucket.h"
#include "shared/ProtectionLevel.h"
#include "shared/ProtectionRule.h"
#include "shared/StartupGroup.h"

#include <QStringList>

#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

// Holds one enumeration with its type erased: the functions hide which enumeration they belong to,
// so a single fixture and its three tests can serve them all.
struct RawValueCase {
    std::string name;
    QStringList expected;                                 // the raw values in case order
    std::function<QStringList()> rawValuesOfAllCases;     // rawValue of each of allCases()
    std::function<std::optional<QString>(QString)> trip;  // rawValue(fromRawValue(text))
};

void PrintTo(const RawValueCase& value, std::ostream* out)
{
    *out << value.name;
}

// The enumeration can't be deduced from the arguments, so it is named at the call, as in
// makeCase<JunkBucket>; the other types follow from the functions passed in.
template <typename E, typename RawValue, typename FromRawValue, typename AllCases>
RawValueCase makeCase(std::string name, QStringList expected, RawValue rawValue, FromRawValue fromRawValue,
                      AllCases allCases)
{
    // Both lambdas capture by copy because they run long after this function has returned.
    return RawValueCase{
        std::move(name), std::move(expected),
        [=] {
            QStringList texts;
            for (const E value : allCases())
                texts.append(rawValue(value));
            return texts;
        },
        [=](const QString& text) -> std::optional<QString> {
            // An unknown text must stay distinguishable from a known one, so it ends as nullopt
            // and never reaches rawValue().
            const std::optional<E> value = fromRawValue(text);
            if (!value)
                return std::nullopt;
            return rawValue(*value);
        }};
}

class RawValues : public testing::TestWithParam<RawValueCase> {};

// Compares whole lists, so a case that is added, removed, renamed or moved fails until the table
// is updated.
TEST_P(RawValues, ListEveryCaseInOrder)
{
    EXPECT_EQ(GetParam().rawValuesOfAllCases(), GetParam().expected);
}

// A text that isn't recognised gives nullopt, which differs from any text and so fails as well.
TEST_P(RawValues, RoundTripExactly)
{
    for (const QString& text : GetParam().expected)
        EXPECT_EQ(GetParam().trip(text), text);
}

// Raw values must match exactly, with no trimming and no tolerance for letter case.
TEST_P(RawValues, RejectOtherText)
{
    for (const QString& text : GetParam().expected) {
        // Flips the first letter in whichever direction changes it: safe becomes Safe, Good
        // becomes good. The raw value must not be empty, since front() needs a character.
        const QString flipped = text.front().isUpper() ? text.front().toLower() + text.mid(1)
                                                       : text.front().toUpper() + text.mid(1);
        // For d1 this tries D1 twice, then d1 with a blank after it and before it, Type::d1, and
        // d.
        for (const QString& other : {flipped, text.toUpper(), text + u' ', u' ' + text,
                                     QStringLiteral("Type::") + text, text.left(text.size() - 1)}) {
            // A variant may happen to be another raw value of the same enumeration and would then
            // be rightly accepted, so it is passed over.
            if (GetParam().expected.contains(other))
                continue;
            EXPECT_FALSE(GetParam().trip(other).has_value()) << other.toStdString();
        }
    }
    // Empty text must not fall back to a first or default case.
    EXPECT_FALSE(GetParam().trip(QString()).has_value());
}

// The expected texts are written out rather than taken from the program, so a renamed raw value
// can't slip through. The lambda at the end turns the case's name into part of the test's name,
// which is why the names are unique and made of letters only.
INSTANTIATE_TEST_SUITE_P(
    Enumerations, RawValues,
    testing::Values(
        makeCase<JunkBucket>("JunkBucket", {"safe", "review", "skip"}, JunkBuckets::rawValue,
                             JunkBuckets::fromRawValue, JunkBuckets::allCases),
        makeCase<ClutterKind>("ClutterKind", {"installer", "archive", "video", "image", "document", "other"},
                              ClutterKinds::rawValue, ClutterKinds::fromRawValue, ClutterKinds::allCases),
        makeCase<FileCategory>("FileCategory", {"media", "code", "documents", "system", "archive", "other"},
                               FileCategories::rawValue, FileCategories::fromRawValue, FileCategories::allCases),
        makeCase<StartupGroup>("StartupGroup", {"yourAccount", "allUsers", "system"}, StartupGroups::rawValue,
                               StartupGroups::fromRawValue, StartupGroups::allCases),
        makeCase<HistoryShell>("HistoryShell", {"zsh", "bash", "fish"}, HistoryShells::rawValue,
                               HistoryShells::fromRawValue, HistoryShells::allCases),
        makeCase<ProtectionRule>("ProtectionRule",
                                 {"d1", "d2", "d3", "d4", "d5", "d6", "d7", "s1", "s2", "s3", "s4", "s5",
                                  "unscannable", "unreadable", "danglingLink"},
                                 ProtectionRuleInfo::rawValue, ProtectionRuleInfo::fromRawValue,
                                 ProtectionRuleInfo::allCases),
        makeCase<HealthGrade>("HealthGrade", {"Good", "Fair", "Poor"}, HealthGrades::rawValue,
                              HealthGrades::fromRawValue, HealthGrades::allCases)),
    [](const testing::TestParamInfo<RawValueCase>& param) { return param.param.name; });

// This enumeration has integers as raw values, so it doesn't fit the text table above. They start
// at 1, which leaves 0 unknown.
TEST(ProtectionLevel, IntegerRawValuesAndOrder)
{
    EXPECT_EQ(ProtectionLevels::allCases(),
              (QList<ProtectionLevel>{ProtectionLevel::suspicious, ProtectionLevel::dangerous}));
    EXPECT_EQ(ProtectionLevels::rawValue(ProtectionLevel::suspicious), 1);
    EXPECT_EQ(ProtectionLevels::rawValue(ProtectionLevel::dangerous), 2);
    EXPECT_EQ(ProtectionLevels::fromRawValue(1), ProtectionLevel::suspicious);
    EXPECT_EQ(ProtectionLevels::fromRawValue(2), ProtectionLevel::dangerous);
    // Values just outside the range on both sides, a negative one and a distant one must all give
    // nothing rather than the nearest level.
    for (const int other : {0, 3, -1, 100})
        EXPECT_FALSE(ProtectionLevels::fromRawValue(other).has_value()) << other;
    // Levels can be compared by severity, with dangerous as the higher one.
    EXPECT_LT(ProtectionLevel::suspicious, ProtectionLevel::dangerous);
}

// Checks only the list of cases and its order, with all first.
TEST(AppsFilter, CasesInOrder)
{
    EXPECT_EQ(AppsFilters::allCases(), (QList<AppsFilter>{AppsFilter::all, AppsFilter::unused}));
}

} // namespace
