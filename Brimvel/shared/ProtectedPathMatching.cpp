#include "shared/ProtectedPathMatching.h"

#include "platform/PathResolution.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QList>

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>

namespace ProtectedPathMatching {

QString resolvedPath(const QString& path)
{
    return PathResolution::resolved(path);
}

namespace {

// An entry of the protected list, ready for comparison.
struct Entry {
    QString path;  // resolved, without a trailing "/"
    bool coversAll = false;  // the entry "/"
};

// The entries, each resolved by `resolve` (resolvedPath, or what gives the same forms).
template <typename Resolve>
QList<Entry> normalised(const QStringList& entries, const Resolve& resolve)
{
    QList<Entry> result;
    for (const QString& entry : entries) {
        if (entry == u"/") {
            result.append({QStringLiteral("/"), true});
            continue;
        }
        const QString resolved = resolve(PathResolution::entryForm(entry));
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
    const QList<Entry> list = normalised(entries, &resolvedPath);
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

    // The resolved form of the folder at `base`; empty for a relative or empty path.
    QString folderAt(const QString& base) const
    {
        if (base.isEmpty() || !QDir::isAbsolutePath(base))
            return {};
        return folder(QDir::cleanPath(base));
    }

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

private:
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

// covers and liesIn over all the entries at once, for a resolved path, at a few
// comparisons a path however many entries there are: the entries as folders ("/a/b/"),
// sorted, without those that lie in another (whatever lies in /a/b/c lies in /a/b, and a
// folder that holds /a/b/c is covered by /a/b or holds /a/b too). Of such folders at most
// one begins a path's folder form, the last that sorts before it, and the folders that lie
// in it follow it.
class ReachIndex {
public:
    explicit ReachIndex(const QList<Entry>& entries)
    {
        for (const Entry& entry : entries) {
            m_coversAll = m_coversAll || entry.coversAll;
            if (!entry.coversAll)
                m_folders.append(entry.path + u'/');
        }
        std::sort(m_folders.begin(), m_folders.end());
        QStringList outermost;
        for (const QString& folder : std::as_const(m_folders)) {
            if (outermost.isEmpty() || !folder.startsWith(outermost.constLast()))
                outermost.append(folder);
        }
        m_folders = std::move(outermost);
    }

    Reach reach(const QString& resolved) const
    {
        if (m_coversAll)
            return Reach::covered;
        const QString folder = resolved == u"/" ? resolved : resolved + u'/';
        const auto after = std::upper_bound(m_folders.cbegin(), m_folders.cend(), folder);
        if (after != m_folders.cbegin() && folder.startsWith(*std::prev(after)))
            return Reach::covered;
        // A folder that begins with the path's own is longer: the path's own would have
        // covered it.
        return after != m_folders.cend() && after->startsWith(folder) ? Reach::holds : Reach::none;
    }

private:
    bool m_coversAll = false;
    QStringList m_folders;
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

class ReachMatcher::State {
public:
    State(const QList<Entry>& entries, const FolderResolver& resolver) : index(entries), resolve(resolver) {}

    const ReachIndex index;
    const FolderResolver resolve;
};

ReachMatcher::ReachMatcher(const QStringList& entries)
{
    // The entries are resolved as the paths asked after them are, so the folders on the way
    // to both are looked at once (entries lie side by side as much as the paths do).
    const FolderResolver resolve;
    const QList<Entry> list = normalised(entries, resolve);
    if (!list.isEmpty())
        m_state = std::make_shared<const State>(list, resolve);
}

Reach ReachMatcher::operator()(const QString& path) const
{
    if (!m_state)
        return Reach::none;
    const QString resolved = m_state->resolve(path);
    return resolved.isEmpty() ? Reach::none : m_state->index.reach(resolved);
}

Reach ReachMatcher::below(const QString& folder, QStringView names) const
{
    return names.isEmpty() ? (*this)(folder) : in(resolvedFolder(folder), names);
}

QString ReachMatcher::resolvedFolder(const QString& folder) const
{
    return m_state ? m_state->resolve.folderAt(folder) : QString();
}

Reach ReachMatcher::in(const QString& resolvedFolder, QStringView names) const
{
    if (!m_state || resolvedFolder.isEmpty())
        return Reach::none;
    return m_state->index.reach(FolderResolver::joined(resolvedFolder, names));
}

std::function<bool(const QString&)> keptMatcher(const QStringList& entries)
{
    return [reach = ReachMatcher(entries)](const QString& path) { return reach(path) != Reach::none; };
}

} // namespace ProtectedPathMatching
