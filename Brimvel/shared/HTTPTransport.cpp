/*
 * Sends a request as a coroutine that suspends until the reply finishes, then returns either a
 * response or an error text.
 */
#include "shared/HTTPTransport.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoroNetworkReply>

NetworkTransport::NetworkTransport(std::chrono::milliseconds idleTimeout)
    : m_manager(std::make_unique<QNetworkAccessManager>()), m_idleTimeout(idleTimeout)
{
    m_manager->setCache(nullptr);
}

NetworkTransport::~NetworkTransport() = default;

QCoro::Task<HTTPResult> NetworkTransport::data(HTTPRequest request)
{
    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : std::as_const(request.headers))
        networkRequest.setRawHeader(name, value);
    // The shorter limit wins: a 60 s request under a 15 s idle limit gets 15 s.
    networkRequest.setTransferTimeout(int(std::min(request.timeout, m_idleTimeout).count()));

    // The QPointer becomes null if the reply is destroyed during the wait, which the check below
    // relies on.
    QPointer<QNetworkReply> reply = m_manager->sendCustomRequest(networkRequest, request.method, request.body);
    co_await qCoro(reply.data()).waitForFinished();

    HTTPResult result;
    if (!reply) {
        result.error = QStringLiteral("The request was cancelled.");
        co_return result;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status code means a server answered, so a 404 is a response, not an error.
    if (status.isValid())
        result.response = HTTPResponse{status.toInt(), reply->readAll()};
    else
        result.error = reply->errorString();
    reply->deleteLater();
    co_return result;
}
