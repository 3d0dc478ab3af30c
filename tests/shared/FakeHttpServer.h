#pragma once

#include "Waits.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A small HTTP/1.1 server on the loopback interface for upload tests: it records every
// request and answers each with `status`, or keeps silent while `answers` is false.
class FakeHttpServer : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
    };

    FakeHttpServer();

    QUrl url(const QByteArray& path = "/v1/app/events") const;

    const QList<Request>& requests() const { return m_requests; }
    // Runs the event loop until `count` requests arrived or `timeoutMs` passed.
    bool waitForRequests(qsizetype count, int timeoutMs = Waits::patient);

    int status = 200;
    bool answers = true;

signals:
    void requestReceived();

private:
    void readFrom(QTcpSocket* socket);

    // Declared first so that they outlive the sockets, which the server owns.
    QHash<QTcpSocket*, QByteArray> m_pending;
    QList<Request> m_requests;
    QTcpServer m_server;
};
