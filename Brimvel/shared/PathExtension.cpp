#include "shared/PathExtension.h"

namespace PathExtension {

QString lowercased(QStringView path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const QStringView name = path.sliced(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return QString();
    return name.sliced(dot + 1).toString().toLower();
}

} // namespace PathExtension
