/*
 * Takes the lower-cased extension from a path's last component.
 */
#include "shared/PathExtension.h"

#include "platform/PathText.h"

namespace PathExtension {

QString lowercased(QStringView path)
{
    const QStringView name = PathText::lastComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return QString();
    // For a name ending in a dot, dot + 1 equals the size and the result is empty.
    return name.sliced(dot + 1).toString().toLower();
}

} // namespace PathExtension
