#pragma once

#include <QSet>
#include <QString>

// The names of the programs the current user is running, read from the process table
// (/proc/<pid>/comm of every process the user owns). This machine's stand-in for the
// workspace's list of running applications: names are process names ("firefox-esr",
// "chrome"), not application titles.
namespace RunningProcesses {

QSet<QString> namesOfCurrentUser();

// The same over any process table folder and user id, for tests.
QSet<QString> namesOfUser(const QString& procFolder, quint32 userID);

} // namespace RunningProcesses
