#include "platform/Workspace.h"

#include "platform/ChildProcess.h"

#include <mutex>

namespace {

std::mutex& openerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<bool(const QUrl&)>& installedOpener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

bool openWithDesktop(const QUrl& url)
{
    // The system's opener by its full path, never one the search path finds first.
#ifdef Q_OS_MACOS
    const QString program = QStringLiteral("/usr/bin/open");
#else
    const QString program = QStringLiteral("/usr/bin/xdg-open");
#endif
    // The address is one argument word; no shell sees it.
    return ChildProcess::startDetached(program, {url.toString(QUrl::FullyEncoded)}) == 0;
}

} // namespace

namespace Workspace {

bool isSystemSettingsLink(const QUrl& url)
{
    return url.scheme() == u"x-apple.systempreferences";
}

bool open(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
#ifndef Q_OS_MACOS
    if (isSystemSettingsLink(url))
        return false;
#endif
    std::function<bool(const QUrl&)> opener;
    {
        std::lock_guard lock(openerMutex());
        opener = installedOpener();
    }
    return opener ? opener(url) : openWithDesktop(url);
}

void setOpener(std::function<bool(const QUrl&)> opener)
{
    std::lock_guard lock(openerMutex());
    installedOpener() = std::move(opener);
}

} // namespace Workspace
