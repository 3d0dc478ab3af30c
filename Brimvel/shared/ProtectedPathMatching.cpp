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

// resolvedPath for many paths, most of them side by side: each folder on the way to a path
// is resolved once, from the folder above it and a look at whether it is a link itself
// (a link is resolved whole), and only the item itself is looked at again at each call. The
// same forms as resolvedPath gives, at about one look at the disk a path. Thread-safe.
class FolderResolver {
public:
    QString operator()(const QString& path) const
    {
        if (path.isEmpty() || !QDir::isAbsolutePath(path))
            return {};
        const QString clean = QDir::cleanPath(path);
        if (clean == u"/" || QFileInfo(clean).isSymLink())
            return resolvedPath(clean);
        const qsizetype slash = clean.lastIndexOf(u'/');
        return joined(folder(slash == 0 ? QStringLiteral("/") : clean.left(slash)), QStringView(clean).mid(slash + 1));
    }

private:
    static QString joined(const QString& base, QStringView name)
    {
        QString path;
        path.reserve(base.size() + 1 + name.size());
        if (base != u"/")
            path += base;
        path += u'/';
        path += name;
        return path;
    }

    // The resolved form of a clean absolute folder path, from what is known of the folders
    // above it.
    QString folder(const QString& clean) const
    {
        {
            const std::lock_guard lock(m_state->mutex);
            const auto known = m_state->folders.constFind(clean);
            if (known != m_state->folders.cend())
                return *known;
        }
        QString resolved;
        if (clean == u"/" || QFileInfo(clean).isSymLink()) {
            resolved = resolvedPath(clean);
        } else {
            const qsizetype slash = clean.lastIndexOf(u'/');
            const QString above = slash == 0 ? QStringLiteral("/") : clean.left(slash);
            resolved = joined(folder(above), QStringView(clean).mid(slash + 1));
        }
        const std::lock_guard lock(m_state->mutex);
        m_state->folders.insert(clean, resolved);
        return resolved;
    }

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

std::function<Reach(const QString&)> reachMatcher(const QStringList& entries)
{
    const QList<Entry> list = normalised(entries);
    if (list.isEmpty())
        return [](const QString&) { return Reach::none; };
    return [list, resolve = FolderResolver()](const QString& path) {
        const QString resolved = resolve(path);
        if (resolved.isEmpty())
            return Reach::none;
        Reach reach = Reach::none;
        for (const Entry& entry : list) {
            if (covers(entry, resolved))
                return Reach::covered;
            if (reach == Reach::none && liesIn(entry, resolved))
                reach = Reach::holds;
        }
        return reach;
    };
}

std::function<bool(const QString&)> keptMatcher(const QStringList& entries)
{
    return [reach = reachMatcher(entries)](const QString& path) { return reach(path) != Reach::none; };
}

} // namespace ProtectedPathMatching
