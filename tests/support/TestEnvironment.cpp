#include "TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {
QString& rootStorage()
{
    static QString path;
    return path;
}

// The process that made the folder: a child forked from it that exits leaves it alone.
pid_t installer = 0;

// Removes the folder and everything in it by the bytes of each name: the tests make names
// that are not UTF-8, which a removal through QDir cannot name and so leaves behind.
void removeAtExit()
{
    if (::getpid() != installer || rootStorage().isEmpty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(rootStorage()).toStdString()), ignored);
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
    // Registered before anything of the tests is made: it runs after their static
    // objects are destroyed.
    installer = ::getpid();
    std::atexit(&removeAtExit);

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
