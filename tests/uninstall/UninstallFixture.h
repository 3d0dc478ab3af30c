#pragma once

#include "FixtureFiles.h"
#include "platform/PathRoots.h"
#include "platform/SafeRemoval.h"
#include "platform/ToolRunning.h"
#include "shared/AnalyticsSink.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <QCoroTask>
#include <QCoroTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

// A fake Mac in a temporary folder: "<root>/Applications", "<root>/Library/…" and a home
// with its own "Applications" and "Library".
class MacTree {
    QTemporaryDir m_dir;

public:
    QString root;
    QString home;

    MacTree() : MacTree(QString()) {}
    // In a folder made from the template (QTemporaryDir's), the default one when empty.
    explicit MacTree(const QString& folderTemplate)
        : m_dir(folderTemplate.isEmpty() ? QTemporaryDir() : QTemporaryDir(folderTemplate))
    {
        EXPECT_TRUE(m_dir.isValid());
        root = m_dir.filePath(QStringLiteral("mac"));
        home = m_dir.filePath(QStringLiteral("mac/Users/me"));
        QDir().mkpath(root + QStringLiteral("/Applications"));
        QDir().mkpath(home + QStringLiteral("/Applications"));
        QDir().mkpath(home + QStringLiteral("/Library"));
    }

    PathRoots roots() const { return PathRoots{home, root, m_dir.filePath(QStringLiteral("tmp"))}; }
    QString applications() const { return root + QStringLiteral("/Applications"); }
    QString homeApplications() const { return home + QStringLiteral("/Applications"); }
    QString library(const QString& relative) const { return home + QStringLiteral("/Library/") + relative; }
    QString systemLibrary(const QString& relative) const { return root + QStringLiteral("/Library/") + relative; }

    // An XML property list with the given text values.
    static QByteArray infoPlist(const QList<std::pair<QString, QString>>& values, const QString& extra = {})
    {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                         "<plist version=\"1.0\"><dict>\n";
        for (const auto& [key, value] : values) {
            xml += "<key>" + key.toHtmlEscaped().toUtf8() + "</key><string>" + value.toHtmlEscaped().toUtf8()
                   + "</string>\n";
        }
        xml += extra.toUtf8();
        xml += "</dict></plist>\n";
        return xml;
    }

    // A bundle "<folder>/<fileName>" with an executable of `bytes` bytes and, unless
    // `info` is empty, a Contents/Info.plist.
    QString bundle(const QString& folder, const QString& fileName, const QByteArray& info, qint64 bytes = 4096) const
    {
        const QString path = folder + u'/' + fileName;
        EXPECT_TRUE(FixtureFiles::write(path + QStringLiteral("/Contents/MacOS/") + fileName.section(u'.', 0, 0), bytes));
        if (!info.isEmpty()) {
            EXPECT_TRUE(FixtureFiles::write(path + QStringLiteral("/Contents/Info.plist"), info));
        }
        return path;
    }

    // The usual bundle: CFBundleName and CFBundleIdentifier.
    QString app(const QString& folder, const QString& name, const QString& identifier, qint64 bytes = 4096) const
    {
        return bundle(folder, name + QStringLiteral(".app"),
                      infoPlist({{QStringLiteral("CFBundleName"), name}, {QStringLiteral("CFBundleIdentifier"), identifier}}),
                      bytes);
    }

    static bool file(const QString& path, qint64 bytes = 1000) { return FixtureFiles::write(path, bytes); }
};

// A ToolRunning for mdls: answers from a table of bundle paths, remembers every call.
// A path marked as hanging answers as the real runner does when it kills a child at
// the time limit: no exit status, whatever it printed so far.
class FakeMdls : public ToolRunning {
public:
    struct Call {
        QString executable;
        QStringList arguments;
        double timeLimit = 0;
    };

    QHash<QString, QByteArray> outputs;  // by bundle path; missing: "(null)"
    QStringList hanging;                 // paths whose mdls never ends
    QStringList unstartable;             // paths whose mdls cannot be started
    int delayMs = 0;                     // each run takes this long
    QList<Call> calls;

    QCoro::Task<ToolResult> run(QString executable, QStringList arguments, QByteArray, double timeLimit) override
    {
        calls.append({executable, arguments, timeLimit});
        if (delayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
        const QString path = arguments.value(3);
        if (unstartable.contains(path))
            co_return ToolResult{std::nullopt, {}, {}};
        if (hanging.contains(path))
            co_return ToolResult{std::nullopt, QByteArray("123456"), {}};
        co_return ToolResult{0, outputs.value(path, QByteArray("(null)\n")), {}};
    }
};

// A SafeRemoving that moves through the real removal step into the test's own Trash,
// unless the item's name is listed as failing; remembers every target.
class ScriptedRemover : public SafeRemoving {
public:
    QStringList failingNames;  // display names whose move fails with EACCES
    int failOnCall = -1;       // the call (counted from 0) that fails with EACCES
    // Called before each move, on the removing thread.
    std::function<void(const RemovalTarget&)> beforeMove;

    Fallible<QString> moveToTrash(const RemovalTarget& target) override
    {
        qsizetype call = 0;
        {
            QMutexLocker lock(&m_mutex);
            call = m_targets.size();
            m_targets.append(target);
        }
        if (beforeMove)
            beforeMove(target);
        if (failingNames.contains(target.displayName()) || call == failOnCall)
            return Failure::fromErrno(13);
        return SafeRemoval::moveToTrash(target);
    }
    Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget&) override
    {
        ADD_FAILURE() << "the Uninstaller never deletes for good";
        return Failure::fromErrno(1);
    }

    QList<RemovalTarget> targets() const
    {
        QMutexLocker lock(&m_mutex);
        return m_targets;
    }

private:
    mutable QMutex m_mutex;
    QList<RemovalTarget> m_targets;
};

// An analytics sink that keeps every event.
class EventRecorder : public AnalyticsSink {
public:
    QList<std::pair<QString, EventParameters>> events;
    void send(const QString& name, const EventParameters& parameters) override { events.append({name, parameters}); }
};
