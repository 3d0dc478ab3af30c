/*
 * Cuts path text at its slashes without touching the file system.
 */
#include "platform/PathText.h"

namespace PathText {

QStringView withoutTrailingSlashes(QStringView path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString withoutTrailingSlashes(QString path)
{
    path.truncate(withoutTrailingSlashes(QStringView(path)).size());
    return path;
}

QStringView lastComponent(QStringView path)
{
    path = withoutTrailingSlashes(path);
    // Without a slash lastIndexOf gives -1, so the slice starts at 0.
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

} // namespace PathText
