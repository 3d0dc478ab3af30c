#include "shared/ProtectedPathMatching.h"

#include <QDir>
#include <QFileInfo>
#include <QList>

#include <algorithm>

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

// The resolved path is the entry or lies under it.
bool covers(const Entry& entry, const QString& resolved)
{
    return entry.coversAll || resolved == entry.path
           || (resolved.size() > entry.path.size() && resolved.startsWith(entry.path)
               && resolved.at(entry.path.size()) == u'/');
}

// The entry lies strictly inside the folder at the resolved path.
bool liesIn(const Entry& entry, const QString& resolved)
{
    if (entry.coversAll)
        return false;
    if (resolved == u"/")
        return entry.path.size() > 1 && entry.path.startsWith(u'/');
    return entry.path.size() > resolved.size() + 1 && entry.path.startsWith(resolved)
           && entry.path.at(resolved.size()) == u'/';
}

// A matcher over the entries: `test` asked of each entry with the tested path resolved once.
template <typename Test>
std::function<bool(const QString&)> matcher(const QStringList& entries, Test test)
{
    const QList<Entry> list = normalised(entries);
    if (list.isEmpty())
        return [](const QString&) { return false; };
    return [list, test](const QString& path) {
        const QString resolved = resolvedPath(path);
        if (resolved.isEmpty())
            return false;
        return std::any_of(list.cbegin(), list.cend(), [&](const Entry& entry) { return test(entry, resolved); });
    };
}

} // namespace

std::function<bool(const QString&)> whitelistMatcher(const QStringList& entries)
{
    return matcher(entries, &covers);
}

std::function<bool(const QString&)> whitelistChildMatcher(const QStringList& entries)
{
    return matcher(entries, &liesIn);
}

std::function<bool(const QString&)> keptMatcher(const QStringList& entries)
{
    return matcher(entries, [](const Entry& entry, const QString& resolved) {
        return covers(entry, resolved) || liesIn(entry, resolved);
    });
}

} // namespace ProtectedPathMatching
