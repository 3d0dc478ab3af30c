#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Groups of the cgroup v2 hierarchy for the administrator helper's tests: the helper is
// started in a group a user may write, as the password prompt leaves it in the group of
// whoever asked for it.

// The group a process's /proc/<pid>/cgroup text names ("/brimvel-batch-..."); empty when
// it names none of the unified hierarchy.
QString groupOf(const QByteArray& cgroupText);

// Where the cgroup v2 hierarchy is mounted; empty where it is not.
QString unifiedMountPoint();

// The user a delegated group is handed to.
constexpr unsigned int otherUser = 65534;

// Runs the shell line as another user (`otherUser`), with the variables given, until it
// ends (two minutes at most: then it is ended, said on the error output, and -1 returned);
// its exit status.
int runAsTheUser(const QString& line, const QStringList& variables = {});

// A group of the cgroup v2 hierarchy delegated to a user, as a desktop gives each user
// its session's: in a group of this test's (root's), the group "user" with its folder and
// the control files delegation hands over (cgroup.procs, cgroup.threads,
// cgroup.subtree_control) the user's; in it, "app" and "other", made by the user itself, so
// every file of theirs is the user's. Whatever runs in any of them is killed, and the groups
// removed, when it goes.
//
// With `handingDownAController`, "brimvel-test-..." hands the first controller the
// hierarchy offers down to the groups below it, as a systemd user slice does: it then
// takes no process of its own. Each group above it that did not hand that controller down
// does so until the group goes (a lock on the hierarchy's root keeps other tests that do
// this waiting meanwhile), so the machine's groups are left as they were.
class DelegatedGroup {
public:
    explicit DelegatedGroup(bool handingDownAController = false);
    ~DelegatedGroup();
    DelegatedGroup(const DelegatedGroup&) = delete;
    DelegatedGroup& operator=(const DelegatedGroup&) = delete;

    QString why() const { return m_why; }
    bool made() const { return m_why.isEmpty(); }
    QString top() const { return m_top; }
    QString delegated() const { return m_top + QStringLiteral("/user"); }
    QString app() const { return delegated() + QStringLiteral("/app"); }
    QString other() const { return delegated() + QStringLiteral("/other"); }
    // A group's path in the hierarchy, as /proc/<pid>/cgroup names it.
    static QString named(const QString& folder) { return folder.mid(unifiedMountPoint().size()); }

private:
    bool handDownAController(const QString& mount, const QString& ownGroup);

    QString m_top;
    QString m_why;
    int m_hierarchy = -1;   // the hierarchy's root, locked while a controller is handed down
    QByteArray m_controller;
    QStringList m_handing;  // the groups above that hand it down for this test, the deepest first
};
