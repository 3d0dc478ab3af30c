/*
 * Resolves the entries once, when the predicate is made, and the tested path at each call, then
 * compares them as text.
 */
#include "shared/ProtectedPathMatcher.h"

#include "shared/ProtectedPaths.h"

#include <QDir>
#include <QFileInfo>

namespace ProtectedPathMatcher {

QString resolved(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

std::function<bool(const QString&)> make(const QStringList& entries)
{
    if (entries.isEmpty())
        return [](const QString&) { return false; };
    QStringList resolvedEntries;
    for (QString entry : entries) {
        if (entry.size() > 1 && entry.endsWith(u'/'))
            entry.chop(1);
        // An empty entry would protect every absolute path: isProtected would find the path's
        // leading "/" right after zero matched characters.
        if (!entry.isEmpty())
            resolvedEntries.append(resolved(entry));
    }
    return [resolvedEntries](const QString& path) {
        return ProtectedPaths::isProtected(resolved(path), resolvedEntries);
    };
}

} // namespace ProtectedPathMatcher
