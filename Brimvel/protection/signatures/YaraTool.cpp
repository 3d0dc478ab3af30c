/*
 * Finds the scanner program and the rules file in a helpers folder and words the message for when
 * no scanner may be run. helpersFolder() chooses the folder, outside a secure start by asking
 * url() whether the installed one holds a usable scanner.
 */
#include "protection/signatures/YaraTool.h"

#include "platform/OnlyRoot.h"
#include "platform/SecureStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace YaraTool {

std::optional<QString> url(const QString& helpersFolder)
{
    // An empty folder would otherwise turn into "/yr" at the file system root.
    if (helpersFolder.isEmpty())
        return std::nullopt;
    const QString path = QDir::cleanPath(helpersFolder + QStringLiteral("/yr"));
    const QFileInfo info(path);
    if (!info.isFile() || !info.isExecutable())
        return std::nullopt;
    const bool guarded = SecureStart::active() || ::geteuid() == 0;
    // A relative path is refused here, as what it names depends on the working directory.
    if (guarded && !(path.startsWith(u'/') && OnlyRoot::canChange(QFile::encodeName(path))))
        return std::nullopt;
    return path;
}

QString helpersFolder()
{
    if (QCoreApplication::instance() != nullptr) {
        const QString installed =
            QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../libexec/brimvel"));
        // A secure start returns this folder even without a usable scanner, so it never falls
        // through to the build tree; url() then decides.
        if (SecureStart::active() || url(installed))
            return installed;
    }
    // A secure start without the application object has no folder of its own to name.
    return SecureStart::active() ? QString() : QStringLiteral(BRIMVEL_BUILD_LIBEXEC_DIR);
}

QString unavailableText(const QString& helpersFolder)
{
    return QCoreApplication::translate("SignatureWatch",
                                       "%1 is missing, or others than the administrator may change it, so Brimvel "
                                       "does not run it and checks no file against signatures.")
        .arg(QDir::cleanPath(helpersFolder + QStringLiteral("/yr")));
}

std::optional<QString> ownRules(const QString& helpersFolder)
{
    if (helpersFolder.isEmpty())
        return std::nullopt;
    const QString path = helpersFolder + QStringLiteral("/brimvel.yar");
    if (QFileInfo(path).isFile())
        return path;
    return std::nullopt;
}

} // namespace YaraTool
