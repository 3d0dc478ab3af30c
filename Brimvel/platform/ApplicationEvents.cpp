#include "platform/ApplicationEvents.h"

#include "platform/NotificationCenter.h"

#include <QCoreApplication>

ApplicationEvents::ApplicationEvents(QObject* application) : QObject(application)
{
    const QMetaObject* meta = application->metaObject();
    // The state signal belongs to the GUI application, which this layer does not link;
    // it is found by name so that a console process simply has none.
    if (meta->indexOfSignal("applicationStateChanged(Qt::ApplicationState)") >= 0)
        connect(application, SIGNAL(applicationStateChanged(Qt::ApplicationState)), this,
                SLOT(stateChanged(Qt::ApplicationState)));
    if (meta->indexOfSignal("aboutToQuit()") >= 0)
        connect(application, SIGNAL(aboutToQuit()), this, SLOT(aboutToQuit()));
}

void ApplicationEvents::install()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || application->findChild<ApplicationEvents*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new ApplicationEvents(application);
}

void ApplicationEvents::stateChanged(Qt::ApplicationState state)
{
    const bool wasActive = m_state == Qt::ApplicationActive;
    m_state = state;
    if (wasActive && state != Qt::ApplicationActive)
        NotificationCenter::defaultCenter().post(applicationWillResignActiveNotification);
}

void ApplicationEvents::aboutToQuit()
{
    NotificationCenter::defaultCenter().post(applicationWillTerminateNotification);
}
