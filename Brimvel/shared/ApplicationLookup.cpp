/*
 * Searches four application folders in a fixed order and returns the first bundle whose Info.plist
 * declares the wanted identifier. find() lists and names the candidates, and declares() opens and
 * checks each one's property list. A bundle whose list is missing, too large or malformed is
 * passed over and the search goes on.
 */
#include "shared/ApplicationLookup.h"

#include "platform/PropertyList.h"
#include "platform/SafeFile.h"

#include <QDir>

namespace ApplicationLookup {

namespace {

// 1 MiB (1048576 bytes).
constexpr qint64 maxInfoPlistBytes = 1 << 20;

// Bundles are read through `path` but reported through `systemPath`, which differ when the roots
// point elsewhere than "/".
struct Place {
    QString path;        // where it is on this file system
    QString systemPath;  // how the system names it
};

bool declares(const QString& bundlePath, const QString& bundleID)
{
    const std::optional<QByteArray> bytes =
        SafeFile::readWhole(bundlePath + QStringLiteral("/Contents/Info.plist"), maxInfoPlistBytes);
    if (!bytes)
        return false;
    const std::optional<QVariant> info = PropertyList::parse(*bytes);
    if (!info || info->typeId() != QMetaType::QVariantMap)
        return false;
    // The type is checked because a QVariant holding a number would also convert to text and could
    // match.
    const QVariant identifier = info->toMap().value(QStringLiteral("CFBundleIdentifier"));
    return identifier.typeId() == QMetaType::QString && identifier.toString() == bundleID;
}

} // namespace

std::optional<QString> find(const QString& bundleID, const PathRoots& roots)
{
    if (bundleID.isEmpty())
        return std::nullopt;
    const QList<Place> places{
        {roots.system(u"/Applications"), QStringLiteral("/Applications")},
        {roots.system(u"/Applications/Utilities"), QStringLiteral("/Applications/Utilities")},
        {roots.system(u"/System/Applications"), QStringLiteral("/System/Applications")},
        {roots.inHome(u"Applications"), roots.inHome(u"Applications")},
    };
    for (const Place& place : places) {
        // Sorted by name, so the same bundle wins each time when several in a folder share an
        // identifier.
        const QStringList bundles =
            QDir(place.path).entryList({QStringLiteral("*.app")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : bundles) {
            if (declares(place.path + u'/' + name, bundleID))
                return place.systemPath + u'/' + name;
        }
    }
    return std::nullopt;
}

} // namespace ApplicationLookup
