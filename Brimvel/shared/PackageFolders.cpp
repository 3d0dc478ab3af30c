/*
 * Decides from a path's name alone whether it counts as a package, by looking its extension up in
 * a fixed table. The one list is the source both for extensions() and for the hash set that
 * isPackage() searches, so an added entry reaches both.
 */
#include "shared/PackageFolders.h"

#include "platform/PathText.h"

#include <QSet>
#include <QString>

namespace PackageFolders {

namespace {

const QStringList& list()
{
    // Entries must be lower case and without the dot: isPackage() lowers the name's extension and
    // then looks for an exact match, so an entry written "dSYM" would never be found.
    static const QStringList extensions{
        // Applications and the bundles that plug into them or into the system.
        QStringLiteral("app"), QStringLiteral("appex"), QStringLiteral("bundle"), QStringLiteral("framework"), QStringLiteral("plugin"), QStringLiteral("kext"), QStringLiteral("dext"),
        QStringLiteral("systemextension"), QStringLiteral("xpc"), QStringLiteral("prefpane"), QStringLiteral("qlgenerator"), QStringLiteral("mdimporter"), QStringLiteral("saver"),
        QStringLiteral("wdgt"), QStringLiteral("component"), QStringLiteral("vst"), QStringLiteral("vst3"), QStringLiteral("aaxplugin"), QStringLiteral("colorpicker"), QStringLiteral("service"),
        QStringLiteral("fs"), QStringLiteral("ibplugin"), QStringLiteral("xcplugin"), QStringLiteral("ideplugin"), QStringLiteral("driver"), QStringLiteral("mpkg"), QStringLiteral("pkg"),
        QStringLiteral("scptd"), QStringLiteral("workflow"), QStringLiteral("action"), QStringLiteral("docset"), QStringLiteral("download"),
        // Media libraries and creative projects.
        QStringLiteral("photoslibrary"), QStringLiteral("musiclibrary"), QStringLiteral("photolibrary"), QStringLiteral("migratedphotolibrary"),
        QStringLiteral("aplibrary"), QStringLiteral("tvlibrary"), QStringLiteral("imovielibrary"), QStringLiteral("theater"), QStringLiteral("fcpbundle"), QStringLiteral("logicx"),
        QStringLiteral("band"), QStringLiteral("lrdata"), QStringLiteral("rcproject"),
        // Documents saved as folders.
        QStringLiteral("rtfd"), QStringLiteral("pages"), QStringLiteral("numbers"), QStringLiteral("key"), QStringLiteral("graffle"), QStringLiteral("oo3"), QStringLiteral("scriv"),
        // Developer packages.
        QStringLiteral("xcodeproj"), QStringLiteral("xcworkspace"), QStringLiteral("xcarchive"), QStringLiteral("dsym"), QStringLiteral("playground"),
        QStringLiteral("xcplaygroundpage"), QStringLiteral("xcdatamodeld"), QStringLiteral("xcdatamodel"), QStringLiteral("xctemplate"), QStringLiteral("storyboardc"),
        QStringLiteral("nib"), QStringLiteral("mlmodelc"), QStringLiteral("swiftpm"),
        // Disk images kept as folders.
        QStringLiteral("sparsebundle"), QStringLiteral("backupbundle"),
    };
    return extensions;
}

} // namespace

const QStringList& extensions()
{
    return list();
}

bool isPackage(QStringView path)
{
    // Filled from the list on the first call, so that later calls do a hash lookup instead of
    // walking the whole list.
    static const QSet<QString> set(list().begin(), list().end());
    const QStringView name = PathText::lastComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Rejects a name with no dot (-1), with its only dot in front (0) or with nothing after the
    // last dot. A folder named just ".app" is therefore no package.
    if (dot <= 0 || dot == name.size() - 1)
        return false;
    // Only the last extension counts: "a.b.app" has its last dot at 3 and gives "app", while
    // "Notes.app.old" gives "old" and is not found.
    return set.contains(name.mid(dot + 1).toString().toLower());
}

} // namespace PackageFolders
