#include "platform/ApplicationEvents.h"
#include "platform/NotificationCenter.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Stands in for the GUI application object and its two signals.
class FakeApplication : public QObject {
    Q_OBJECT
signals:
    void applicationStateChanged(Qt::ApplicationState state);
    void aboutToQuit();
};

QStringList postedNames(const QSignalSpy& spy)
{
    QStringList names;
    for (const QList<QVariant>& arguments : spy)
        names.append(arguments.at(0).toString());
    return names;
}

TEST(ApplicationEvents, LeavingTheActiveStateAndQuittingAreAnnounced)
{
    FakeApplication application;
    new ApplicationEvents(&application);
    QSignalSpy posted(&NotificationCenter::defaultCenter(), &NotificationCenter::posted);

    // No active state was signalled before this, yet a post is expected: a new ApplicationEvents
    // counts the application as active.
    emit application.applicationStateChanged(Qt::ApplicationInactive);
    emit application.applicationStateChanged(Qt::ApplicationHidden);  // was not active: nothing new
    emit application.applicationStateChanged(Qt::ApplicationActive);
    emit application.applicationStateChanged(Qt::ApplicationSuspended);
    emit application.aboutToQuit();

    EXPECT_EQ(postedNames(posted), (QStringList{applicationWillResignActiveNotification,
                                                applicationWillResignActiveNotification,
                                                applicationWillTerminateNotification}));
}

TEST(ApplicationEvents, InstallsOnceOnTheRunningApplication)
{
    ApplicationEvents::install();
    ApplicationEvents::install();
    // Looks only at direct children, so a second install that added another object under the
    // application would make this two.
    EXPECT_EQ(QCoreApplication::instance()->findChildren<ApplicationEvents*>(QString(), Qt::FindDirectChildrenOnly).size(),
              1);
}

} // namespace

#include "ApplicationEventsTest.moc"
