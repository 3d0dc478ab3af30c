#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>

// An X server of the test's own that every user of the machine may draw on; stopped at the end.
class OpenXServer {
public:
    bool start()
    {
        const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (server.isEmpty())
            return false;
        m_server.start(server, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                QStringLiteral("tcp")});
        if (!m_server.waitForStarted(30'000))
            return false;
        while (!m_server.canReadLine() && m_server.waitForReadyRead(30'000)) {
        }
        display = u':' + QString::fromLatin1(m_server.readLine()).trimmed();
        return display.size() > 1;
    }

    ~OpenXServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();  // the server this test started
            m_server.waitForFinished(10'000);
        }
    }

    QString display;

private:
    QProcess m_server;
};
