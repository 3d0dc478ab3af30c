/*
 * Lists the direct entries of the two Applications folders and counts the bundles among them.
 * count() passes what entriesOf() gives to isBundle(), so a folder that yields nothing adds 0.
 */
#include "shared/ApplicationBundles.h"

#include <QFileInfo>

namespace ApplicationBundles {

QStringList folders(const PathRoots& roots)
{
    return {roots.system(u"/Applications"), roots.inHome(u"Applications")};
}

QList<DirWalker::Entry> entriesOf(const QString& folder)
{
    QList<DirWalker::Entry> entries;
    DirWalker::Options options;
    options.maxDepth = 1;
    options.threads = 1;
    options.countHardLinksOnce = false;
    DirWalker::walk(folder, [&entries](const DirWalker::Entry& entry) {
        // Depth 0 is the folder itself: it is not listed, and anything but a real directory ends
        // the walk here.
        if (entry.depth == 0)
            return entry.isDirectory() ? DirWalker::Action::Continue : DirWalker::Action::Stop;
        // A name that really contains U+FFFD is left out too.
        if (!entry.name().contains(QChar::ReplacementCharacter))
            entries.append(entry);
        return DirWalker::Action::Continue;
    }, options);
    return entries;
}

bool isBundle(const DirWalker::Entry& entry)
{
    static const QString suffix = QStringLiteral(".app");
    if (!entry.name().endsWith(suffix, Qt::CaseSensitive))
        return false;
    if (entry.isDirectory())
        return true;
    // A link to a folder opens as one too.
    if (!entry.isSymlink())
        return false;
    // isDir() follows the link, so a broken link, or one to a file, is no bundle.
    const QFileInfo info(entry.path);
    return info.isSymLink() && info.isDir();
}

int count(const PathRoots& roots)
{
    int found = 0;
    for (const QString& folder : folders(roots)) {
        for (const DirWalker::Entry& entry : entriesOf(folder)) {
            if (isBundle(entry))
                ++found;
        }
    }
    return found;
}

} // namespace ApplicationBundles
