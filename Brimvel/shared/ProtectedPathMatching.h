#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>

// The protected-path test of the scans that walk the disk (clutter, signatures), with
// symbolic links resolved. Each entry loses one trailing "/" and is resolved (links
// followed, as far as the path exists); the tested path is resolved the same way on each
// call. A path is protected when it equals an entry or lies under the entry followed by
// "/"; the entry "/" covers every absolute path. Empty and relative entries are ignored
// (never resolved against the working directory), as are relative tested paths. The
// matchers are thread-safe.
namespace ProtectedPathMatching {

// True for a protected path.
std::function<bool(const QString&)> whitelistMatcher(const QStringList& entries);
// True when a protected entry lies strictly inside the given folder.
std::function<bool(const QString&)> whitelistChildMatcher(const QStringList& entries);
// What the protected entries are to a path: nothing, its cover (the path is an entry or
// lies inside one), or what it holds (an entry lies strictly inside it, and only that).
enum class Reach { none, covered, holds };
// The reach of each path, the path resolved once. Made for one pass over many paths: each
// folder on the way to a path is resolved once for the matcher's life (a look at the disk
// for whether it is a link, the folder above it already known), the item itself at each
// call. Copies share what they resolved.
class ReachMatcher {
public:
    ReachMatcher() = default;  // of no entries: none to every path
    explicit ReachMatcher(const QStringList& entries);

    Reach operator()(const QString& path) const;
    // The reach of the path `folder` + "/" + `names`, where `names` is what a walk of the
    // folder met below it (a walk never follows a link, so nothing it names is one): only
    // the folder is resolved, the names joined to it as they are. The path's own reach
    // while nothing the walk met has been swapped for a link since.
    Reach below(const QString& folder, QStringView names) const;
    // below() for many paths below one folder: the folder resolved once (empty when it is no
    // absolute path), then each path's reach from the names met below it.
    QString resolvedFolder(const QString& folder) const;
    Reach in(const QString& resolvedFolder, QStringView names) const;

private:
    class State;
    std::shared_ptr<const State> m_state;
};
// True for a path no removal takes: protected, or a folder that holds a protected entry
// (either matcher above; a reach that is not none). What a room whose removal tests with
// this matcher leaves in place is exactly what it drops when the protected paths change.
// Resolves as ReachMatcher does.
std::function<bool(const QString&)> keptMatcher(const QStringList& entries);
// The resolved form both matchers compare: links resolved as far as the path exists,
// the rest appended as written; empty for a relative or empty path.
QString resolvedPath(const QString& path);

} // namespace ProtectedPathMatching
