#include "platform/Workspace.h"

#include <QProcess>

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
#ifdef Q_OS_MACOS
    const QString program = QStringLiteral("/usr/bin/open");
#else
    const QString program = QStringLiteral("xdg-open");
#endif
    // The address is one argument word; no shell sees it.
    return QProcess::startDetached(program, {url.toString(QUrl::FullyEncoded)});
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
