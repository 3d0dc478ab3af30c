/*
 * Checks the sink that buffers usage events and posts them to a server as JSON batches. Tests send
 * events under a clock they control, start an upload by hand, by the timer or by an application
 * notification, and then look at the requests received and at what is still buffered. A local HTTP
 * server stands at the other end where real requests matter, a fake transport where failure or
 * delay has to be controlled. Further tests cover threads, quitting, the sink's lifetime and the
 * choice of endpoint.
 */
#include "FakeHttpServer.h"

#include "platform/ApplicationEvents.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shared/ServerSink.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <QCoroTask>
#include <QCoroTimer>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using namespace std::chrono_literals;

QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// Text that is not a JSON object gives an empty object, so a broken body shows up as missing
// fields in the comparison, not as a crash.
QJsonObject bodyOf(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

// Keeps the order of the body, which the tests on batches and order rely on.
QStringList namesIn(const QByteArray& body)
{
    QStringList names;
    for (const QJsonValue& event : bodyOf(body).value(QStringLiteral("events")).toArray())
        names.append(event.toObject().value(QStringLiteral("name")).toString());
    return names;
}

// The names from "e<from>" up to but not including "e<to>", matching what sendNumbered sends:
// numbered(0, 50) ends with e49.
QStringList numbered(int from, int to)
{
    QStringList names;
    for (int index = from; index < to; ++index)
        names.append(QStringLiteral("e%1").arg(index));
    return names;
}

// A transport that never reaches a server (or always does), counting what it is given.
struct FakeTransport : HTTPTransport {
    // False gives a result with an error and no response, which the sink treats as not delivered;
    // true gives a plain 200.
    bool reachesServer = false;
    // Above zero it makes the request suspend, so that a test can act while an upload is under
    // way.
    std::chrono::milliseconds delay{0};
    QList<HTTPRequest> requests;

    QCoro::Task<HTTPResult> data(HTTPRequest request) override
    {
        // Recorded before the wait and before the outcome, so failed requests are counted too.
        requests.append(request);
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        HTTPResult result;
        if (reachesServer)
            result.response = HTTPResponse{200, {}};
        else
            result.error = QStringLiteral("offline");
        co_return result;
    }
};

// Gives the tests a clock and a notification centre of their own, so that neither real time nor
// notifications posted elsewhere affect the sink.
class ServerSinkTest : public testing::Test {
protected:
    QDateTime clock = utc("2024-03-09T14:05:33Z");
    NotificationCenter notifications;

    // Builds a sink with fixed identity values, which the exact body comparison repeats. Without a
    // transport the sink sends real HTTP requests, as the tests with FakeHttpServer need. Interval
    // and quit wait default to the sink's own values; tests shorten or lengthen them where time is
    // the subject.
    std::shared_ptr<ServerSink> make(const QUrl& endpoint, std::shared_ptr<HTTPTransport> transport = {},
                                     std::chrono::milliseconds interval = ServerSink::flushInterval,
                                     std::chrono::milliseconds lastUploadWait = ServerSink::quitWait)
    {
        ServerSink::Deps deps;
        deps.installID = QStringLiteral("0F8E6C2A-1B3D-4E5F-8A9B-0C1D2E3F4A5B");
        deps.appVersion = QStringLiteral("1.0.0");
        deps.os = QStringLiteral("12.0.0");
        deps.endpoint = endpoint;
        deps.transport = std::move(transport);
        // Reads the member at the time of the call, so changing clock between two sends gives the
        // events different times. The sink refers to the fixture through this and must not outlive
        // it.
        deps.now = [this] { return clock; };
        deps.interval = interval;
        deps.lastUploadWait = lastUploadWait;
        deps.notifications = &notifications;
        return std::make_shared<ServerSink>(std::move(deps));
    }

    static void sendNumbered(ServerSink& sink, int from, int to)
    {
        for (int index = from; index < to; ++index)
            sink.send(QStringLiteral("e%1").arg(index), {});
    }
};

TEST_F(ServerSinkTest, BufferedEventsGoOutInBatchesOfFiftyInOrder)
{
    // Of 120 events two batches are full and the third takes the remaining 20.
    FakeHttpServer server;
    auto sink = make(server.url());
    sendNumbered(*sink, 0, 120);

    // An empty optional means there was nothing to send; otherwise the task ends when all the
    // batches have been tried.
    std::optional<QCoro::Task<>> upload = sink->flush();
    ASSERT_TRUE(upload.has_value());
    // Runs the event loop until the upload is over, so the requests can be counted right after it.
    QCoro::waitFor(std::move(*upload));

    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(namesIn(server.requests().at(0).body), numbered(0, 50));
    EXPECT_EQ(namesIn(server.requests().at(1).body), numbered(50, 100));
    EXPECT_EQ(namesIn(server.requests().at(2).body), numbered(100, 120));
    for (const FakeHttpServer::Request& request : server.requests()) {
        EXPECT_EQ(request.method, QByteArray("POST"));
        EXPECT_EQ(request.path, QByteArray("/v1/app/events"));
        EXPECT_EQ(request.headers.value("content-type"), QByteArray("application/json"));
    }
    EXPECT_TRUE(sink->buffered().isEmpty());
}

TEST_F(ServerSinkTest, TheBodyHasExactlyTheDocumentedFieldsAndAges)
{
    FakeHttpServer server;
    auto sink = make(server.url());
    const QDateTime flushTime = clock;
    // Recorded 2.5 seconds before the flush, which must appear as "ms":2500.
    clock = flushTime.addMSecs(-2500);
    sink->send(QStringLiteral("roomOpened"), {{QStringLiteral("room"), QStringLiteral("clutter")}});
    // This event lies five seconds after the flush, so its age would be -5000; it must be sent as
    // 0.
    clock = flushTime.addSecs(5);  // a clock set back after this event
    sink->send(QStringLiteral("fdaShown"), {});
    // Back to the flush time before uploading, because ages are counted from the moment of the
    // flush and not from when an event was recorded.
    clock = flushTime;
    QCoro::waitFor(std::move(*sink->flush()));

    ASSERT_EQ(server.requests().size(), 1);
    // Compares bytes, since the order of the fields is part of the expectation and would be lost
    // once the body is parsed.
    EXPECT_EQ(server.requests().at(0).body,
              QByteArray(R"({"install_id":"0F8E6C2A-1B3D-4E5F-8A9B-0C1D2E3F4A5B","app_version":"1.0.0",)"
                         R"("os":"12.0.0","events":[{"name":"roomOpened","props":{"room":"clutter"},"ms":2500},)"
                         R"({"name":"fdaShown","props":{},"ms":0}]})"));
    const QJsonObject body = bodyOf(server.requests().at(0).body);
    // QJsonObject returns its keys sorted, hence the alphabetical list. An additional field would
    // fail here.
    EXPECT_EQ(body.keys(), (QStringList{"app_version", "events", "install_id", "os"}));
    const QJsonObject event = body.value(QStringLiteral("events")).toArray().at(0).toObject();
    EXPECT_EQ(event.keys(), (QStringList{"ms", "name", "props"}));
}

TEST_F(ServerSinkTest, OutsideTextIsEscapedInTheBody)
{
    // Nothing is sent in this test; the address just fills the required field, and the body is
    // built directly.
    auto sink = make(QUrl(QStringLiteral("http://127.0.0.1:9/")));
    // A quote, a backslash and a line feed in the name, a quote in a key and a letter outside
    // ASCII in a value. Parsing the body again must give the same text back.
    const QByteArray body = sink->batchBody(
        {{QStringLiteral("a\"b\\c\n"), {{QStringLiteral("k\""), QStringLiteral("v\u00e9")}}, clock}}, clock);
    const QJsonObject event = bodyOf(body).value(QStringLiteral("events")).toArray().at(0).toObject();
    EXPECT_EQ(event.value(QStringLiteral("name")).toString(), QStringLiteral("a\"b\\c\n"));
    EXPECT_EQ(event.value(QStringLiteral("props")).toObject().value(QStringLiteral("k\"")).toString(),
              QStringLiteral("v\u00e9"));
}

TEST_F(ServerSinkTest, TheBufferKeepsTheNewestTwoHundredAndFailedBatchesComeBack)
{
    auto transport = std::make_shared<FakeTransport>();
    auto sink = make(QUrl(QStringLiteral("http://127.0.0.1:9/v1/app/events")), transport);
    // 250 events into a buffer of 200: the oldest 50 go, so it starts at e50.
    sendNumbered(*sink, 0, 250);

    QList<ServerSink::Pending> buffered = sink->buffered();
    ASSERT_EQ(buffered.size(), 200);
    EXPECT_EQ(buffered.first().name, QStringLiteral("e50"));
    EXPECT_EQ(buffered.last().name, QStringLiteral("e249"));

    QCoro::waitFor(std::move(*sink->flush()));
    // 200 events in batches of 50. A failed batch does not stop the following ones from being
    // tried.
    EXPECT_EQ(transport->requests.size(), 4);

    // Each failed batch went back to the front as it failed, so the last one leads.
    buffered = sink->buffered();
    ASSERT_EQ(buffered.size(), 200);
    QStringList names;
    for (const ServerSink::Pending& pending : buffered)
        names.append(pending.name);
    // The batches are e50, e100, e150 and e200 onwards. Each is put in front of the one before, so
    // their order is reversed while the order inside a batch stays.
    EXPECT_EQ(names, numbered(200, 250) + numbered(150, 200) + numbered(100, 150) + numbered(50, 100));
    EXPECT_EQ(buffered.first().at, clock);  // their recorded times travel with them
}

TEST_F(ServerSinkTest, EventsRecordedDuringAFailedUploadKeepTheLimit)
{
    auto transport = std::make_shared<FakeTransport>();
    // Long enough for the events below to arrive before the first batch fails.
    transport->delay = 20ms;
    auto sink = make(QUrl(QStringLiteral("http://127.0.0.1:9/v1/app/events")), transport);
    sendNumbered(*sink, 0, 50);
    std::optional<QCoro::Task<>> upload = sink->flush();
    // These 180 events and the returning 50 make 230, so the oldest 30 have to go and e30 leads.
    // The upload leaves the newcomers alone, as it deals with what was buffered when it began;
    // otherwise they too would come back in another order.
    sendNumbered(*sink, 50, 230);  // arrive while the batch is on its way
    QCoro::waitFor(std::move(*upload));

    const QList<ServerSink::Pending> buffered = sink->buffered();
    ASSERT_EQ(buffered.size(), 200);
    EXPECT_EQ(buffered.first().name, QStringLiteral("e30"));
    EXPECT_EQ(buffered.last().name, QStringLiteral("e229"));
}

TEST_F(ServerSinkTest, AnUnreachableServerPutsTheBatchBack)
{
    // Listening and closing again yields a port that was free a moment ago, so that a connection
    // to it is refused. The number has to be read before closing.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    auto sink = make(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/app/events").arg(port)));
    sendNumbered(*sink, 0, 3);

    QCoro::waitFor(std::move(*sink->flush()));
    EXPECT_EQ(sink->buffered().size(), 3);
}

TEST_F(ServerSinkTest, AnHttpErrorCountsAsDelivered)
{
    FakeHttpServer server;
    // The server did answer, so the batch must not be sent again. Only a missing answer puts it
    // back.
    server.status = 500;
    auto sink = make(server.url());
    sendNumbered(*sink, 0, 2);
    QCoro::waitFor(std::move(*sink->flush()));

    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(sink->buffered().isEmpty());
    // With the buffer empty there is no upload to start, which the unchanged request count below
    // confirms.
    EXPECT_FALSE(sink->flush().has_value());
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ServerSinkTest, AnEmptyBufferSendsNothing)
{
    FakeHttpServer server;
    auto sink = make(server.url());
    EXPECT_FALSE(sink->flush().has_value());
    // Waits a little so that a request sent late would still be noticed.
    EXPECT_FALSE(server.waitForRequests(1, 100));
}

TEST_F(ServerSinkTest, TheTimerFlushesOnItsOwn)
{
    FakeHttpServer server;
    // A short interval in place of the normal one; the test never calls flush, so a request can
    // come from the timer alone.
    auto sink = make(server.url(), {}, 50ms);
    sink->send(QStringLiteral("menuBarOpened"), {});
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(namesIn(server.requests().at(0).body), QStringList{QStringLiteral("menuBarOpened")});
}

TEST_F(ServerSinkTest, ResigningActiveFlushes)
{
    FakeHttpServer server;
    auto sink = make(server.url());
    sink->send(QStringLiteral("roomOpened"), {});
    // The sink listens on the fixture's centre, and the interval keeps its normal length, so this
    // notification is what starts the upload.
    notifications.post(applicationWillResignActiveNotification);
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_TRUE(sink->buffered().isEmpty());
}

// The quit sends what is buffered and gives the upload at most its wait (a second): an
// upload that is over lets the quit go on at once, one that is not is left once the wait is
// over, long before the request's own minute. The first sink waits a minute, so that a quit
// that waited for the wait whatever the upload did stands far from one that did not.
TEST_F(ServerSinkTest, QuittingSendsWhatIsBufferedAndWaitsAtMostOneSecond)
{
    FakeHttpServer server;
    auto patient = make(server.url(), {}, ServerSink::flushInterval, std::chrono::minutes(1));
    patient->send(QStringLiteral("roomOpened"), {});
    QElapsedTimer elapsed;
    elapsed.start();
    // Posting returns once the sink's handler is finished, so the time measured is how long a quit
    // would be held up.
    notifications.post(applicationWillTerminateNotification);
    EXPECT_LT(elapsed.elapsed(), 30'000) << "the quit waited for the wait, not for the upload";
    // Counted directly after the post, without waiting, so the request must have arrived during
    // it.
    EXPECT_EQ(server.requests().size(), 1);  // delivered before the quit went on
    // Gone before the second quit, so that this sink and its one-minute wait take no part in it.
    patient.reset();

    auto sink = make(server.url());
    // The request is still received but gets no answer, so the upload cannot end by itself and the
    // quit has to run into its limit.
    server.answers = false;
    sink->send(QStringLiteral("fdaShown"), {});
    elapsed.restart();
    notifications.post(applicationWillTerminateNotification);
    // A little under the full second, to allow for timers that fire slightly early.
    EXPECT_GE(elapsed.elapsed(), 900);
    EXPECT_LT(elapsed.elapsed(), 30'000) << "the quit waited for the request";
    // One request from each sink: the unanswered one did reach the server too.
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(ServerSinkTest, AnUploadOutlivingItsSinkDropsItsFailures)
{
    auto transport = std::make_shared<FakeTransport>();
    transport->delay = 20ms;
    auto sink = make(QUrl(QStringLiteral("http://127.0.0.1:9/v1/app/events")), transport);
    // Two batches, 50 and 10, so that the upload still has work to do after the sink is gone.
    sendNumbered(*sink, 0, 60);
    std::optional<QCoro::Task<>> upload = sink->flush();
    // The upload is waiting in its first request at this point. It must hold what it needs itself
    // and not touch the destroyed sink when the batch fails and would normally go back into the
    // buffer.
    sink.reset();
    QCoro::waitFor(std::move(*upload));
    // The second batch is still tried although there is no sink left to take it back.
    EXPECT_EQ(transport->requests.size(), 2);
}

TEST_F(ServerSinkTest, SendsFromOtherThreadsAreAllRecorded)
{
    auto sink = make(QUrl(QStringLiteral("http://127.0.0.1:9/v1/app/events")), std::make_shared<FakeTransport>());
    QList<QThread*> threads;
    // The threads share the sink by reference, which holds because they are all waited for before
    // it goes out of scope.
    for (int thread = 0; thread < 4; ++thread)
        threads.append(QThread::create([&sink] {
            for (int index = 0; index < 40; ++index)
                sink->send(QStringLiteral("threaded"), {});
        }));
    for (QThread* thread : threads)
        thread->start();
    for (QThread* thread : threads) {
        // A QThread must not be destroyed while it runs, so the wait comes before the delete; it
        // also makes sure that all sends are done before counting.
        thread->wait();
        delete thread;
    }
    // Four times 40 stays below the limit of 200, so a smaller number means that events were lost
    // between threads and not trimmed.
    EXPECT_EQ(sink->buffered().size(), 160);
}

// A stored setting and the endpoint that should result from it. The value is a QVariant so that a
// row can also store something that is not text.
struct EndpointCase {
    const char* label;
    QVariant stored;
    QString expected;  // empty: the built-in endpoint
};

void PrintTo(const EndpointCase& value, std::ostream* out)
{
    *out << value.label;
}

class EndpointOverride : public testing::TestWithParam<EndpointCase> {};

TEST_P(EndpointOverride, CountsOnlyForAnAbsoluteWebAddress)
{
    // The settings file lives in a folder of its own for each row, so the real settings are
    // neither read nor changed.
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    defaults.set(ServerSink::endpointOverrideKey, GetParam().stored);
    const QUrl expected = GetParam().expected.isEmpty() ? ServerSink::builtInEndpoint() : QUrl(GetParam().expected);
    EXPECT_EQ(ServerSink::endpointFrom(defaults), expected);
}

// The first two rows are accepted, with and without a port, over https and http. The others must
// fall back to the built-in endpoint: no value, no scheme, a scheme other than these two, no host,
// or a boolean where text is expected.
INSTANTIATE_TEST_SUITE_P(
    Table, EndpointOverride,
    testing::Values(
        EndpointCase{"https", QStringLiteral("https://events.example.com/v1/app/events"),
                     QStringLiteral("https://events.example.com/v1/app/events")},
        EndpointCase{"httpWithPort", QStringLiteral("http://127.0.0.1:8080/e"), QStringLiteral("http://127.0.0.1:8080/e")},
        EndpointCase{"absent", QVariant(), QString()},
        EndpointCase{"notAUrl", QStringLiteral("not a url"), QString()},
        EndpointCase{"relativePath", QStringLiteral("/v1/app/events"), QString()},
        EndpointCase{"fileScheme", QStringLiteral("file:///tmp/events"), QString()},
        EndpointCase{"otherScheme", QStringLiteral("ftp://example.com/events"), QString()},
        EndpointCase{"noHost", QStringLiteral("https:///events"), QString()},
        EndpointCase{"notText", QVariant(true), QString()}));

TEST(ServerSink, BuiltInEndpointAndSystemVersionHaveTheirForms)
{
    EXPECT_EQ(ServerSink::builtInEndpoint().scheme(), QStringLiteral("https"));
    EXPECT_EQ(ServerSink::builtInEndpoint().path(), QStringLiteral("/v1/app/events"));
    // Three numbers separated by dots and nothing around them; the exact version depends on the
    // machine, so only the form can be checked.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+$")).match(ServerSink::osVersion()).hasMatch())
        << ServerSink::osVersion().toStdString();
}

} // namespace
