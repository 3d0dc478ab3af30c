#pragma once

#include "FixtureFiles.h"
#include "TestEnvironment.h"
#include "platform/ProcessSeal.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>

#include <grp.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

// The user that the tests' programs of the user's, and the application they start as a user,
// run as; and what a program of any user may read of a process.
namespace UserPrograms {

inline constexpr uid_t nobody = 65534;

// What /proc/<pid>/status, which every user may read, says after "<name>" ("Gid:" gives the
// real, effective, saved and file-system group: "65534 995 995 995"); empty when it cannot
// be read.
inline QByteArray statusOf(qint64 pid, const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).simplified();
    }
    return {};
}

// Why this test cannot start `program` as the user nobody, set-group-ID to the
// application's group as a build run as root gives it: the test does not run as root, there
// is no setpriv, the build is a user's (no group given), or the build tree is on a disk
// mounted nosuid (where no program starts set-ID). Empty when it can, or when the program
// cannot be looked at: whether it is there with its group and bit is the caller's to check.
inline QString whyNoSetIdStart(const QString& program)
{
    if (::geteuid() != 0)
        return QStringLiteral("the application runs as another user than the test");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return QStringLiteral("no setpriv to start the application as a user");
    struct stat built {};
    struct statvfs mount {};
    if (::stat(QFile::encodeName(program).constData(), &built) != 0
        || ::statvfs(QFile::encodeName(program).constData(), &mount) != 0)
        return {};
    if (built.st_uid != 0 || !::getgrnam(ProcessSeal::startGroup))
        return QStringLiteral("the build gives the application its group only when it runs as root");
    if (mount.f_flag & ST_NOSUID)
        return QStringLiteral("the build tree is on a disk mounted nosuid, where no program starts set-ID");
    return {};
}

// Reads the process's output into `read` until it holds a whole line that begins with
// `text`, for `waitMs` at most; whether it does.
inline bool waitForLine(QProcess& process, QByteArray& read, const QByteArray& text, int waitMs = 120'000)
{
    const auto hasLine = [&read, &text] {
        const qsizetype at = read.indexOf(text);
        return at >= 0 && (at == 0 || read.at(at - 1) == '\n') && read.indexOf('\n', at) >= 0;
    };
    QElapsedTimer waited;
    waited.start();
    while (!hasLine() && waited.elapsed() < waitMs) {
        if (!process.waitForReadyRead(100) && process.state() != QProcess::Running)
            break;
        read += process.readAll();
    }
    read += process.readAll();
    return hasLine();
}

// A home folder for the user nobody at `home`, every folder above it in the test's own
// folder open to be passed; whether it was made.
inline bool makeHome(const QString& home)
{
    for (QString folder = QFileInfo(home).path(); folder.startsWith(TestEnvironment::root());
         folder = QFileInfo(folder).path()) {
        if (!FixtureFiles::setMode(folder, 0755))
            return false;
    }
    return QDir().mkpath(home) && ::chown(QFile::encodeName(home).constData(), nobody, nobody) == 0
           && FixtureFiles::setMode(home, 0700);
}

// The environment of a program the user nobody starts with `home` as its home (and its
// runtime folder), on the offscreen platform.
inline QProcessEnvironment environment(const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

} // namespace UserPrograms
