/*
 * Builds the list of installers by walking one level into each place of a fixed table, then into
 * Homebrew's downloads folder. scan() drops skipped labels and protected paths first, then asks
 * for a fitting extension in the table's places, and keeps only what has a size above zero. A
 * file's size comes from the walk itself, while an application bundle needs a second, deep walk.
 * Each record carries a removal target made from the same walk entry as its name and path.
 */
#include "cleaning/InstallerFinder.h"

#include "cleaning/JunkPaths.h"
#include "platform/DirWalker.h"
#include "platform/PathRoots.h"
#include "shared/PackageFolders.h"
#include "shared/PathExtension.h"
#include "shared/ProtectedPathMatching.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>

namespace {

const QString homebrewLabel = QStringLiteral("Homebrew Cache");

// The entries directly in a folder, in listing order, hidden ones left out.
QList<DirWalker::Entry> childrenOf(const QString& folder)
{
    QList<DirWalker::Entry> children;
    DirWalker::Options options;
    options.maxDepth = 1;
    options.countHardLinksOnce = false;
    DirWalker::walk(
        folder,
        [&children](const DirWalker::Entry& entry) {
            // The folder itself arrives at depth 0, before its children. Where it is not a
            // directory the walk stops there and the list stays empty.
            if (entry.depth == 0)
                return entry.isDirectory() ? DirWalker::Action::Continue : DirWalker::Action::Stop;
            if (!entry.name().startsWith(u'.'))
                children.append(entry);
            return DirWalker::Action::Continue;
        },
        options);
    return children;
}

// An application bundle's size: every regular file in it at any depth, hidden ones
// included, without entering the packages nested in it.
quint64 bundleBytes(const QString& bundle)
{
    quint64 bytes = 0;
    DirWalker::Options options;
    options.countHardLinksOnce = false;
    DirWalker::walk(
        bundle,
        [&bytes](const DirWalker::Entry& entry) {
            // The depth test exempts the bundle itself, which may count as a package by its own
            // name. Without it the walk could skip everything inside, return 0 bytes, and scan()
            // would drop the application.
            if (entry.depth > 0 && entry.isDirectory() && PackageFolders::isPackage(entry.name()))
                return DirWalker::Action::SkipChildren;
            if (entry.isFile())
                bytes += entry.allocatedBytes;
            return DirWalker::Action::Continue;
        },
        options);
    return bytes;
}

// The file as the walk of `folder` found it: what a removal takes.
InstallerFile record(const QString& folder, const DirWalker::Entry& entry, quint64 size, const QString& label)
{
    InstallerFile file;
    // The id is new for each record, so the same file has another id after the next scan; ids
    // cannot be used to match two scans.
    file.id = QUuid::createUuid();
    file.name = entry.name().toString();
    file.path = entry.path;
    file.size = size;
    file.modified = QDateTime::fromMSecsSinceEpoch(entry.modifiedMs, Qt::UTC);
    file.sourceFolder = label;
    file.isSelected = false;
    // Uses the raw path bytes, identity and mode from the walk, so the target describes the entry
    // that was listed and not whatever lies at that path later.
    file.target = RemovalTarget::fromWalk(RemovalTarget::rootBytes(folder), entry.pathBytes, entry.identity, entry.mode);
    return file;
}

} // namespace

QList<InstallerFinder::ScanLocation> InstallerFinder::scanLocations()
{
    const QString home = PathRoots::current().home;
    const QSet<QString> common{QStringLiteral("dmg"), QStringLiteral("pkg"), QStringLiteral("zip"), QStringLiteral("iso")};
    // Only Downloads accepts "app", so a bundle lying on the Desktop or in another place of the
    // table is not listed.
    QSet<QString> downloads = common;
    downloads.insert(QStringLiteral("app"));
    return {
        {home + QStringLiteral("/Downloads"), QStringLiteral("Downloads"), downloads},
        {home + QStringLiteral("/Desktop"), QStringLiteral("Desktop"), common},
        {home + QStringLiteral("/Library/Caches/Homebrew"),
         homebrewLabel,
         {QStringLiteral("tar.gz"), QStringLiteral("gz"), QStringLiteral("xz"), QStringLiteral("zip"),
          QStringLiteral("bottle")}},
        {home + QStringLiteral("/Library/Mobile Documents/com~apple~CloudDocs"), QStringLiteral("iCloud Drive"), common},
        {home + QStringLiteral("/Library/Containers/com.apple.mail/Data/Library/Mail Downloads"),
         QStringLiteral("Mail Downloads"), common},
    };
}

QString InstallerFinder::homebrewDownloads()
{
    return PathRoots::current().home + QStringLiteral("/Library/Caches/Homebrew/downloads");
}

QList<InstallerFile> InstallerFinder::scan(const QSet<QString>& skipLabels, const QStringList& whitelist) const
{
    QList<InstallerFile> found;
    // What a move leaves in place for the protected paths, links resolved.
    const std::function<bool(const QString&)> kept = ProtectedPathMatching::keptMatcher(whitelist);
    for (const ScanLocation& location : scanLocations()) {
        if (skipLabels.contains(location.label))
            continue;
        for (const DirWalker::Entry& entry : childrenOf(location.path)) {
            if (kept(entry.path))
                continue;
            const QString extension = PathExtension::lowercased(entry.name());
            // Stays 0 for an entry that fits neither branch, such as a file with another
            // extension, so the one size test below drops it together with empty files and empty
            // bundles.
            quint64 size = 0;
            if (entry.isDirectory()) {
                // kept() has already dropped a bundle whose own path is protected. holdsAnyOf()
                // looks the other way, for a protected path inside the bundle, which would go
                // along if the bundle were removed.
                if (extension != u"app" || !location.extensions.contains(extension)
                    || JunkPaths::holdsAnyOf(entry.path, whitelist))
                    continue;
                size = bundleBytes(entry.path);
            } else if (entry.isFile() && location.extensions.contains(extension)) {
                size = entry.allocatedBytes;
            }
            if (size > 0)
                found.append(record(location.path, entry, size, location.label));
        }
    }
    // Homebrew's downloads carry the Homebrew label, so skipping the label skips them too.
    const QList<DirWalker::Entry> downloads =
        skipLabels.contains(homebrewLabel) ? QList<DirWalker::Entry>() : childrenOf(homebrewDownloads());
    // No extension is asked for in this folder, unlike in the table's places, but folders are left
    // out, even application bundles.
    for (const DirWalker::Entry& entry : downloads) {
        if (entry.isFile() && entry.allocatedBytes > 0 && !kept(entry.path))
            found.append(record(homebrewDownloads(), entry, entry.allocatedBytes, homebrewLabel));
    }
    // The comparison has to stay strict: with >= two equal sizes would each come before the other,
    // which the sort does not allow.
    std::stable_sort(found.begin(), found.end(),
                     [](const InstallerFile& a, const InstallerFile& b) { return a.size > b.size; });
    return found;
}
