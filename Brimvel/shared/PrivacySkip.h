#pragma once

#include <QString>
#include <QStringList>

// Folders the scanners must not enter: the user's media libraries and the caches of
// Apple's media services.
namespace PrivacySkip {

// True when the path names a media library package (its last component ends in
// ".musiclibrary" or ".photoslibrary", in any case, wherever it lies), or is, or lies
// under, the home folder's "Music", "Movies" or "Pictures" (exact, case-sensitive, the
// name followed by "/" for what lies below). The home folder is PathRoots::current().
bool isMediaLibraryFolder(const QString& path);

// The same test with the home's three folders read once, for a walk that asks it of
// many paths.
class MediaLibraryTest {
public:
    MediaLibraryTest();
    bool operator()(QStringView path) const;

private:
    QStringList m_folders;
};

// True when a component of the path, in lower case, begins with "com.apple.music",
// "com.apple.amp", "com.apple.tv" or "com.apple.applemediaservices".
bool isAppleMediaCache(const QString& path);

} // namespace PrivacySkip
