/*
 * Turns opening at login on and off by writing, deleting and reading back one small desktop entry.
 * No result is cached: registerItem() builds the text through desktopEntry() and execArgument(),
 * unregisterItem() unlinks the file, and status() parses what is on disk at that moment, so a
 * change made by another program shows at the next call. Both changing methods return nothing on
 * success and a translated sentence on failure.
 */
#include "platform/SystemLoginItems.h"
#include "platform/FileSave.h"

#include "platform/FileManager.h"
#include "platform/PathBytes.h"
#include "platform/PathRoots.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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
    // Stays false until the group's header is met, so keys before it or in another group are
    // passed over.
    bool inMainGroup = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'[')) {
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || line.startsWith(u'#'))
            continue;
        // Only the first '=' divides key from value: "Exec=a b=c" gives "a b=c".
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
    return PathRoots::configHome() + QStringLiteral("/autostart");
}

void SystemLoginItems::openLoginItemsSettings()
{
#ifdef Q_OS_MACOS
    const QUrl url(QStringLiteral("x-apple.systempreferences:com.apple.LoginItems-Settings.extension"));
    if (url.isValid())
        QDesktopServices::openUrl(url);
#else
    const QString folder = autostartFolder();
    // The result is dropped because the file manager is asked to show the folder whether or not it
    // could be made.
    static_cast<void>(FileSave::makeFolders(folder));
    FileManager::showFolder(folder);
#endif
}

// Needs the QCoreApplication to exist already: without one applicationFilePath() is empty, and
// registerItem() then refuses.
SystemLoginItems::SystemLoginItems() : SystemLoginItems(Entry{autostartFolder(), QCoreApplication::applicationFilePath()})
{
}

SystemLoginItems::SystemLoginItems(Entry entry) : m_entry(std::move(entry)) {}

QString SystemLoginItems::entryPath() const
{
    return m_entry.autostartFolder + u'/' + entryFileName;
}

// Works in two passes, which a reader undoes in reverse order: /a$b becomes "/a\$b" with its
// quotes, then "/a\\$b" in the file. One backslash in the path ends up as four.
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
    // arg() replaces %1 in this template only and does not scan the inserted text, so a "%%1" that
    // comes from the path stays as it is.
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
    // An entry that is already gone counts as removed, so calling this twice succeeds.
    if (::unlink(PathBytes::bytes(entryPath()).constData()) != 0 && errno != ENOENT)
        return translated("The login entry could not be removed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return std::nullopt;
}

LoginItemStatus SystemLoginItems::status() const
{
    // Opened by the name's own bytes; only a regular file is read (never waiting on a pipe).
    const int fd = ::open(PathBytes::bytes(entryPath()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // Any failure to open, a refused permission as much as a missing file, reads as not
    // registered.
    if (fd < 0)
        return LoginItemStatus::notRegistered;
    // Zeroed because st_mode is tested again after the read: when fstat() fails it is still 0,
    // which is no regular file.
    struct stat info {};
    QByteArray bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // An autostart entry is a small text; anything larger is not one of ours.
        bytes.resize(64 * 1024);
        qsizetype done = 0;
        for (;;) {
            const ssize_t got = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += got;
            if (done == bytes.size())
                break;
        }
        // resize() leaves the added bytes unset, so the tail past `done` must go before the text
        // is parsed.
        bytes.truncate(done);
    }
    const bool regular = S_ISREG(info.st_mode);
    ::close(fd);
    if (!regular)
        return LoginItemStatus::notRegistered;
    const QString text = QString::fromUtf8(bytes);
    const auto isTrue = [](const std::optional<QString>& value) { return value && *value == u"true"; };
    const auto isFalse = [](const std::optional<QString>& value) { return value && *value == u"false"; };
    // An absent key matches neither test, so an entry with neither key counts as enabled, as does
    // an empty file. The comparison is exact: "True" is not "true".
    if (isTrue(entryValue(text, u"Hidden")) || isFalse(entryValue(text, u"X-GNOME-Autostart-enabled")))
        return LoginItemStatus::notRegistered;
    return LoginItemStatus::enabled;
}
