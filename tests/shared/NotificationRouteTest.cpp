/*
 * Checks how a notification response, given as an action identifier and a user info map, becomes a
 * route, and that the app's categories and permission answers agree with it. The route table
 * covers precedence and odd payloads. A later test feeds the identifiers declared by the
 * categories back into the router, so renaming an action on one side alone fails here.
 */
#include "shared/NotificationRoute.h"

#include "shared/NotificationCategories.h"
#include "shared/NotificationScheduling.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

// Stands outside the unnamed namespace so that GoogleTest finds it by argument-dependent lookup
// beside the type. PrintToString puts quotes around the ID, which keeps an empty one visible in a
// failure message.
void PrintTo(const NotificationRoute& value, std::ostream* out)
{
    *out << int(value.kind) << " " << testing::PrintToString(value.findingID.toStdString());
}

namespace {

struct RouteCase {
    // Also becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    QString action;
    QVariantMap userInfo;
    NotificationRoute expected;
};

void PrintTo(const RouteCase& value, std::ostream* out)
{
    *out << value.name;
}

class RouteCases : public testing::TestWithParam<RouteCase> {};

// The known actions are matched before the finding is looked at: "free-up" with a finding still
// gives freeUp, while "default" with the same map gives protectionFinding.
TEST_P(RouteCases, FirstMatchWins)
{
    EXPECT_EQ(NotificationRoute::route(GetParam().action, GetParam().userInfo), GetParam().expected);
}

const QVariantMap finding{{QStringLiteral("protectionFindingID"), QStringLiteral("file:ab12")}};

// A finding counts only when its value is a string. QVariant would readily convert 42 or a byte
// array to text, so the router has to look at the stored type; an empty string passes that test
// and still opens a finding.
INSTANTIATE_TEST_SUITE_P(
    Table, RouteCases,
    testing::Values(
        RouteCase{"RunSmartCare", "run-smart-care", {}, NotificationRoute::runSmartCare()},
        RouteCase{"RunSmartCareBeforeAFinding", "run-smart-care", finding, NotificationRoute::runSmartCare()},
        RouteCase{"FreeUpBeforeAFinding", "free-up", finding, NotificationRoute::freeUp()},
        RouteCase{"ClickOnAProtectionAlert", "default", finding, NotificationRoute::protectionFinding("file:ab12")},
        RouteCase{"AnyOtherActionWithAFinding", "something-else", finding,
                  NotificationRoute::protectionFinding("file:ab12")},
        RouteCase{"FindingThatIsANumberCountsAsAbsent", "default",
                  QVariantMap{{QStringLiteral("protectionFindingID"), 42}}, NotificationRoute::other()},
        RouteCase{"FindingThatIsBytesCountsAsAbsent", "default",
                  QVariantMap{{QStringLiteral("protectionFindingID"), QByteArray("file:ab12")}},
                  NotificationRoute::other()},
        RouteCase{"EmptyFindingTextIsStillAFinding", "default",
                  QVariantMap{{QStringLiteral("protectionFindingID"), QString()}},
                  NotificationRoute::protectionFinding(QString())},
        RouteCase{"ClickWithoutUserInfo", "default", {}, NotificationRoute::other()},
        RouteCase{"ActionsAreCaseSensitive", "Free-Up", {}, NotificationRoute::other()}),
    [](const testing::TestParamInfo<RouteCase>& testCase) { return std::string(testCase.param.name); });

TEST(NotificationCategories, AreCareAndSpaceWithTheirForegroundActions)
{
    // List comparison is ordered, so the sequence of categories matters as well as their content;
    // the next test relies on it by index.
    const QList<NotificationCategory> expected{
        {QStringLiteral("com.brimvel.care"), {{QStringLiteral("run-smart-care"), QStringLiteral("Run Smart Care"), true}}},
        {QStringLiteral("com.brimvel.space"), {{QStringLiteral("free-up"), QStringLiteral("Free Up"), true}}},
    };
    EXPECT_EQ(NotificationCategories::all(), expected);
}

TEST(NotificationCategories, EachActionRoutesToItsOwnCase)
{
    const QList<NotificationCategory> categories = NotificationCategories::all();
    // Stops the test before at() is called with an index out of range.
    ASSERT_EQ(categories.size(), 2);
    EXPECT_EQ(NotificationRoute::route(categories.at(0).actions.at(0).identifier, {}), NotificationRoute::runSmartCare());
    EXPECT_EQ(NotificationRoute::route(categories.at(1).actions.at(0).identifier, {}), NotificationRoute::freeUp());
}

TEST(NotificationPermissions, AuthorizedAndProvisionalAllowDeniedRefusesTheRestAreNeither)
{
    struct Row {
        NotificationPermission permission;
        bool authorized;
        bool denied;
    };
    // Ephemeral and notDetermined answer false to both questions, so "not denied" must not be read
    // as "authorized".
    const Row rows[] = {
        {NotificationPermission::authorized, true, false},   {NotificationPermission::provisional, true, false},
        {NotificationPermission::denied, false, true},       {NotificationPermission::notDetermined, false, false},
        {NotificationPermission::ephemeral, false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(NotificationPermissions::isAuthorized(row.permission), row.authorized) << int(row.permission);
        EXPECT_EQ(NotificationPermissions::isDenied(row.permission), row.denied) << int(row.permission);
    }
}

} // namespace
