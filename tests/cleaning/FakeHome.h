#pragma once

#include "platform/PathRoots.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

// A fake machine for the junk tests, in a temporary folder: a home, a system root and a
// temporary folder, made current through PathRoots, and the user's Trash inside the fake
// home ($XDG_DATA_HOME points there while the fixture lives). Everything is put back and
// removed when it goes.
class FakeHome {
public:
    FakeHome();
    ~FakeHome();
    FakeHome(const FakeHome&) = delete;
    FakeHome& operator=(const FakeHome&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    const PathRoots& roots() const { return m_roots; }

    QString home(const QString& relative = {}) const;     // under the fake home
    QString system(const QString& absolute) const;         // under the fake system root
    QString trashFiles() const;                            // the fake home's Trash "files"
    QString trashInfo() const;

    // Writes `size` bytes at the path (made with its folders); the path is absolute.
    static bool file(const QString& path, qint64 size);
    static bool folder(const QString& path);
    // Sets the item's modification time (a folder's too), not following a link.
    static bool setModified(const QString& path, const QDateTime& time);

private:
    QTemporaryDir m_dir;
    PathRoots m_roots;
    PathRoots m_previous;
    QByteArray m_previousDataHome;
};
