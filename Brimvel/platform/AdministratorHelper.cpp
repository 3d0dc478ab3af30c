#include "platform/AdministratorHelper.h"

#include "platform/OnlyRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString helperName = QStringLiteral("brimvel-admin");

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

namespace AdministratorHelper {

QString path()
{
    QString found = QDir::cleanPath(QStringLiteral(BRIMVEL_BUILD_LIBEXEC_DIR) + u'/' + helperName);
    if (QCoreApplication::instance() != nullptr) {
        const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath()
                                                  + QStringLiteral("/../libexec/brimvel/") + helperName);
        if (isExecutableFile(installed))
            found = installed;
    }
    // Without links: the path handed to the system is the one that was checked, whatever a
    // link on the way points at later.
    const QString canonical = QFileInfo(found).canonicalFilePath();
    return canonical.isEmpty() ? found : canonical;
}

bool onlyRootCanChange(const QString& path)
{
    return path.startsWith(u'/') && OnlyRoot::canChange(QFile::encodeName(QDir::cleanPath(path)));
}

} // namespace AdministratorHelper
