/*
 * Tests paths by their text against the folders scanners stay out of. MediaLibraryTest takes the
 * home's folders when constructed and is then asked path by path; isAppleMediaCache() needs no
 * such setup and checks the components in turn.
 */
#include "shared/PrivacySkip.h"

#include "platform/PathRoots.h"
#include "platform/PathText.h"
#include "shared/ProtectedPaths.h"

#include <QList>
#include <QStringView>

namespace PrivacySkip {

bool isMediaLibraryFolder(const QString& path)
{
    return MediaLibraryTest()(path);
}

MediaLibraryTest::MediaLibraryTest()
{
    // Read here once, so a test object that is kept does not follow a later change of the roots.
    const PathRoots roots = PathRoots::current();
    m_folders = {roots.inHome(u"Music"), roots.inHome(u"Movies"), roots.inHome(u"Pictures")};
}

bool MediaLibraryTest::operator()(QStringView path) const
{
    const QStringView trimmed = PathText::withoutTrailingSlashes(path);
    const QStringView last = PathText::lastComponent(trimmed);
    // Most names end otherwise; only those are lowered for the exact test.
    if (last.endsWith(u"library", Qt::CaseInsensitive)) {
        const QString lower = last.toString().toLower();
        // The dot is part of the suffix: "Old.PhotosLibrary" matches, "MyPhotosLibrary" goes on to
        // the folder test.
        if (lower.endsWith(u".musiclibrary") || lower.endsWith(u".photoslibrary"))
            return true;
    }
    // Equal to one of the folders, or below it: the protected-path rule.
    return ProtectedPaths::isProtected(trimmed, m_folders);
}

bool isAppleMediaCache(const QString& path)
{
    static const QStringView prefixes[] = {u"com.apple.music", u"com.apple.amp", u"com.apple.tv",
                                           u"com.apple.applemediaservices"};
    for (const QStringView component : QStringView(path).split(u'/', Qt::SkipEmptyParts)) {
        const QString lower = component.toString().toLower();
        for (const QStringView prefix : prefixes) {
            // A prefix is enough, so "com.apple.AMPLibraryAgent" matches through "com.apple.amp".
            if (lower.startsWith(prefix))
                return true;
        }
    }
    return false;
}

} // namespace PrivacySkip
