#include "platform/PathResolution.h"

#include <QDir>
#include <QFileInfo>

namespace PathResolution {

QString resolved(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return {};
    const QString clean = QDir::cleanPath(path);
    QString existing = clean;
    QString rest;
    for (;;) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty()) {
            if (rest.isEmpty())
                return canonical;
            return canonical == u"/" ? u'/' + rest : canonical + u'/' + rest;
        }
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash < 0)
            return clean;
        const QString name = existing.mid(slash + 1);
        rest = rest.isEmpty() ? name : name + u'/' + rest;
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
        if (existing == u"/" && QFileInfo(existing).canonicalFilePath().isEmpty())
            return clean;
    }
}

std::optional<QString> fromText(const QString& text, const QString& home)
{
    if (text.startsWith(u'/'))
        return text;
    if (text == u"~")
        return home;
    if (text.startsWith(QStringLiteral("~/")))
        return home + text.mid(1);
    return std::nullopt;
}

QString entryForm(QString path)
{
    if (path != u"/" && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString protectedItem(const QString& text, const QString& home)
{
    const std::optional<QString> path = fromText(text, home);
    if (!path)
        return {};
    const QString entry = entryForm(*path);
    return entry == u"/" ? entry : resolved(entry);
}

} // namespace PathResolution
