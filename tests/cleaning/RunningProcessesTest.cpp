/*
 * Checks the lookup of process names against a made-up table in a temporary folder, then against
 * the real /proc, where the test must find itself.
 */
#include "platform/RunningProcesses.h"

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(RunningProcesses, ReadsTheNamesOfTheUsersProcessesFromTheTable)
{
    QTemporaryDir proc;
    const auto write = [&](const QString& relative, const QByteArray& text) {
        QDir().mkpath(QFileInfo(proc.filePath(relative)).path());
        QFile file(proc.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write("120/comm", "firefox-esr\n");
    write("121/comm", "Web Content\n");
    // A folder whose name is no number, a blank name and a missing comm file must each add nothing
    // to the set.
    write("self/comm", "not-a-process\n");
    write("122/comm", "\n");
    write("123/status", "no name here");

    const QSet<QString> names = RunningProcesses::namesOfUser(proc.path(), quint32(::geteuid()));
    EXPECT_EQ(names, (QSet<QString>{QStringLiteral("firefox-esr"), QStringLiteral("Web Content")}));
    // The test's own user owns the folders made above, so the next user id matches none.
    EXPECT_TRUE(RunningProcesses::namesOfUser(proc.path(), quint32(::geteuid()) + 1).isEmpty());
}

TEST(RunningProcesses, TheRealTableHoldsThisTest)
{
    QFile self(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    // The kernel ends comm with a newline, hence the trim.
    EXPECT_TRUE(RunningProcesses::namesOfCurrentUser().contains(QString::fromUtf8(self.readAll()).trimmed()));
}

} // namespace
