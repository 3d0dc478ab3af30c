/*
 * Checks the table that remembers which notifications were sent under which service number and
 * turns a click into a response. Tests remember notifications, then report actions or closings
 * with a sender and the service's current owner. A response appears when sender, owner, issuer,
 * number and action all fit, and its contents come from what was remembered. The remaining tests
 * cover forgetting, looking up the number to replace, and the limit on size.
 */
#include "shared/SentNotificationTable.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

// The service that owns the notifications in these tests; the name below belongs to a peer that
// does not.
const QString service = QStringLiteral(":1.7");
const QString stranger = QStringLiteral(":1.99");

// A notification about one finding. The finding travels in the user info, from which the route is
// later made, and "default", the click on the notification itself, is its sole action.
SentNotification alert(const QString& findingID, const QString& issuer = service)
{
    return SentNotification{QStringLiteral("protection-") + findingID, QString(),
                            {{QStringLiteral("protectionFindingID"), findingID}},
                            {QStringLiteral("default")}, issuer};
}

// Unlike the alert it has a category and a button, "free-up", so it shows that the allowed actions
// belong to the single notification.
SentNotification nudge(const QString& issuer = service)
{
    return SentNotification{QStringLiteral("com.brimvel.care-nudge"), QStringLiteral("com.brimvel.space"), {},
                            {QStringLiteral("default"), QStringLiteral("free-up")}, issuer};
}

// One reported action: who reported it, who owns the service at that moment, the number and the
// action, and whether it should lead to a response.
struct FilterCase {
    const char* name;
    QString sender;
    QString owner;
    uint id;
    QString action;
    bool counts;
};

void PrintTo(const FilterCase& value, std::ostream* out)
{
    *out << value.name;
}

class FilterCases : public testing::TestWithParam<FilterCase> {
protected:
    // Runs before each row, so a row starts with the same three notifications and none depends on
    // another. Number 7 is left out on purpose for the unknown-number row.
    void SetUp() override
    {
        table.remember(5, alert(QStringLiteral("file:aa")));
        table.remember(6, nudge());
        table.remember(8, alert(QStringLiteral("file:bb"), QStringLiteral(":1.3")));  // from an earlier service
    }
    SentNotificationTable table;
};

TEST_P(FilterCases, OnlyTheOwnersAnswersToOurNotificationsCount)
{
    const FilterCase& c = GetParam();
    // Here it matters just whether there is a response; what it holds is checked further down.
    EXPECT_EQ(table.actionInvoked(c.sender, c.owner, c.id, c.action).has_value(), c.counts);
}

// Several rows break one condition while the others hold. Number 8 was issued by ":1.3": a report
// from the present owner fails on the issuer, and one from ":1.3" fails because it is no longer
// the owner. The row with empty sender and empty owner shows that two equal names are not enough.
// The lambda makes the labels part of the test names, so they must be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, FilterCases,
    testing::Values(FilterCase{"OwnerClickOnOurAlert", service, service, 5, "default", true},
                    FilterCase{"OwnerButtonOfOurNudge", service, service, 6, "free-up", true},
                    FilterCase{"SenderThatIsNotTheOwner", stranger, service, 5, "default", false},
                    FilterCase{"NoOwnerNow", service, "", 5, "default", false},
                    FilterCase{"EmptySender", "", "", 5, "default", false},
                    FilterCase{"UnknownNumber", service, service, 7, "default", false},
                    FilterCase{"NotificationOfAnEarlierService", service, service, 8, "default", false},
                    FilterCase{"EarlierServiceNoLongerOwner", ":1.3", service, 8, "default", false},
                    FilterCase{"ActionTheNotificationDidNotOffer", service, service, 5, "run-smart-care", false},
                    FilterCase{"ButtonOfAnotherCategory", service, service, 6, "run-smart-care", false}),
    [](const testing::TestParamInfo<FilterCase>& testCase) { return std::string(testCase.param.name); });

// The caller passes just names, a number and an action; request identifier, user info and route
// must therefore come from the remembered entry.
TEST(SentNotificationTable, ResponseTakesRequestAndFindingFromTheTable)
{
    SentNotificationTable table;
    table.remember(5, alert(QStringLiteral("file:aa")));
    const auto response = table.actionInvoked(service, service, 5, QStringLiteral("default"));
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->requestIdentifier, QStringLiteral("protection-file:aa"));
    EXPECT_EQ(response->actionIdentifier, QStringLiteral("default"));
    EXPECT_EQ(response->route, NotificationRoute::protectionFinding(QStringLiteral("file:aa")));
    EXPECT_EQ(response->userInfo.value(QStringLiteral("protectionFindingID")), QStringLiteral("file:aa"));
}

// The same table gives a different route for a button than for a click: "free-up" leads to the
// free-up route without any finding in the user info.
TEST(SentNotificationTable, ButtonRoutesByItsAction)
{
    SentNotificationTable table;
    table.remember(6, nudge());
    const auto response = table.actionInvoked(service, service, 6, QStringLiteral("free-up"));
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->route, NotificationRoute::freeUp());
}

TEST(SentNotificationTable, ClosedByItsServiceIsForgottenNotByOthers)
{
    SentNotificationTable table;
    table.remember(5, alert(QStringLiteral("file:aa")));
    // The stranger's closing must change nothing, which the next line proves by still getting a
    // response.
    table.closed(stranger, service, 5);
    EXPECT_TRUE(table.actionInvoked(service, service, 5, QStringLiteral("default")).has_value());
    // From the owner it removes the entry, so a late click under number 5 finds nothing.
    table.closed(service, service, 5);
    EXPECT_FALSE(table.actionInvoked(service, service, 5, QStringLiteral("default")).has_value());
    EXPECT_EQ(table.size(), 0);
}

TEST(SentNotificationTable, LatestNumberOfARequestIsFoundForReplacing)
{
    SentNotificationTable table;
    table.remember(3, nudge());
    table.remember(4, alert(QStringLiteral("file:aa")));
    // The nudge is remembered a second time under a new number. Of 3 and 9 the later one must be
    // returned, since that is the one a replacement should refer to.
    table.remember(9, nudge());
    EXPECT_EQ(table.serviceIdFor(QStringLiteral("com.brimvel.care-nudge")), 9u);
    EXPECT_EQ(table.serviceIdFor(QStringLiteral("protection-file:aa")), 4u);
    // A request that was never remembered gives no number rather than 0.
    EXPECT_FALSE(table.serviceIdFor(QStringLiteral("com.brimvel.care-reminder")).has_value());
}

TEST(SentNotificationTable, KeepsOnlyTheNewestUpToItsCapacity)
{
    SentNotificationTable table;
    // Goes ten past the capacity, so numbers 1 to 10 must have been pushed out and 11 is the
    // oldest one left. The requests differ as well, so the loss is due to the limit and not to
    // replacing.
    for (uint id = 1; id <= SentNotificationTable::capacity + 10; ++id)
        table.remember(id, alert(QString::number(id)));
    EXPECT_EQ(table.size(), SentNotificationTable::capacity);
    EXPECT_FALSE(table.contains(10));
    EXPECT_TRUE(table.contains(11));
    EXPECT_TRUE(table.contains(SentNotificationTable::capacity + 10));
}

} // namespace
