/*
 * Cleans path text and follows symbolic links step by step, so that a link's absolute target is
 * looked up under a chosen root folder instead of the real top. Paths are split into components,
 * walked from the top and joined again. insideRoot() cuts the root's prefix off, lets
 * resolvingSymlinks() walk the rest and puts the prefix back. The reading and testing functions
 * take real paths and know no roots.
 */
#include "shared/RootedPaths.h"

#include "platform/SafeFile.h"

#include <QFileInfo>
#include <QStringList>

#include <filesystem>
#include <system_error>

namespace {

constexpr int maxLinks = 40;

// The components of an absolute path with "." dropped and ".." applied, never above "/".
QStringList absoluteComponents(const QString& path)
{
    QStringList components;
    for (const QString& piece : path.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == u".")
            continue;
        if (piece == u"..") {
            // With nothing left to remove, ".." is dropped: "/../usr" gives "/usr".
            if (!components.isEmpty())
                components.removeLast();
            continue;
        }
        components.append(piece);
    }
    return components;
}

QString joined(const QStringList& components)
{
    return u'/' + components.join(u'/');
}

std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(path.toStdString());
}

} // namespace

QString RootedPaths::standardized(const QString& path, const PathRoots& roots)
{
    QString expanded = path;
    if (expanded == u"~" || expanded.startsWith(QStringLiteral("~/")))
        expanded = roots.home + expanded.mid(1);
    if (!expanded.startsWith(u'/')) {
        // A relative path keeps its "..", as the folder it would climb from is not known here.
        QStringList pieces = expanded.split(u'/', Qt::SkipEmptyParts);
        pieces.removeAll(QStringLiteral("."));
        return pieces.join(u'/');
    }
    return joined(absoluteComponents(expanded));
}

QString RootedPaths::resolvingSymlinks(const QString& systemPath, const PathRoots& roots)
{
    QStringList pending = absoluteComponents(systemPath);
    QStringList resolved;
    int links = 0;
    while (!pending.isEmpty()) {
        const QString piece = pending.takeFirst();
        resolved.append(piece);
        const std::filesystem::path real = nativePath(roots.root + joined(resolved));
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::symlink_status(real, error);
        // symlink_status() looks at the link itself, so a dangling link still counts as existing
        // and is followed; below a missing component nothing can be a link.
        if (error || !std::filesystem::exists(status)) {
            resolved.append(pending);
            break;
        }
        if (!std::filesystem::is_symlink(status))
            continue;
        // Links that point at each other would keep the walk going forever; the 41st ends it, with
        // that link and the rest kept unresolved.
        if (++links > maxLinks) {
            resolved.append(pending);
            break;
        }
        const std::filesystem::path target = std::filesystem::read_symlink(real, error);
        if (error) {
            resolved.append(pending);
            break;
        }
        const QString text = QString::fromStdString(target.string());
        resolved.removeLast();
        // A relative target starts from the link's folder: "/usr/bin/x" pointing to "../lib/y"
        // becomes "/usr/lib/y". The walk then restarts from the top, as the new path may hold
        // other links.
        const QString base = text.startsWith(u'/') ? text : joined(resolved) + u'/' + text;
        QStringList restart = absoluteComponents(base);
        restart.append(pending);
        pending = absoluteComponents(joined(restart));
        resolved.clear();
    }
    return joined(resolved);
}

std::optional<QByteArray> RootedPaths::readRegularFile(const QString& path, qint64 maxBytes)
{
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink()) {
        target = info.canonicalFilePath();  // empty for a dangling link
        if (target.isEmpty())
            return std::nullopt;
    }
    // SafeFile refuses anything but a regular file and a link swapped in meanwhile.
    return SafeFile::readWhole(target, maxBytes);
}

QString RootedPaths::insideRoot(const QString& path, const PathRoots& roots)
{
    // The added slash keeps a root "/tmp/r" from matching "/tmp/r2/x".
    if (roots.root.isEmpty() || !path.startsWith(roots.root + u'/'))
        return path;
    return roots.root + resolvingSymlinks(path.mid(roots.root.size()), roots);
}

bool RootedPaths::exists(const QString& path)
{
    // With an error code passed, a failed look-up gives false instead of throwing.
    std::error_code error;
    return std::filesystem::exists(nativePath(path), error);
}

bool RootedPaths::isSymbolicLink(const QString& path)
{
    std::error_code error;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(nativePath(path), error));
}
