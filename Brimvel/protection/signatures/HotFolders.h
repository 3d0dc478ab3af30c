#pragma once

#include "shared/FileOrigin.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A watched folder and the origin given to files found in it.
struct WatchRoot {
    QString path;
    FileOrigin origin;
    bool operator==(const WatchRoot&) const = default;
};

// The folders where downloads and dropped programs land.
namespace HotFolders {

// The six hot folders, in this order, each in canonical form: home/Downloads
// (downloads), home/Desktop (desktop), the system's temporary folder (temporary), the
// per-user temporary folder (temporary), /Users/Shared (shared), home/Library/Application
// Support (appSupport). `systemRoot` is the prefix of absolute system paths (PathRoots).
QList<WatchRoot> roots(const QString& home, const QString& tmpDir, const QString& systemRoot = QString());

// The origin of the most specific root that holds the path (equal, or under it
// followed by "/"); the first in order among equally long ones. Nothing when none does.
std::optional<FileOrigin> origin(const QString& path, const QList<WatchRoot>& roots);

// The canonical form: trailing slashes dropped, links resolved; a path that cannot be
// resolved stays as written, with "/private" put before /var, /tmp and /etc.
QString realPath(const QString& path);

} // namespace HotFolders

// Lets changed paths settle: a path is released after 2 s without a new event, or 30 s
// after its first event at the latest.
class PathDebouncer {
public:
    static constexpr double quietSeconds = 2.0;
    static constexpr double longestSeconds = 30.0;

    void add(const QStringList& paths, const QDateTime& at);
    // The paths that are due, sorted; they leave the debouncer.
    QStringList due(const QDateTime& now);
    bool isEmpty() const { return m_pending.isEmpty(); }
    void clear() { m_pending.clear(); }
    qsizetype size() const { return m_pending.size(); }

private:
    struct Times {
        QDateTime first;
        QDateTime last;
    };
    QHash<QString, Times> m_pending;
};
