#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The protected-path test of scans that look at real files (the signature scanner, the
// Clutter scans): links are resolved on both sides before comparing, so a protected
// folder also covers what is reached through a link to it.
namespace ProtectedPathMatcher {

// A predicate over paths, callable from any thread. With no entries it is always false.
// Otherwise each entry loses one trailing "/" and its symbolic links are resolved (an
// entry that does not exist stays as written); a tested path, resolved the same way, is
// protected when it equals an entry or begins with an entry followed by "/".
std::function<bool(const QString&)> make(const QStringList& entries);

// A path with its symbolic links resolved, or the path itself (cleaned) when it does not exist.
QString resolved(const QString& path);

} // namespace ProtectedPathMatcher
