/*
 * Builds a small branch of the cgroup v2 hierarchy below the test's own group and gives part of it
 * to an unprivileged user. The constructor finds the mount and its own group, makes a top group as
 * root, may switch a controller on along the path, hands one folder over and lets the user make
 * two groups inside. A step that fails leaves its reason in m_why and ends the construction. The
 * destructor undoes what was done from m_top, m_handing and m_hierarchy.
 */
#include "DelegatedGroup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// How long a shell line of the user's, and the groups' end, are waited for.
constexpr int userLineWaitMs = 120'000;

bool writeTo(const QString& path, const QByteArray& text)
{
    QFile file(path);
    // QFile buffers what is written, so a value the kernel refuses for a control file shows up at
    // flush(), not at write().
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.flush();
}

QList<QByteArray> wordsOf(const QString& path)
{
    QFile file(path);
    // The line end is stripped before the split. An empty file gives one empty word rather than an
    // empty list, so callers check the first word too.
    return file.open(QIODevice::ReadOnly) ? file.readAll().simplified().split(' ') : QList<QByteArray>();
}

bool populated(const QString& group)
{
    QFile events(group + u"/cgroup.events"_s);
    // The kernel counts the processes of the groups below as well, so asking the top group is
    // enough. A file that cannot be opened counts as not populated.
    return events.open(QIODevice::ReadOnly) && events.readAll().contains("populated 1");
}

void removeGroups(const QString& group)
{
    // The kernel refuses to remove a group that still has groups below it, so the children go
    // first. The control files need no deleting: rmdir takes them along.
    for (const QString& child : QDir(group).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        removeGroups(group + u'/' + child);
    QDir().rmdir(group);
}

} // namespace

QString groupOf(const QByteArray& cgroupText)
{
    for (const QByteArray& line : cgroupText.split('\n')) {
        // The unified hierarchy's line has the number 0 and no controller names: "0::/a/b" gives
        // "/a/b".
        if (line.startsWith("0::"))
            return QString::fromUtf8(line.mid(3));
    }
    return {};
}

QString unifiedMountPoint()
{
    QFile table(u"/proc/self/mountinfo"_s);
    if (!table.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The number of optional fields before the dash varies, so the type is found from the
        // dash. In "30 23 0:26 / /sys/fs/cgroup rw shared:4 - cgroup2 cgroup2 rw" the dash is
        // field 7, the type field 8 and the mount point field 4. A mount showing just a part of
        // the hierarchy (field 3 not "/") is passed over.
        const qsizetype dash = fields.indexOf("-");
        if (dash > 4 && dash + 1 < fields.size() && fields[dash + 1] == "cgroup2" && fields[3] == "/")
            return QString::fromUtf8(fields[4]);
    }
    return {};
}

int runAsTheUser(const QString& line, const QStringList& variables)
{
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Split at the first "=" alone: "A=b=c" sets A to "b=c".
    for (const QString& variable : variables)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    shell.setProcessEnvironment(environment);
    shell.start(u"setpriv"_s, {u"--reuid=%1"_s.arg(otherUser), u"--regid=%1"_s.arg(otherUser), u"--clear-groups"_s,
                               u"--"_s, u"/bin/sh"_s, u"-c"_s, line});
    // Until it ends, however long a machine kept busy takes over many groups (a thousand
    // made one below the other take seconds); a shell that hangs is ended and said.
    if (!shell.waitForFinished(userLineWaitMs)) {
        std::fprintf(stderr, "the user's shell line did not end within %d s: %s\n", userLineWaitMs / 1000,
                     qPrintable(line));
        shell.kill();
        shell.waitForFinished(10'000);
        return -1;
    }
    return shell.exitCode();
}

DelegatedGroup::DelegatedGroup(bool handingDownAController)
{
    const QString mount = unifiedMountPoint();
    QFile own(u"/proc/self/cgroup"_s);
    QString ownGroup;
    if (own.open(QIODevice::ReadOnly))
        ownGroup = groupOf(own.readAll());
    // Returning here leaves m_top empty, which tells the destructor there is nothing to undo.
    if (::geteuid() != 0 || mount.isEmpty() || ownGroup.isEmpty()
        || QStandardPaths::findExecutable(u"setpriv"_s).isEmpty()) {
        m_why = u"no cgroup v2 hierarchy to delegate a group in, or not root"_s;
        return;
    }
    m_top = QDir::cleanPath(mount + ownGroup) + u"/brimvel-test-"_s
            + QUuid::createUuid().toString(QUuid::Id128).left(16);
    if (!QDir().mkdir(m_top)) {
        m_why = u"no group can be made below this test's own"_s;
        return;
    }
    // When this fails halfway, m_handing already lists the groups that were changed, and the
    // destructor still puts them back.
    if (handingDownAController && !handDownAController(mount, ownGroup)) {
        m_why = u"no controller can be handed down to the groups below this test's own"_s;
        return;
    }
    const QByteArray delegated = QFile::encodeName(this->delegated());
    bool handed = QDir().mkdir(this->delegated());
    for (const char* file : {"", "/cgroup.procs", "/cgroup.threads", "/cgroup.subtree_control"})
        handed = handed && ::chown((delegated + file).constData(), otherUser, otherUser) == 0;
    // The paths are put into the line here, before the shell sees it. Since the user runs mkdir,
    // the kernel makes that user the owner of the new groups' files.
    if (!handed || runAsTheUser(u"mkdir \"$1\" \"$2\""_s.replace(u"$1"_s, app()).replace(u"$2"_s, other())) != 0)
        m_why = u"the group could not be delegated"_s;
}

DelegatedGroup::~DelegatedGroup()
{
    if (m_top.isEmpty())
        return;
    // Everything in it goes, frozen or not; then its groups, the deepest first.
    QFile kill(m_top + u"/cgroup.kill"_s);
    if (kill.open(QIODevice::WriteOnly))
        kill.write("1");
    kill.close();
    QElapsedTimer timer;
    timer.start();
    // The kill is not awaited by the write, and a group that still holds processes cannot be
    // removed, so this polls until the branch is empty or the time is up.
    while (timer.elapsed() < userLineWaitMs && populated(m_top))
        QThread::msleep(20);
    removeGroups(m_top);
    // Deepest first, as the kernel refuses to withdraw a controller from a group while one below
    // it still hands it down. The test's own groups had to go before for the same reason.
    for (const QString& group : std::as_const(m_handing))
        writeTo(group + u"/cgroup.subtree_control"_s, "-" + m_controller);
    // Closing releases the lock, so it comes after the controllers are withdrawn: the next holder
    // must find the groups as they were.
    if (m_hierarchy >= 0)
        ::close(m_hierarchy);
}

bool DelegatedGroup::handDownAController(const QString& mount, const QString& ownGroup)
{
    // The descriptor stays open in m_hierarchy because the lock lasts as long as it does. flock()
    // blocks while another test holds it.
    m_hierarchy = ::open(QFile::encodeName(mount).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_hierarchy < 0 || ::flock(m_hierarchy, LOCK_EX) != 0)
        return false;
    const QList<QByteArray> offered = wordsOf(mount + u"/cgroup.controllers"_s);
    if (offered.isEmpty() || offered.front().isEmpty())
        return false;
    m_controller = offered.front();
    // Lists the path from the root down: "/a/b" gives the mount, mount/a and mount/a/b. A group
    // can hand down just what its parent hands to it, so the loop below must go in this order.
    QStringList above{mount};
    for (const QString& name : ownGroup.split(u'/', Qt::SkipEmptyParts))
        above << above.back() + u'/' + name;
    for (const QString& group : std::as_const(above)) {
        // Groups that already hand it down stay out of m_handing, otherwise the destructor would
        // switch off what the machine had on.
        if (wordsOf(group + u"/cgroup.subtree_control"_s).contains(m_controller))
            continue;
        if (!writeTo(group + u"/cgroup.subtree_control"_s, "+" + m_controller))
            return false;
        m_handing.prepend(group);
    }
    return writeTo(m_top + u"/cgroup.subtree_control"_s, "+" + m_controller);
}

