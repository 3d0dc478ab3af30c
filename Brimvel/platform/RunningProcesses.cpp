/*
 * Lists a process table folder once and collects the distinct command names of one user's
 * processes, passing over entries that vanish or cannot be read during the walk.
 */
#include "platform/RunningProcesses.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace RunningProcesses {

QSet<QString> namesOfCurrentUser()
{
    return namesOfUser(QStringLiteral("/proc"), quint32(::geteuid()));
}

QSet<QString> namesOfUser(const QString& procFolder, quint32 userID)
{
    QSet<QString> names;
    const QStringList entries = QDir(procFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& entry : entries) {
        bool isProcess = false;
        // Process folders are named by number: "1234" converts and is kept, "self" or "sys" does
        // not.
        entry.toLongLong(&isProcess);
        if (!isProcess)
            continue;
        const QString folder = procFolder + u'/' + entry;
        struct stat info {};
        // The folder's owner is taken as the process's owner, so other users' processes drop out
        // before their name is read.
        if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || quint32(info.st_uid) != userID)
            continue;
        QFile comm(folder + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        // The kernel keeps at most 15 bytes and a line feed.
        const QString name = QString::fromUtf8(comm.read(64)).trimmed();
        if (!name.isEmpty())
            names.insert(name);
    }
    return names;
}

} // namespace RunningProcesses
