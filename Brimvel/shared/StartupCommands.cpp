#include "shared/StartupCommands.h"

#include "platform/PathBytes.h"
#include "shared/PrivilegedBatch.h"
#include "shared/ShellQuote.h"
#include "shared/StartupItem.h"

#include <QCoreApplication>

namespace StartupCommands {

QString domain(StartupGroup group, quint32 uid)
{
    if (group == StartupGroup::system)
        return QStringLiteral("system");
    return QStringLiteral("gui/") + QString::number(uid);
}

QStringList bootout(const StartupItem& item, quint32 uid)
{
    return {QStringLiteral("bootout"), domain(item.group, uid), item.plistPath};
}

QList<QStringList> disable(const StartupItem& item, quint32 uid)
{
    return {
        bootout(item, uid),
        {QStringLiteral("disable"), domain(item.group, uid) + u'/' + item.label},
    };
}

QList<QStringList> enable(const StartupItem& item, quint32 uid)
{
    const QString target = domain(item.group, uid);
    return {
        {QStringLiteral("enable"), target + u'/' + item.label},
        {QStringLiteral("bootstrap"), target, item.plistPath},
    };
}

QString shellLine(const QList<QStringList>& commands, qsizetype tolerantIndex)
{
    QStringList lines;
    lines.reserve(commands.size());
    for (qsizetype index = 0; index < commands.size(); ++index) {
        QString line = ShellQuote::join(QStringList{launchctl} + commands.at(index));
        if (index == tolerantIndex)
            line += QStringLiteral(" || true");
        lines.append(line);
    }
    return lines.join(QStringLiteral("; "));
}

QString rootLine(const QList<QStringList>& commands, qsizetype tolerantIndex, const QString& plistPath)
{
    return PrivilegedBatch::rootsAloneCheck(plistPath, PrivilegedBatch::notRootsMarker()) + QStringLiteral(" && { ")
           + shellLine(commands, tolerantIndex) + QStringLiteral("; }");
}

QString turningOnLine(const QString& helper, const QList<QStringList>& commands, qsizetype tolerantIndex,
                      const QString& plistPath)
{
    return PrivilegedBatch::trustedHelperLine(helper, {QStringLiteral("check-launch-item"), QStringLiteral("--plist"),
                                                       plistPath})
           + QStringLiteral(" && { ") + shellLine(commands, tolerantIndex) + QStringLiteral("; }");
}

std::optional<QString> notRootsAlone(const QString& output)
{
    const QString marker = PrivilegedBatch::notRootsMarker();
    for (const QString& line : output.split(u'\n')) {
        if (!line.startsWith(marker))
            continue;
        // "brimvel-not-roots", "brimvel-not-roots plist" or "brimvel-not-roots <role> <hex>".
        const QStringList words = line.mid(marker.size()).split(u' ', Qt::SkipEmptyParts);
        if (words.size() < 2)
            return QString();
        return PathBytes::text(QByteArray::fromHex(words.at(1).toLatin1()));
    }
    return std::nullopt;
}

QString unreadableMarker()
{
    return QStringLiteral("brimvel-unreadable");
}

QString cancelledText()
{
    return QCoreApplication::translate("StartupCommands", "Cancelled");
}

QString launchctlMissingText()
{
    return QCoreApplication::translate("StartupCommands",
                                       "launchctl isn't available on this computer, so nothing was changed.");
}

} // namespace StartupCommands
