#pragma once

#include "shared/AnalyticsSink.h"
#include "shared/HTTPTransport.h"
#include "shared/Locked.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class NotificationCenter;
class UserDefaults;

// Usage events for the maker's own events endpoint. send() only records the event
// with its time in a small buffer (at most 200; beyond that the oldest are dropped);
// every 30 seconds, when the application resigns active and when it quits, flush()
// empties the buffer and posts it in batches of at most 50 events, one request after
// another:
//   {"install_id":"…","app_version":"1.0.0","os":"12.0.0",
//    "events":[{"name":"roomOpened","props":{"room":"clutter"},"ms":2500}]}
// where "ms" is the event's age at the flush. A batch that reaches no server goes back
// to the front of the buffer for the next flush; any HTTP answer counts as delivered.
// Nothing is written to disk. send() may be called from any thread; the sink itself
// lives on the thread that made it (the main thread).
class ServerSink : public QObject, public AnalyticsSink {
    Q_OBJECT

public:
    static constexpr qsizetype bufferLimit = 200;
    static constexpr qsizetype batchSize = 50;
    static constexpr std::chrono::milliseconds flushInterval{30'000};
    static constexpr std::chrono::milliseconds requestTimeout{60'000};
    static constexpr std::chrono::milliseconds quitWait{1'000};

    // The user default that may name another endpoint (an absolute http or https address).
    static inline const QString endpointOverrideKey = QStringLiteral("BrimvelEventsEndpoint");

    struct Deps {
        QString installID;
        QString appVersion;
        QString os;
        QUrl endpoint;
        std::shared_ptr<HTTPTransport> transport;         // empty: a NetworkTransport
        std::function<QDateTime()> now;                   // empty: the current time; any thread
        std::chrono::milliseconds interval = flushInterval;
        std::chrono::milliseconds lastUploadWait = quitWait;  // what the quit gives the last upload
        NotificationCenter* notifications = nullptr;      // empty: the default centre
    };

    explicit ServerSink(Deps deps, QObject* parent = nullptr);
    ~ServerSink() override;

    // The production sink: the endpoint from the standard defaults' override or the
    // built-in one, the install identity, the version and the system's version.
    static std::shared_ptr<ServerSink> live();
    // The endpoint `defaults` selects: its override when that is an absolute http or
    // https address, else the built-in endpoint.
    static QUrl endpointFrom(const UserDefaults& defaults);
    static QUrl builtInEndpoint();
    // The running system's version as "major.minor.patch" ("12" reads "12.0.0").
    static QString osVersion();

    void send(const QString& name, const EventParameters& parameters) override;

    // Starts uploading everything buffered and returns the upload, which callers may
    // await or drop; nothing when the buffer was empty. Called off the sink's thread,
    // it hands the flush to that thread and returns nothing.
    std::optional<QCoro::Task<>> flush();

    // What is waiting for the next flush, oldest first.
    struct Pending {
        QString name;
        EventParameters props;
        QDateTime at;
        bool operator==(const Pending&) const = default;
    };
    QList<Pending> buffered() const;

    // One request body for `events`, aged at `flushTime`.
    QByteArray batchBody(const QList<Pending>& events, const QDateTime& flushTime) const;

private:
    struct Chunk {
        QList<Pending> events;
        HTTPRequest request;
    };

    static QCoro::Task<> upload(std::shared_ptr<HTTPTransport> transport, QPointer<ServerSink> sink,
                                QList<Chunk> chunks);
    void putBack(const QList<Pending>& events);
    void flushAndWait();

    QString m_installID;
    QString m_appVersion;
    QString m_os;
    QUrl m_endpoint;
    std::shared_ptr<HTTPTransport> m_transport;
    std::function<QDateTime()> m_now;
    std::chrono::milliseconds m_lastUploadWait;
    Locked<QList<Pending>> m_buffer;
    QTimer m_timer;
};
