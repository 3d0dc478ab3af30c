/*
 * Runs the notification scheduler against a fake notification service on a private D-Bus, with the
 * scheduler and the service on separate connections. Requests go from schedule() over the bus to
 * the fake, which records them; answers come back as D-Bus signals and surface as the responded
 * signal with a route. Time for dated requests comes from a clock the fixture owns, so tests move
 * it instead of waiting. The last tests use a connection that was never opened, to show what still
 * works without a bus.
 */
#include "shared/SystemNotificationScheduler.h"

#include "PrivateBus.h"
#include "Waits.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

// Sends a broadcast signal from the given connection. The bus stamps it with that connection's
// unique name, so the choice of connection decides who the sender appears to be.
void emitSignal(QDBusConnection& connection, const QString& name, const QVariantList& arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
    signal.setArguments(arguments);
    connection.send(signal);
}

// Each test gets a fresh bus, fake service and scheduler. Waiting has to run the event loop,
// because the fake answers from this same thread.
class SchedulerOnPrivateBus : public testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here keeps the test body from running, but TearDown still runs, with the
        // scheduler pointer null.
        if (!bus.start())
            GTEST_SKIP() << "no dbus-daemon to start a private bus";
        client = bus.connect(QStringLiteral("client"));
        server = bus.connect(QStringLiteral("server"));
        ASSERT_TRUE(client.isConnected());
        ASSERT_TRUE(server.isConnected());
        // The object is exported before the service name is claimed, so a caller that sees the
        // name finds something behind it.
        ASSERT_TRUE(server.registerObject(path, &fake, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(server.registerService(SystemNotificationScheduler::serviceName));
        // The clock is read through the fixture on each call, so assigning to the member changes
        // what the scheduler takes as now.
        scheduler = std::make_unique<SystemNotificationScheduler>(SystemNotificationScheduler::Deps{
            client, [this] { return clock; }, std::chrono::milliseconds(5)});
    }

    // Destroys the scheduler while the bus, the connections and the clock it uses are still alive;
    // resetting a null pointer after a skip does nothing.
    void TearDown() override { scheduler.reset(); }

    // Shows a protection alert and gives the number the service gave it.
    uint showAlert(const QString& findingID)
    {
        const auto shown = QCoro::waitFor(scheduler->schedule(QStringLiteral("protection-") + findingID,
                                                              QStringLiteral("Brimvel Protection"), QStringLiteral("body"),
                                                              {{QStringLiteral("protectionFindingID"), findingID}},
                                                              QString()));
        EXPECT_TRUE(shown.ok());
        // nextId is already one past the number just handed out.
        return fake.nextId - 1;
    }

    // Whether a response arrives within the wait.
    bool responds(QSignalSpy& spy, int wait = 1500) { return spy.count() > 0 || spy.wait(wait); }

    PrivateBus bus;
    // QDBusConnection has no default constructor, so both start as unopened named connections
    // until SetUp replaces them.
    QDBusConnection client{QStringLiteral("unset")};
    QDBusConnection server{QStringLiteral("unset")};
    FakeNotificationServer fake;
    // A fixed UTC time keeps due times independent of the machine's clock and time zone.
    QDateTime clock = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC);
    std::unique_ptr<SystemNotificationScheduler> scheduler;
};

TEST_F(SchedulerOnPrivateBus, PermissionFollowsTheNotificationService)
{
    EXPECT_TRUE(QCoro::waitFor(scheduler->isAuthorized()));
    EXPECT_FALSE(QCoro::waitFor(scheduler->isDenied()));
    const auto granted = QCoro::waitFor(scheduler->requestAuthorization());
    ASSERT_TRUE(granted.ok());
    EXPECT_TRUE(granted.value());

    // Permission is not stored: once the name leaves the bus, the same scheduler answers denied.
    ASSERT_TRUE(server.unregisterService(SystemNotificationScheduler::serviceName));
    EXPECT_FALSE(QCoro::waitFor(scheduler->isAuthorized()));
    EXPECT_TRUE(QCoro::waitFor(scheduler->isDenied()));
}

TEST_F(SchedulerOnPrivateBus, NotificationOfACategoryOffersItsButtonAndEscapesTheBody)
{
    QCoro::waitFor(scheduler->registerCategories());
    // The second registration must not add duplicates, which the comparison with the full list
    // would show.
    QCoro::waitFor(scheduler->registerCategories());
    EXPECT_EQ(scheduler->categories(), NotificationCategories::all());

    const auto shown = QCoro::waitFor(scheduler->schedule(QStringLiteral("com.brimvel.care-nudge"),
                                                          QStringLiteral("Time for <b>care</b>"),
                                                          QStringLiteral("Free <img src=\"x\"> & more"), {},
                                                          QStringLiteral("com.brimvel.care")));
    ASSERT_TRUE(shown.ok()) << shown.error().localizedDescription.toStdString();
    ASSERT_EQ(fake.shown.size(), 1);
    const FakeNotificationServer::Shown& call = fake.shown.first();
    EXPECT_EQ(call.appName, QStringLiteral("Brimvel"));
    // Zero asks the service for a new notification rather than the replacement of a shown one.
    EXPECT_EQ(call.replacesId, 0u);
    // The summary goes out unescaped even with tags in it; only the body is escaped.
    EXPECT_EQ(call.summary, QStringLiteral("Time for <b>care</b>"));
    EXPECT_EQ(call.body, QStringLiteral("Free &lt;img src=&quot;x&quot;&gt; &amp; more"));
    // Actions are a flat list of key and label pairs: "default" with an empty label is the click
    // on the notification itself, followed by the category's button.
    EXPECT_EQ(call.actions, (QStringList{QStringLiteral("default"), QString(), QStringLiteral("run-smart-care"),
                                         QStringLiteral("Run Smart Care")}));
    // In the notification protocol, -1 leaves the display time to the service.
    EXPECT_EQ(call.timeout, -1);
}

TEST_F(SchedulerOnPrivateBus, BodyIsSentAsItIsToAServiceWithoutMarkup)
{
    // The list leaves out body-markup. Escaping for such a service would show the user a literal
    // "&lt;", so the body must go out untouched.
    fake.capabilities = {QStringLiteral("actions"), QStringLiteral("body")};
    const auto shown = QCoro::waitFor(
        scheduler->schedule(QStringLiteral("n"), QStringLiteral("t"), QStringLiteral("a < b & c"), {}, QString()));
    ASSERT_TRUE(shown.ok());
    ASSERT_EQ(fake.shown.size(), 1);
    EXPECT_EQ(fake.shown.first().body, QStringLiteral("a < b & c"));
    // Without a registered category only the click itself is offered.
    EXPECT_EQ(fake.shown.first().actions, (QStringList{QStringLiteral("default"), QString()}));
}

TEST_F(SchedulerOnPrivateBus, CategoryNotRegisteredOffersNoButton)
{
    // The category is named in the request, but registerCategories() was not called, so there is
    // no button to look up and the request still succeeds.
    const auto shown = QCoro::waitFor(scheduler->schedule(QStringLiteral("n"), QStringLiteral("t"), QStringLiteral("b"),
                                                          {}, QStringLiteral("com.brimvel.space")));
    ASSERT_TRUE(shown.ok());
    ASSERT_EQ(fake.shown.size(), 1);
    EXPECT_EQ(fake.shown.first().actions, (QStringList{QStringLiteral("default"), QString()}));
}

TEST_F(SchedulerOnPrivateBus, SameIdentifierReplacesTheShownNotification)
{
    const uint first = showAlert(QStringLiteral("file:aa"));
    showAlert(QStringLiteral("file:aa"));
    ASSERT_EQ(fake.shown.size(), 2);
    // The scheduler remembers the number given for an identifier and passes it back, so the second
    // alert takes the first one's place.
    EXPECT_EQ(fake.shown.at(1).replacesId, first);
}

TEST_F(SchedulerOnPrivateBus, ClickOnAnAlertRoutesToItsFinding)
{
    // The spy has to be connected before the click is sent, or a response could pass unseen.
    QSignalSpy spy(scheduler.get(), &SystemNotificationScheduler::responded);
    const uint id = showAlert(QStringLiteral("file:aa"));
    emitSignal(server, QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
    // The helper looks at the spy's count before waiting, because a response that has already
    // arrived would not end a later wait.
    ASSERT_TRUE(responds(spy));
    const auto response = spy.takeFirst().at(0).value<NotificationResponse>();
    EXPECT_EQ(response.requestIdentifier, QStringLiteral("protection-file:aa"));
    // The route takes the finding from the protectionFindingID entry sent with the request.
    EXPECT_EQ(response.route, NotificationRoute::protectionFinding(QStringLiteral("file:aa")));
}

TEST_F(SchedulerOnPrivateBus, ButtonOfACategoryRoutesToItsAction)
{
    QCoro::waitFor(scheduler->registerCategories());
    QSignalSpy spy(scheduler.get(), &SystemNotificationScheduler::responded);
    // The identifier and the category belong to different subjects here on purpose for the check:
    // the button and its route must follow the category, not the identifier.
    ASSERT_TRUE(QCoro::waitFor(scheduler->schedule(QStringLiteral("com.brimvel.care-nudge"), QStringLiteral("t"),
                                                   QStringLiteral("b"), {}, QStringLiteral("com.brimvel.space")))
                    .ok());
    emitSignal(server, QStringLiteral("ActionInvoked"), {fake.nextId - 1, QStringLiteral("free-up")});
    ASSERT_TRUE(responds(spy));
    EXPECT_EQ(spy.takeFirst().at(0).value<NotificationResponse>().route, NotificationRoute::freeUp());
}

TEST_F(SchedulerOnPrivateBus, AnswersThatDoNotCountAreIgnored)
{
    QSignalSpy spy(scheduler.get(), &SystemNotificationScheduler::responded);
    const uint id = showAlert(QStringLiteral("file:aa"));

    // Another program on the bus pretends to be the service.
    QDBusConnection forger = bus.connect(QStringLiteral("forger"));
    // Path, interface, signal name and number all match a real click; the sender alone differs.
    emitSignal(forger, QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
    // The service answers for a notification that is not ours, or with a button it did not show.
    emitSignal(server, QStringLiteral("ActionInvoked"), {id + 100, QStringLiteral("default")});
    // The alert was shown without a category, so "default" is the one key offered for it.
    emitSignal(server, QStringLiteral("ActionInvoked"), {id, QStringLiteral("run-smart-care")});
    // One wait covers all three signals, since a response to any of them would raise the spy's
    // count.
    EXPECT_FALSE(responds(spy, 500));

    // Once closed, the notification takes no more answers.
    emitSignal(server, QStringLiteral("NotificationClosed"), {id, 2u});
    // Gives the scheduler time to handle the closing before the click that must find nothing to
    // answer for.
    QTest::qWait(200);
    emitSignal(server, QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
    EXPECT_FALSE(responds(spy, 500));
}

TEST_F(SchedulerOnPrivateBus, NewServiceCannotAnswerForTheOldOnesNotifications)
{
    QSignalSpy spy(scheduler.get(), &SystemNotificationScheduler::responded);
    const uint id = showAlert(QStringLiteral("file:aa"));

    // The name has to be given up first, or the successor's registration would fail.
    ASSERT_TRUE(server.unregisterService(SystemNotificationScheduler::serviceName));
    QDBusConnection successor = bus.connect(QStringLiteral("successor"));
    FakeNotificationServer other;
    ASSERT_TRUE(successor.registerObject(path, &other, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(successor.registerService(SystemNotificationScheduler::serviceName));
    // Lets news of the owner change reach the scheduler before the click.
    QTest::qWait(100);
    // This sender now owns the service name and uses a number that was valid, but that number was
    // issued by the previous owner.
    emitSignal(successor, QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
    EXPECT_FALSE(responds(spy, 500));
}

TEST_F(SchedulerOnPrivateBus, DatedRequestWaitsUntilDueAndCanBeCancelled)
{
    // This overload takes a due time and no user info. The request is due in 14 days, so it is
    // held as pending and not sent to the service.
    ASSERT_TRUE(QCoro::waitFor(scheduler->schedule(QStringLiteral("com.brimvel.care-reminder"), QStringLiteral("t"),
                                                   QStringLiteral("b"), QStringLiteral("com.brimvel.care"),
                                                   clock.addDays(14)))
                    .ok());
    EXPECT_EQ(scheduler->pendingIdentifiers(), QStringList{QStringLiteral("com.brimvel.care-reminder")});
    QCoro::waitFor(scheduler->cancel(QStringLiteral("com.brimvel.care-reminder")));
    EXPECT_TRUE(scheduler->pendingIdentifiers().isEmpty());
    // One day past the due time: a request that survived the cancel would be shown now.
    clock = clock.addDays(15);
    QTest::qWait(100);
    EXPECT_TRUE(fake.shown.isEmpty());

    ASSERT_TRUE(QCoro::waitFor(scheduler->schedule(QStringLiteral("com.brimvel.care-reminder"), QStringLiteral("Care"),
                                                   QStringLiteral("b"), QString(), clock.addSecs(60)))
                    .ok());
    // Real time passes but the fixture's clock stands still, so the request must stay unshown.
    QTest::qWait(50);
    EXPECT_TRUE(fake.shown.isEmpty());
    // Moves the clock exactly onto the due time, which already counts as due.
    clock = clock.addSecs(60);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fake.shown.isEmpty(); }, Waits::patient));
    EXPECT_EQ(fake.shown.first().summary, QStringLiteral("Care"));
    // A shown request has left the pending list, so it cannot be shown again.
    EXPECT_TRUE(scheduler->pendingIdentifiers().isEmpty());
}

TEST_F(SchedulerOnPrivateBus, ImmediateRequestReplacesAWaitingOneOfTheSameIdentifier)
{
    ASSERT_TRUE(QCoro::waitFor(scheduler->schedule(QStringLiteral("com.brimvel.care-nudge"), QStringLiteral("later"),
                                                   QStringLiteral("b"), QString(), clock.addSecs(60)))
                    .ok());
    // Both requests share an identifier. Sending this one at once must also drop the waiting one,
    // which the empty pending list confirms.
    ASSERT_TRUE(QCoro::waitFor(scheduler->schedule(QStringLiteral("com.brimvel.care-nudge"), QStringLiteral("now"),
                                                   QStringLiteral("b"), {}, QString()))
                    .ok());
    EXPECT_TRUE(scheduler->pendingIdentifiers().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.shown.isEmpty(); }, Waits::patient));
    // Passes the first request's 60-second mark; had it survived, a second notification titled
    // "later" would appear.
    clock = clock.addSecs(120);
    QTest::qWait(100);
    ASSERT_EQ(fake.shown.size(), 1);
    EXPECT_EQ(fake.shown.first().summary, QStringLiteral("now"));
}

TEST(SystemNotificationSchedulerWithoutBus, IsDeniedAndFailsPlainly)
{
    // No connection was ever opened under this name, so the object is valid but disconnected; the
    // other dependencies keep their defaults.
    SystemNotificationScheduler scheduler(
        SystemNotificationScheduler::Deps{QDBusConnection(QStringLiteral("no-such-connection"))});
    EXPECT_FALSE(QCoro::waitFor(scheduler.isAuthorized()));
    EXPECT_TRUE(QCoro::waitFor(scheduler.isDenied()));
    const auto granted = QCoro::waitFor(scheduler.requestAuthorization());
    // Being refused is an ordinary answer: the call succeeds and carries false, while schedule()
    // below reports an error.
    ASSERT_TRUE(granted.ok());
    EXPECT_FALSE(granted.value());

    const auto now = QCoro::waitFor(
        scheduler.schedule(QStringLiteral("n"), QStringLiteral("t"), QStringLiteral("b"), {}, QString()));
    ASSERT_FALSE(now.ok());
    EXPECT_EQ(now.error().domain, QStringLiteral("Brimvel.Notifications"));
    EXPECT_FALSE(now.error().localizedDescription.isEmpty());
    const auto later = QCoro::waitFor(scheduler.schedule(QStringLiteral("n"), QStringLiteral("t"), QStringLiteral("b"),
                                                         QString(), QDateTime::currentDateTimeUtc().addDays(1)));
    // A dated request fails straight away too, and is not left pending for a service that cannot
    // be reached.
    EXPECT_FALSE(later.ok());
    EXPECT_TRUE(scheduler.pendingIdentifiers().isEmpty());
}

TEST(SystemNotificationSchedulerWithoutBus, RegisteringTwiceLeavesExactlyTheTwoCategories)
{
    SystemNotificationScheduler scheduler(
        SystemNotificationScheduler::Deps{QDBusConnection(QStringLiteral("no-such-connection"))});
    // Registration keeps the categories inside the scheduler, so it works without a bus and stays
    // free of duplicates on the second call.
    QCoro::waitFor(scheduler.registerCategories());
    QCoro::waitFor(scheduler.registerCategories());
    EXPECT_EQ(scheduler.categories(), NotificationCategories::all());
}

} // namespace

