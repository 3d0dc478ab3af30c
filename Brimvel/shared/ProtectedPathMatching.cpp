#include "shared/ProtectedPathMatching.h"

#include <QDir>
#include <QFileInfo>
#include <QList>

namespace ProtectedPathMatching {

QString resolvedPath(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return {};
    const QString clean = QDir::cleanPath(path);
    QString existing = clean;
    QString rest;
    for (;;) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty()) {
            if (rest.isEmpty())
                return canonical;
            return canonical == u"/" ? u'/' + rest : canonical + u'/' + rest;
        }
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash < 0)
            return clean;
        const QString name = existing.mid(slash + 1);
        rest = rest.isEmpty() ? name : name + u'/' + rest;
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
        if (existing == u"/" && QFileInfo(existing).canonicalFilePath().isEmpty())
            return clean;
    }
}

namespace {

// An entry of the protected list, ready for comparison.
struct Entry {
    QString path;  // resolved, without a trailing "/"
    bool coversAll = false;  // the entry "/"
};

QList<Entry> normalised(const QStringList& entries)
{
    QList<Entry> result;
    for (QString entry : entries) {
        if (entry == u"/") {
            result.append({QStringLiteral("/"), true});
            continue;
        }
        if (entry.endsWith(u'/'))
            entry.chop(1);
        const QString resolved = resolvedPath(entry);
        if (resolved.isEmpty())
            continue;
        result.append({resolved, resolved == u"/"});
    }
    return result;
}

} // namespace

std::function<bool(const QString&)> whitelistMatcher(const QStringList& entries)
{
    const QList<Entry> list = normalised(entries);
    if (list.isEmpty())
        return [](const QString&) { return false; };
    return [list](const QString& path) {
        const QString resolved = resolvedPath(path);
        if (resolved.isEmpty())
            return false;
        for (const Entry& entry : list) {
            if (entry.coversAll)
                return true;
            if (resolved == entry.path
                || (resolved.size() > entry.path.size() && resolved.startsWith(entry.path)
                    && resolved.at(entry.path.size()) == u'/'))
                return true;
        }
        return false;
    };
}

std::function<bool(const QString&)> whitelistChildMatcher(const QStringList& entries)
{
    const QList<Entry> list = normalised(entries);
    if (list.isEmpty())
        return [](const QString&) { return false; };
    return [list](const QString& path) {
        const QString resolved = resolvedPath(path);
        if (resolved.isEmpty())
            return false;
        const QString prefix = resolved == u"/" ? resolved : resolved + u'/';
        for (const Entry& entry : list) {
            if (!entry.coversAll && entry.path.size() > prefix.size() && entry.path.startsWith(prefix))
                return true;
        }
        return false;
    };
}

} // namespace ProtectedPathMatching
