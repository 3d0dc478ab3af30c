#pragma once

#include "FixtureFiles.h"
#include "maintenance/StartupCore.h"
#include "platform/PathRoots.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// A fake Mac tree in a temporary folder, copied from the recorded launch agents under
// tests/fixtures/maintenance/startup-tree: "home" is the user's home folder and "root"
// the file-system root, so ~/Library/LaunchAgents, /Library/LaunchAgents and
// /Library/LaunchDaemons hold the fixture's property lists.
class StartupTree {
public:
    StartupTree()
    {
        const QString source = QStringLiteral(BRIMVEL_TEST_FIXTURES "/maintenance/startup-tree");
        QDirIterator files(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString from = files.next();
            const QString to = m_dir.path() + from.mid(source.size());
            QDir().mkpath(QFileInfo(to).path());
            QFile::copy(from, to);
            QFile(to).setPermissions(QFile(from).permissions());
        }
        QDir().mkpath(m_dir.path() + QStringLiteral("/temp"));
    }

    PathRoots roots() const
    {
        return {m_dir.path() + QStringLiteral("/home"), m_dir.path() + QStringLiteral("/root"),
                m_dir.path() + QStringLiteral("/temp")};
    }
    QString userAgents() const { return m_dir.path() + QStringLiteral("/home/Library/LaunchAgents"); }
    QString allUsersAgents() const { return m_dir.path() + QStringLiteral("/root/Library/LaunchAgents"); }
    QString daemons() const { return m_dir.path() + QStringLiteral("/root/Library/LaunchDaemons"); }

    static QByteArray recorded(const char* name)
    {
        QFile file(QStringLiteral(BRIMVEL_TEST_FIXTURES "/maintenance/launchctl/") + QString::fromUtf8(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

    // What `launchctl print-disabled <domain>` printed on the recorded Mac: the system's
    // list for "system", the user's for any other domain.
    static QString recordedDisabled(const QString& domain)
    {
        return QString::fromUtf8(
            recorded(domain == u"system" ? "print-disabled-system.txt" : "print-disabled-gui.txt"));
    }

    // A startup core over this tree for user 501, with launchctl present and answering
    // with the recorded lists, and the test's runner, usage events and Trash.
    StartupCore::Deps coreDeps(PrivilegedRunning& runner, Analytics& analytics, SafeRemoving& remover) const
    {
        StartupCore::Deps deps;
        deps.scanner = StartupScanner(roots());
        deps.runner = &runner;
        deps.uid = 501;
        deps.printDisabled = [](QString domain) -> QCoro::Task<Fallible<QString>> {
            co_return recordedDisabled(domain);
        };
        deps.analytics = &analytics;
        deps.remover = &remover;
        deps.toolExists = [](const QString&) { return true; };
        return deps;
    }

private:
    QTemporaryDir m_dir;
};
