#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

struct HTTPRequest {
    QUrl url;
    QByteArray method = "GET";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::milliseconds timeout{60'000};
};

struct HTTPResponse {
    int statusCode = 0;
    QByteArray body;
};

// The outcome of one exchange: a response (whatever its status), or what went wrong
// before one arrived (no network, refused, timed out, not HTTP).
struct HTTPResult {
    std::optional<HTTPResponse> response;
    QString error;
};

// Sends one HTTP request.
class HTTPTransport {
public:
    virtual ~HTTPTransport() = default;
    virtual QCoro::Task<HTTPResult> data(HTTPRequest request) = 0;
};

// Over a QNetworkAccessManager of its own, which keeps no cookies, cache or
// credentials beyond the process; a request waits at most `idleTimeout` for data
// (or the request's own time-out, when shorter). Lives on the thread that made it.
class NetworkTransport final : public HTTPTransport {
public:
    explicit NetworkTransport(std::chrono::milliseconds idleTimeout = std::chrono::seconds(15));
    ~NetworkTransport() override;

    QCoro::Task<HTTPResult> data(HTTPRequest request) override;

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::chrono::milliseconds m_idleTimeout;
};
