/*
 * Collects usage events in a locked in-memory buffer and posts them as JSON batches to one HTTP
 * endpoint. send() only appends under the lock. The timer and the two application notifications
 * lead to flush(), which takes the whole buffer at once, cuts it into ready-made requests and
 * hands them to the upload() coroutine. A batch without an answer returns through putBack() and is
 * encoded afresh by a later flush. The buffer is the state shared between threads, while flushing
 * and uploading belong to the thread the sink lives on.
 */
#include "shared/ServerSink.h"

#include "platform/ApplicationEvents.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shared/InstallIdentity.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSysInfo>
#include <QThread>

#ifndef BRIMVEL_EVENTS_ENDPOINT
#error "BRIMVEL_EVENTS_ENDPOINT must be defined by the build"
#endif

namespace {

// One JSON string, quoted and escaped.
QByteArray jsonString(const QString& text)
{
    // QJsonDocument holds only an array or an object at its top level, so the text is wrapped in a
    // one-element array and the two brackets are cut off: a"b becomes ["a\"b"] and then "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray jsonObject(const EventParameters& parameters)
{
    QJsonObject object;
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        object.insert(it.key(), it.value());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Drops from the front, where the oldest events are: with 230 entries the first 30 go. Callers run
// it inside the buffer's lock.
void trimToLimit(QList<ServerSink::Pending>& buffer)
{
    if (buffer.size() > ServerSink::bufferLimit)
        buffer.remove(0, buffer.size() - ServerSink::bufferLimit);
}

} // namespace

ServerSink::ServerSink(Deps deps, QObject* parent)
    : QObject(parent),
      m_installID(std::move(deps.installID)),
      m_appVersion(std::move(deps.appVersion)),
      m_os(std::move(deps.os)),
      m_endpoint(std::move(deps.endpoint)),
      m_transport(deps.transport ? std::move(deps.transport) : std::make_shared<NetworkTransport>()),
      m_now(deps.now ? std::move(deps.now) : [] { return QDateTime::currentDateTimeUtc(); }),
      m_lastUploadWait(deps.lastUploadWait)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(deps.interval);
    // The task flush() returns is dropped here; a QCoro task starts at once and runs on without
    // its handle.
    connect(&m_timer, &QTimer::timeout, this, [this] { flush(); });
    m_timer.start();

    NotificationCenter* center = deps.notifications ? deps.notifications : &NotificationCenter::defaultCenter();
    // With the sink as context, the slot runs on the sink's thread even when the notification is
    // posted from another one, and the connection ends with the sink. Only termination waits for
    // the upload, since after it no event loop is left to finish the request.
    connect(center, &NotificationCenter::posted, this, [this](const QString& name, const QVariant&) {
        if (name == applicationWillResignActiveNotification)
            flush();
        else if (name == applicationWillTerminateNotification)
            flushAndWait();
    });
}

// Releasing the sink stops its timer and its observers; what it still holds is dropped.
ServerSink::~ServerSink() = default;

std::shared_ptr<ServerSink> ServerSink::live()
{
    ApplicationEvents::install();
    UserDefaults& defaults = UserDefaults::standard();
    Deps deps;
    deps.installID = InstallIdentity::installID(defaults);
    deps.appVersion = InstallIdentity::appVersion();
    deps.os = osVersion();
    deps.endpoint = endpointFrom(defaults);
    return std::make_shared<ServerSink>(std::move(deps));
}

QUrl ServerSink::builtInEndpoint()
{
    return QUrl(QStringLiteral(BRIMVEL_EVENTS_ENDPOINT));
}

QUrl ServerSink::endpointFrom(const UserDefaults& defaults)
{
    // Only a full web address may replace the built-in endpoint: a bare word, a file
    // path or any other scheme would send the events somewhere no server listens.
    if (const std::optional<QString> text = defaults.string(endpointOverrideKey)) {
        const QUrl url(text->trimmed(), QUrl::StrictMode);
        // A bare word parses as a relative URL and a file path has no host, so both fall through
        // to the built-in endpoint. QUrl stores the scheme in lower case, so an override written
        // with HTTPS passes too.
        if (url.isValid() && !url.isRelative() && !url.host().isEmpty()
            && (url.scheme() == u"https" || url.scheme() == u"http"))
            return url;
    }
    return builtInEndpoint();
}

QString ServerSink::osVersion()
{
    const QStringList pieces = QSysInfo::productVersion().split(u'.');
    QStringList numbers;
    // Exactly three numbers come out: "14.5" gives "14.5.0", and a fourth piece is ignored.
    for (qsizetype index = 0; index < 3; ++index) {
        qint64 number = 0;
        if (index < pieces.size()) {
            QStringView piece = pieces.at(index);
            qsizetype digits = 0;
            // Takes only the leading ASCII digits, so "22H2" counts as 22. isDigit() alone also
            // accepts digits of other scripts, hence the second test. A piece without leading
            // digits converts to 0.
            while (digits < piece.size() && piece.at(digits).isDigit() && piece.at(digits).unicode() < 128)
                ++digits;
            number = piece.left(digits).toLongLong();
        }
        numbers.append(QString::number(number));
    }
    return numbers.join(u'.');
}

void ServerSink::send(const QString& name, const EventParameters& parameters)
{
    // The clock is read before the lock is taken, so m_now runs on the caller's thread and outside
    // the lock. Trimming in the same locked step as the append keeps other threads from seeing
    // more than bufferLimit events.
    const QDateTime at = m_now();
    m_buffer.withLock([&](QList<Pending>& buffer) {
        buffer.append(Pending{name, parameters, at});
        trimToLimit(buffer);
    });
}

QList<ServerSink::Pending> ServerSink::buffered() const
{
    return m_buffer.copy();
}

// Escaping is left to jsonString() and jsonObject(); only the fixed field names and punctuation
// are literal. A QJsonObject for the whole body would sort its keys by name.
QByteArray ServerSink::batchBody(const QList<Pending>& events, const QDateTime& flushTime) const
{
    // Written by hand to keep the fields in their documented order.
    QByteArray body = "{\"install_id\":" + jsonString(m_installID) + ",\"app_version\":" + jsonString(m_appVersion)
                      + ",\"os\":" + jsonString(m_os) + ",\"events\":[";
    for (qsizetype index = 0; index < events.size(); ++index) {
        const Pending& event = events.at(index);
        // An event from 10.0 s flushed at 12.5 s has age 2500. If the clock was set back in
        // between, the difference is negative and is sent as 0.
        const qint64 age = std::max<qint64>(0, event.at.msecsTo(flushTime));
        if (index > 0)
            body += ',';
        body += "{\"name\":" + jsonString(event.name) + ",\"props\":" + jsonObject(event.props)
                + ",\"ms\":" + QByteArray::number(age) + '}';
    }
    body += "]}";
    return body;
}

std::optional<QCoro::Task<>> ServerSink::flush()
{
    // The upload starts on the thread that calls upload(), so a call from elsewhere is queued to
    // the sink's own thread. The caller then gets no task to await.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
        return std::nullopt;
    }

    // One flush time serves all batches, so the ages in different requests of a flush are
    // comparable.
    const QDateTime flushTime = m_now();
    // Taking the list and leaving an empty one is a single step under the lock, so two flushes
    // cannot take the same event, and senders are not held up while the bodies are built.
    QList<Pending> taken = m_buffer.withLock([](QList<Pending>& buffer) { return std::exchange(buffer, {}); });
    if (taken.isEmpty())
        return std::nullopt;

    QList<Chunk> chunks;
    // With 120 events this makes batches of 50, 50 and 20; mid() stops at the end of the list.
    // Each chunk keeps its events beside the encoded request so that they can be put back.
    for (qsizetype start = 0; start < taken.size(); start += batchSize) {
        Chunk chunk;
        chunk.events = taken.mid(start, batchSize);
        chunk.request.url = m_endpoint;
        chunk.request.method = "POST";
        chunk.request.headers = {{"Content-Type", "application/json"}};
        chunk.request.body = batchBody(chunk.events, flushTime);
        chunk.request.timeout = requestTimeout;
        chunks.append(std::move(chunk));
    }
    return upload(m_transport, QPointer<ServerSink>(this), std::move(chunks));
}

// Static and with parameters by value because the coroutine may outlive the sink: its frame then
// owns the transport and the chunks, and the QPointer turns null when the sink is destroyed.
QCoro::Task<> ServerSink::upload(std::shared_ptr<HTTPTransport> transport, QPointer<ServerSink> sink,
                                 QList<Chunk> chunks)
{
    // One request at a time; a batch that reached no server goes back for the next
    // flush unless the sink is gone, whatever the others do.
    for (const Chunk& chunk : std::as_const(chunks)) {
        const HTTPResult result = co_await transport->data(chunk.request);
        // Only a missing response counts as a failure, so an error status is not retried. The sink
        // is tested after the wait, as it may have been destroyed meanwhile.
        if (!result.response && sink)
            sink->putBack(chunk.events);
    }
}

void ServerSink::putBack(const QList<Pending>& events)
{
    m_buffer.withLock([&](QList<Pending>& buffer) {
        // Returned events go in front of those sent meanwhile, so trimming drops them first: 50
        // returned before 180 newer ones make 230, and 30 of the returned are lost. They keep
        // their original time, so their age goes on growing.
        buffer = events + buffer;
        trimToLimit(buffer);
    });
}

void ServerSink::flushAndWait()
{
    std::optional<QCoro::Task<>> upload = flush();
    if (!upload)
        return;
    // The application is quitting: give the last upload at most one second (lastUploadWait).
    QEventLoop loop;
    bool finished = false;
    // The loop is the context object, so the callback, which refers to locals of this method, is
    // not called once the wait has timed out and the loop is gone.
    QCoro::connect(std::move(*upload), &loop, [&] {
        finished = true;
        loop.quit();
    });
    // An upload that completes without suspending has already called quit(), which has no effect
    // on a loop not yet running; exec() would then sit out the full wait.
    if (finished)
        return;
    // The limit covers all batches of this flush together, not each one. The nested loop keeps
    // events flowing so that the requests can progress.
    QTimer::singleShot(m_lastUploadWait, &loop, &QEventLoop::quit);
    loop.exec();
}
