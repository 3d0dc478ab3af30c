#include "shared/PrivacySkip.h"

#include "platform/PathRoots.h"
#include "platform/PathText.h"
#include "shared/ProtectedPaths.h"

#include <QList>
#include <QStringView>

namespace PrivacySkip {

bool isMediaLibraryFolder(const QString& path)
{
    const QStringView trimmed = PathText::withoutTrailingSlashes(QStringView(path));
    const QString last = PathText::lastComponent(trimmed).toString().toLower();
    if (last.endsWith(u".musiclibrary") || last.endsWith(u".photoslibrary"))
        return true;

    // Equal to one of the folders, or below it: the protected-path rule.
    const PathRoots roots = PathRoots::current();
    return ProtectedPaths::isProtected(trimmed, {roots.inHome(u"Music"), roots.inHome(u"Movies"),
                                                 roots.inHome(u"Pictures")});
}

bool isAppleMediaCache(const QString& path)
{
    static const QStringView prefixes[] = {u"com.apple.music", u"com.apple.amp", u"com.apple.tv",
                                           u"com.apple.applemediaservices"};
    for (const QStringView component : QStringView(path).split(u'/', Qt::SkipEmptyParts)) {
        const QString lower = component.toString().toLower();
        for (const QStringView prefix : prefixes) {
            if (lower.startsWith(prefix))
                return true;
        }
    }
    return false;
}

} // namespace PrivacySkip
