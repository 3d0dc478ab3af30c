#include "platform/PathRoots.h"

#include "platform/PathBytes.h"
#include "platform/PathText.h"
#include "platform/SecureStart.h"

#include <QDir>
#include <QFile>

#include <mutex>
#include <optional>

namespace {

std::mutex& rootsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<PathRoots>& overrideRoots()
{
    static std::optional<PathRoots> roots;
    return roots;
}

// The session's home as Qt names it (QDir::homePath() of the session's $HOME; the libraries'
// home in a secure start is another), without a trailing slash: "/" without one.
QString homeFromEnvironment()
{
    const QString named = QFile::decodeName(SecureStart::sessionFolder(SecureStart::SessionFolder::home));
    return PathText::withoutTrailingSlashes(QDir::cleanPath(named.isEmpty() ? QDir::rootPath() : named));
}

// The home folder by $HOME's own bytes (PathBytes), so a home whose name is not UTF-8 is
// that folder; "/" without one, as Qt has it.
QString ownHomeFromEnvironment()
{
    const QByteArray named = SecureStart::sessionFolder(SecureStart::SessionFolder::home);
    if (named.isEmpty())
        return homeFromEnvironment();
    return PathText::withoutTrailingSlashes(QDir::cleanPath(PathBytes::text(named)));
}

// The session's folder's own bytes when it names an absolute folder; empty otherwise (the XDG
// base-directory rules ignore a value that is not absolute).
QString absoluteFolderVariable(SecureStart::SessionFolder folder)
{
    const QByteArray named = SecureStart::sessionFolder(folder);
    return named.startsWith('/') ? PathText::withoutTrailingSlashes(PathBytes::text(named)) : QString();
}

QString joined(const QString& base, QStringView tail)
{
    if (tail.isEmpty())
        return base;
    if (tail.startsWith(u'/'))
        tail = tail.mid(1);
    if (base == u"/")
        return u'/' + tail.toString();
    return base + u'/' + tail.toString();
}

} // namespace

PathRoots PathRoots::fromEnvironment()
{
    // $BRIMVEL_ROOT, when it names an absolute folder, stands in for the file-system root
    // of the system paths ("/Applications", "/Library/…"), so the program can be run over
    // a fixture tree while it is developed and tested. A secure start drops it with the
    // session's other variables (SecureStart::keeps): there the system is the machine's own.
    QString root = qEnvironmentVariable("BRIMVEL_ROOT");
    if (!root.startsWith(u'/'))
        root.clear();
    root = PathText::withoutTrailingSlashes(root);
    if (root == u"/")
        root.clear();
    return PathRoots{
        homeFromEnvironment(),
        root,
        PathText::withoutTrailingSlashes(QDir::tempPath()),
        ownHomeFromEnvironment(),
    };
}

QString PathRoots::configHome()
{
    const QString named = absoluteFolderVariable(SecureStart::SessionFolder::config);
    return named.isEmpty() ? ownHomeFromEnvironment() + QStringLiteral("/.config") : named;
}

QString PathRoots::dataHome() const
{
    const QString named = absoluteFolderVariable(SecureStart::SessionFolder::data);
    return named.isEmpty() ? joined(own(), u".local/share") : named;
}

PathRoots PathRoots::current()
{
    std::lock_guard lock(rootsMutex());
    if (const auto& roots = overrideRoots())
        return *roots;
    return fromEnvironment();
}

void PathRoots::setCurrent(const PathRoots& roots)
{
    std::lock_guard lock(rootsMutex());
    overrideRoots() = PathRoots{PathText::withoutTrailingSlashes(roots.home),
                                PathText::withoutTrailingSlashes(roots.root),
                                PathText::withoutTrailingSlashes(roots.temp),
                                PathText::withoutTrailingSlashes(roots.ownHome)};
}

QString PathRoots::inHome(QStringView relative) const
{
    return joined(home, relative);
}

QString PathRoots::system(QStringView absolute) const
{
    if (root.isEmpty() || root == u"/")
        return absolute.toString();
    return joined(root, absolute);
}

QString PathRoots::inTemp(QStringView name) const
{
    return joined(temp, name);
}

QString PathRoots::library() const
{
    return inHome(u"Library");
}

QString PathRoots::own() const
{
    return ownHome.isEmpty() ? home : ownHome;
}

QString PathRoots::applicationSupport() const
{
    return joined(own(), u"Library/Application Support/Brimvel");
}

QString PathRoots::logs() const
{
    return joined(own(), u"Library/Logs/Brimvel");
}
