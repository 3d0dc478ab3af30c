#include "platform/SystemLoginItems.h"
#include "platform/FileSave.h"

#include "platform/FileManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#ifdef Q_OS_MACOS
#include <QDesktopServices>
#include <QUrl>
#endif

namespace {

const QString entryFileName = QStringLiteral("brimvel.desktop");

QString translated(const char* text)
{
    return QCoreApplication::translate("SystemLoginItems", text);
}

// The value of `key` in the "[Desktop Entry]" group, or nothing.
std::optional<QString> entryValue(const QString& text, QStringView key)
{
    bool inMainGroup = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'[')) {
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        if (line.left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed().toString();
    }
    return std::nullopt;
}

} // namespace

QString SystemLoginItems::autostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

void SystemLoginItems::openLoginItemsSettings()
{
#ifdef Q_OS_MACOS
    const QUrl url(QStringLiteral("x-apple.systempreferences:com.apple.LoginItems-Settings.extension"));
    if (url.isValid())
        QDesktopServices::openUrl(url);
#else
    const QString folder = autostartFolder();
    QDir().mkpath(folder);
    FileManager::showFolder(folder);
#endif
}

SystemLoginItems::SystemLoginItems() : SystemLoginItems(Entry{autostartFolder(), QCoreApplication::applicationFilePath()})
{
}

SystemLoginItems::SystemLoginItems(Entry entry) : m_entry(std::move(entry)) {}

QString SystemLoginItems::entryPath() const
{
    return m_entry.autostartFolder + u'/' + entryFileName;
}

QString SystemLoginItems::execArgument(const QString& argument)
{
    // Quoting rule of the Exec key: inside double quotes, '"', '`', '$' and '\' take a
    // backslash; '%' is written "%%" so that it is never read as a field code.
    QString quoted = QStringLiteral("\"");
    for (const QChar character : argument) {
        if (character == u'"' || character == u'`' || character == u'$' || character == u'\\')
            quoted += u'\\';
        if (character == u'%')
            quoted += u'%';
        quoted += character;
    }
    quoted += u'"';

    // The string escapes of the file format apply first when the entry is read, so a
    // backslash is doubled once more and control characters are written as escapes.
    QString value;
    value.reserve(quoted.size());
    for (const QChar character : quoted) {
        switch (character.unicode()) {
        case u'\\':
            value += QStringLiteral("\\\\");
            break;
        case u'\n':
            value += QStringLiteral("\\n");
            break;
        case u'\t':
            value += QStringLiteral("\\t");
            break;
        case u'\r':
            value += QStringLiteral("\\r");
            break;
        default:
            value += character;
        }
    }
    return value;
}

QString SystemLoginItems::desktopEntry(const QString& executable)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.5\n"
                          "Name=Brimvel\n"
                          "Comment=Keeps the computer clean, fast and safe\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execArgument(executable));
}

std::optional<QString> SystemLoginItems::registerItem()
{
    if (m_entry.executable.isEmpty())
        return translated("The program's location is not known.");
    if (const Fallible<> made = FileSave::makeFolders(m_entry.autostartFolder); !made)
        return translated("The folder “%1” could not be created: %2.")
            .arg(m_entry.autostartFolder, made.error().localizedDescription);

    if (const Fallible<> written = FileSave::write(entryPath(), desktopEntry(m_entry.executable).toUtf8()); !written)
        return translated("The login entry could not be written: %1").arg(written.error().localizedDescription);
    return std::nullopt;
}

std::optional<QString> SystemLoginItems::unregisterItem()
{
    const QString path = entryPath();
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
        return std::nullopt;
    QFile file(path);
    if (!file.remove())
        return translated("The login entry could not be removed: %1").arg(file.errorString());
    return std::nullopt;
}

LoginItemStatus SystemLoginItems::status() const
{
    QFile file(entryPath());
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return LoginItemStatus::notRegistered;
    // An autostart entry is a small text; anything larger is not one of ours.
    const QString text = QString::fromUtf8(file.read(64 * 1024));
    const auto isTrue = [](const std::optional<QString>& value) { return value && *value == u"true"; };
    const auto isFalse = [](const std::optional<QString>& value) { return value && *value == u"false"; };
    if (isTrue(entryValue(text, u"Hidden")) || isFalse(entryValue(text, u"X-GNOME-Autostart-enabled")))
        return LoginItemStatus::notRegistered;
    return LoginItemStatus::enabled;
}
