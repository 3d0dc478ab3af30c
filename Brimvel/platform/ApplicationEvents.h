#pragma once

#include <QObject>
#include <QString>

// Application life-cycle notifications on the default NotificationCenter, with no
// object: the application is about to stop being the active one, and it is about
// to quit. Observers run on the main thread, before the change takes effect.
inline const QString applicationWillResignActiveNotification = QStringLiteral("applicationWillResignActive");
inline const QString applicationWillTerminateNotification = QStringLiteral("applicationWillTerminate");

// Turns the application object's signals into the notifications above: its
// aboutToQuit() into "applicationWillTerminate" and, in a GUI application, a change of
// applicationStateChanged(Qt::ApplicationState) away from the active state into
// "applicationWillResignActive".
class ApplicationEvents : public QObject {
    Q_OBJECT

public:
    // Bridges the running application once; later calls do nothing.
    static void install();

    // Bridges `application` (any object with those signals) for the life of the bridge.
    explicit ApplicationEvents(QObject* application);

private slots:
    void stateChanged(Qt::ApplicationState state);
    void aboutToQuit();

private:
    Qt::ApplicationState m_state = Qt::ApplicationActive;
};
