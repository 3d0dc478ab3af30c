#include "protection/signatures/SignatureThreatWatch.h"

#include "SignatureTestSupport.h"
#include "platform/PathRoots.h"
#include "protection/signatures/SignatureWatch.h"
#include "shared/NotificationScheduling.h"
#include "support/FixtureFiles.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

class RecordingNotifications final : public NotificationScheduling {
public:
    struct Posted {
        QString identifier;
        QString title;
        QString body;
        NotificationUserInfo userInfo;
    };
    QList<Posted> posted;

    QCoro::Task<Fallible<bool>> requestAuthorization() override { co_return Fallible<bool>(true); }
    QCoro::Task<bool> isAuthorized() override { co_return true; }
    QCoro::Task<> cancel(QString) override { co_return; }
    QCoro::Task<bool> isDenied() override { co_return false; }
    QCoro::Task<> registerCategories() override { co_return; }
    QCoro::Task<Fallible<>> schedule(QString identifier, QString title, QString body, NotificationUserInfo info,
                                     QString) override
    {
        posted.append({identifier, title, body, info});
        co_return Fallible<>();
    }
    QCoro::Task<Fallible<>> schedule(QString, QString, QString, QString, QDateTime) override { co_return Fallible<>(); }
};

void runEventsFor(int milliseconds, const std::function<bool()>& until = {})
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (until && until())
            return;
        QThread::msleep(10);
    }
}

// The application's watch for threats over a fixture home: a program matching our rules
// dropped into Downloads gives one finding and one notification, once.
TEST(SignatureThreatWatchTest, ADroppedMatchingProgramIsAnnouncedOnce)
{
    QTemporaryDir system;
    const PathRoots saved = PathRoots::current();
    PathRoots roots = saved;
    roots.home = TestEnvironment::home();
    roots.root = system.path();
    PathRoots::setCurrent(roots);
    QDir().mkpath(roots.inHome(u"Downloads"));
    QDir().mkpath(system.filePath(QStringLiteral("tmp")));

    RecordingNotifications notifications;
    {
        SignatureThreatWatch watch(notifications);
        watch.start();
        ASSERT_NE(watch.watcher(), nullptr);
        // The first start passes over every hot folder once; let it finish.
        runEventsFor(20000, [&] { return std::holds_alternative<SignatureStatus::Ready>(watch.watcher()->status().value); });
        ASSERT_TRUE(std::holds_alternative<SignatureStatus::Ready>(watch.watcher()->status().value));

        const QString dropped = roots.inHome(u"Downloads/installer.command");
        ASSERT_TRUE(FixtureFiles::write(dropped, "#!/bin/sh\necho " + testMarker() + "\n"));
        runEventsFor(20000, [&] { return !notifications.posted.isEmpty(); });
        ASSERT_EQ(notifications.posted.size(), 1);
        EXPECT_EQ(notifications.posted[0].title, QStringLiteral("Brimvel Protection"));
        EXPECT_EQ(notifications.posted[0].body, QStringLiteral("Known malware found: installer.command in ~/Downloads"));
        ASSERT_EQ(watch.watcher()->fileFindings().size(), 1);
        const QString id = watch.watcher()->fileFindings()[0].id();
        EXPECT_EQ(notifications.posted[0].identifier, QStringLiteral("protection-") + id);
        EXPECT_EQ(notifications.posted[0].userInfo.value(QStringLiteral("protectionFindingID")), id);

        // Written again with the same content: still one finding, no second notification.
        ASSERT_TRUE(FixtureFiles::write(dropped, "#!/bin/sh\necho " + testMarker() + "\n"));
        runEventsFor(5000);
        EXPECT_EQ(notifications.posted.size(), 1);
        EXPECT_EQ(watch.watcher()->fileFindings().size(), 1);
        watch.stop();
    }
    PathRoots::setCurrent(saved);
}

} // namespace
