#include "TestEnvironment.h"

#include <QByteArray>
#include <QDir>

#include <cstdlib>
#include <string>

namespace {
QString& rootStorage()
{
    static QString path;
    return path;
}
} // namespace

namespace TestEnvironment {

QString root()
{
    return rootStorage();
}

QString home()
{
    return rootStorage().isEmpty() ? QString() : rootStorage() + QStringLiteral("/home");
}

void remove()
{
    if (!rootStorage().isEmpty())
        QDir(rootStorage()).removeRecursively();
}

bool install()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/brimvel-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return false;
    const QString rootPath = QString::fromStdString(pattern);
    const QString homePath = rootPath + QStringLiteral("/home");
    QDir().mkpath(homePath);
    QDir().mkpath(rootPath + QStringLiteral("/tmp"));
    rootStorage() = rootPath;

    const auto set = [](const char* name, const QString& value) { qputenv(name, value.toLocal8Bit()); };
    set("HOME", homePath);
    set("XDG_CONFIG_HOME", homePath + QStringLiteral("/.config"));
    set("XDG_DATA_HOME", homePath + QStringLiteral("/.local/share"));
    set("XDG_CACHE_HOME", homePath + QStringLiteral("/.cache"));
    set("XDG_STATE_HOME", homePath + QStringLiteral("/.local/state"));
    set("TMPDIR", rootPath + QStringLiteral("/tmp"));
    set("BRIMVEL_DEFAULTS_FILE", homePath + QStringLiteral("/.config/brimvel/defaults.json"));
    // No test talks to the desktop's session bus or notification service.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    return true;
}

} // namespace TestEnvironment
