#include "protection/signatures/YaraTool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace YaraTool {

std::optional<QString> url(const QString& helpersFolder)
{
    const QString path = helpersFolder + QStringLiteral("/yr");
    const QFileInfo info(path);
    if (info.isFile() && info.isExecutable())
        return path;
    return std::nullopt;
}

QString helpersFolder()
{
    if (QCoreApplication::instance() != nullptr) {
        const QString installed =
            QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../libexec/brimvel"));
        if (url(installed))
            return installed;
    }
    return QStringLiteral(BRIMVEL_BUILD_LIBEXEC_DIR);
}

std::optional<QString> ownRules(const QString& helpersFolder)
{
    const QString path = helpersFolder + QStringLiteral("/brimvel.yar");
    if (QFileInfo(path).isFile())
        return path;
    return std::nullopt;
}

} // namespace YaraTool
