#include "protection/signatures/JsonStoreFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace JsonStoreFile {

bool writeAtomically(const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void moveAside(const QString& path)
{
    const QFileInfo info(path);
    const QString aside = info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".json.unreadable");
    QFile::remove(aside);
    QFile::rename(path, aside);
}

} // namespace JsonStoreFile
