#include "protection/core/ProtectionRemediator.h"

#include "platform/FileReplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

QList<QByteArray> ProtectionRemediator::splitLines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) {
            lines.append(bytes.mid(start));
            return lines;
        }
        lines.append(bytes.mid(start, end - start));
        start = end + 1;
    }
}

QString ProtectionRemediator::stamp(const QDateTime& date, const QTimeZone& timeZone)
{
    // QDateTime writes format strings with the C locale and the Gregorian calendar.
    return date.toTimeZone(timeZone).toString(QStringLiteral("yyyy-MM-dd"));
}

QString ProtectionRemediator::defaultStagingParent(const PathRoots& roots)
{
    return roots.applicationSupport();
}

Removal<quint64> ProtectionRemediator::backUp(const QByteArray& bytes, const QString& name, SafeRemoving& remover,
                                              const QString& stagingParent)
{
    const QString folder = stagingParent + QStringLiteral("/Brimvel-")
                           + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (name.isEmpty() || name.contains(u'/') || !QDir().mkpath(folder))
        return RemovalError::backupFailed();
    const QString path = folder + u'/' + name;
    bool ok = false;
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            ok = file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                 && file.write(bytes) == bytes.size() && file.flush();
            file.close();
        }
    }
    if (ok) {
        const std::optional<FileIdentity> identity = FileIdentity::of(path);
        ok = identity && bool(remover.moveToTrash(RemovalTarget::under(folder, QFile::encodeName(name), *identity)));
    }
    QDir(folder).removeRecursively();  // a staging folder left behind loses nothing
    if (!ok)
        return RemovalError::backupFailed();
    return quint64(bytes.size());
}

Removal<Done> ProtectionRemediator::ensureWritable(const QString& path, const QString& displayPath)
{
    if (!FileReplacement::isWritable(path) || !FileReplacement::isWritable(QFileInfo(path).path()))
        return RemovalError::commandFailed(QStringLiteral("Brimvel can't write ") + displayPath);
    return Done{};
}

Removal<Done> ProtectionRemediator::replaceContents(const QString& path, const QByteArray& bytes,
                                                    const QString& displayPath)
{
    if (!FileReplacement::replaceContents(path, bytes))
        return RemovalError::commandFailed(QStringLiteral("Could not rewrite ") + displayPath);
    return Done{};
}
