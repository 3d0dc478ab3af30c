#include "shared/ProtectedPathMatching.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QList>

#include <algorithm>
#include <memory>
#include <mutex>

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

// A matcher over the entries: `test` asked of each entry with the tested path resolved once
// (by `resolve`, resolvedPath unless given).
template <typename Test>
std::function<bool(const QString&)> matcher(const QStringList& entries, Test test,
                                            std::function<QString(const QString&)> resolve = &resolvedPath)
{
    const QList<Entry> list = normalised(entries);
    if (list.isEmpty())
        return [](const QString&) { return false; };
    return [list, test, resolve = std::move(resolve)](const QString& path) {
        const QString resolved = resolve(path);
        if (resolved.isEmpty())
            return false;
        return std::any_of(list.cbegin(), list.cend(), [&](const Entry& entry) { return test(entry, resolved); });
    };
}

// resolvedPath for many paths, most of them side by side: the folder a path lies in is
// resolved once, and only the item itself is looked at again (a link is resolved whole).
// The same forms as resolvedPath gives, at about one look at the disk a path. Thread-safe.
class FolderResolver {
public:
    QString operator()(const QString& path) const
    {
        if (path.isEmpty() || !QDir::isAbsolutePath(path))
            return {};
        const QString clean = QDir::cleanPath(path);
        const qsizetype slash = clean.lastIndexOf(u'/');
        if (clean == u"/" || QFileInfo(clean).isSymLink())
            return resolvedPath(clean);
        const QString folder = slash == 0 ? QStringLiteral("/") : clean.left(slash);
        QString base;
        {
            const std::lock_guard lock(m_state->mutex);
            base = m_state->folders.value(folder);
        }
        if (base.isEmpty()) {
            base = resolvedPath(folder);
            const std::lock_guard lock(m_state->mutex);
            m_state->folders.insert(folder, base);
        }
        const QString name = clean.mid(slash + 1);
        return base == u"/" ? u'/' + name : base + u'/' + name;
    }

private:
    struct State {
        std::mutex mutex;
        QHash<QString, QString> folders;  // as written: resolved
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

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
    return matcher(
        entries,
        [](const Entry& entry, const QString& resolved) { return covers(entry, resolved) || liesIn(entry, resolved); },
        FolderResolver());
}

} // namespace ProtectedPathMatching
