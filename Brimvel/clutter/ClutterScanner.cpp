/*
 * Walks folders on disk for clutter: single large files anywhere under several roots, or the
 * direct children of one downloads folder, with each subfolder weighed as a whole. Both scans
 * build items with makeItem and file a ClutterOrigin for each path from the same directory entry,
 * so the two describe one moment. Roots that exist but cannot be read are reported by name, while
 * missing ones are passed over. The large scan's visitor can run on several threads at once, so it
 * shares results through a mutex and atomics, and the caller's callbacks it uses must be fit for
 * that too.
 */
#include "clutter/ClutterScanner.h"

#include "clutter/RecentlyUsed.h"
#include "platform/DirWalker.h"
#include "platform/PathRoots.h"
#include "platform/PathText.h"
#include "shared/ClutterKind.h"
#include "shared/PackageFolders.h"
#include "shared/TextOrder.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>

namespace {

// Entries between two progress reports and cancel checks during a walk, so that the callbacks are
// not asked for every file.
constexpr int kReportEvery = 200;

QString lastComponent(const QString& path)
{
    return PathText::lastComponent(path).toString();
}

bool isHidden(QStringView name)
{
    return name.startsWith(u'.');
}

bool isBundleFolder(QStringView path)
{
    if (PackageFolders::isPackage(path))
        return true;
    const QStringView name = PathText::lastComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // No dot, or only a leading one, means no extension: ".app" is not a bundle here. In
    // "Photos.photoslibrary" the dot is at 6, and the text after it is looked up.
    if (dot <= 0)
        return false;
    return ClutterScanner::bundleExtensions().contains(name.mid(dot + 1).toString().toLower());
}

QDateTime fromMs(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// The size on disk is passed in because a folder's own entry does not hold the size of its
// contents. The length is the entry's logical size instead, and 0 for folders.
ClutterItem makeItem(const DirWalker::Entry& entry, const QString& folderName, quint64 bytes, bool isDirectory,
                     const std::function<ClutterMetadata(const QString&)>& metadata)
{
    ClutterItem item;
    item.path = entry.path;
    item.name = entry.name().toString();
    item.folderName = folderName;
    item.bytes = bytes;
    item.length = isDirectory ? 0 : entry.size;
    // With no reader set, both dates stay unknown and the date rules fall back to the file's own
    // times.
    const ClutterMetadata known = metadata ? metadata(entry.path) : ClutterMetadata{};
    item.lastOpened = known.lastUsed;
    item.dateAdded = known.dateAdded;
    item.modified = fromMs(entry.modifiedMs);
    // A negative birth time counts as unknown; the modification time then stands in, so the
    // created date is always filled.
    item.created = entry.bornMs >= 0 ? fromMs(entry.bornMs) : item.modified;
    item.kind = ClutterKinds::kind(entry.path, isDirectory);
    item.isDirectory = isDirectory;
    return item;
}

// "/Users/Shared/a.mov" gives "Shared". A path with no slash past its first character has the root
// as its parent.
QString parentName(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash <= 0)
        return QStringLiteral("/");
    return lastComponent(path.left(slash));
}

} // namespace

// The whitelist callbacks are not set here, and the scans test each one before calling it.
ClutterScanner::ClutterScanner()
    : largeRoots(defaultLargeRoots()),
      downloadsPath(PathRoots::current().inHome(u"Downloads")),
      metadata(RecentlyUsed::metadataReader())
{
}

// The order matters: scanLarge lists its results root by root in this order.
QStringList ClutterScanner::defaultLargeRoots()
{
    const PathRoots roots = PathRoots::current();
    QStringList folders;
    for (const char* name : {"Downloads", "Desktop", "Documents", "Movies", "Music", "Pictures"})
        folders.append(roots.inHome(QString::fromLatin1(name)));
    return folders;
}

// Entries are lower case and without the dot, because isBundleFolder compares the lower-cased text
// after the dot.
const QStringList& ClutterScanner::bundleExtensions()
{
    static const QStringList extensions{QStringLiteral("app"), QStringLiteral("photoslibrary"),
                                        QStringLiteral("musiclibrary"), QStringLiteral("fcpbundle")};
    return extensions;
}

// The values are given by position, so they must follow the order in which ClutterOrigin declares
// its fields.
ClutterOrigin ClutterOrigin::of(const QString& root, const DirWalker::Entry& entry)
{
    return ClutterOrigin{root, entry.identity, entry.mode, entry.size, entry.modifiedMs, entry.changedNs};
}

ClutterScanResult ClutterScanner::scanLarge(const Cancelled& isCancelled, const Progress& progress) const
{
    ClutterScanResult result;
    // Roots may overlap, one lying inside another. A path found twice keeps the item and origin
    // from the first root that reached it.
    QSet<QString> seen;
    for (const QString& root : largeRoots) {
        if (isCancelled && isCancelled())
            return result;
        const QString folder = lastComponent(root);

        std::mutex mutex;
        QList<ClutterItem> found;
        QHash<QString, ClutterOrigin> origins;
        std::atomic<int> counter{0};
        // The visitor that learns of a cancel sets this flag, and the walker reads it through its
        // options, so the caller's own callback is asked only now and then.
        std::atomic<bool> cancelled{false};
        bool rootIsFolder = false;
        bool rootUnreadable = false;

        DirWalker::Options options;
        options.countHardLinksOnce = false;
        options.threads = threads;
        options.isCancelled = [&cancelled] { return cancelled.load(std::memory_order_relaxed); };

        const DirWalker::Summary summary = DirWalker::walk(
            root,
            [&](const DirWalker::Entry& entry) {
                // The root comes through at depth 0 and is handled before the name test, so a root
                // whose own name starts with a dot is still scanned.
                if (entry.depth == 0) {
                    rootIsFolder = entry.isDirectory();
                    return rootIsFolder ? DirWalker::Action::Continue : DirWalker::Action::SkipChildren;
                }
                // A hidden folder is left out with everything below it, and neither it nor its
                // contents are counted.
                if (isHidden(entry.name()))
                    return DirWalker::Action::SkipChildren;
                // fetch_add returns the old value, so adding 1 gives each entry its own number,
                // and just one thread sees 200, 400 and so on.
                const int count = counter.fetch_add(1, std::memory_order_relaxed) + 1;
                if (count % kReportEvery == 0) {
                    if (isCancelled && isCancelled()) {
                        cancelled = true;
                        return DirWalker::Action::Stop;
                    }
                    if (progress)
                        progress(folder, count);
                }
                // Bundles are not entered, so files inside an app or a photo library are never
                // listed singly. A whitelisted folder shields everything below it.
                if (entry.isDirectory()) {
                    if (isBundleFolder(entry.path) || (isWhitelisted && isWhitelisted(entry.path)))
                        return DirWalker::Action::SkipChildren;
                    return DirWalker::Action::Continue;
                }
                // The threshold applies to room taken on disk: a sparse file with a huge length
                // but few allocated blocks is not listed.
                if (!entry.isFile() || entry.allocatedBytes < minimumBytes)
                    return DirWalker::Action::Continue;
                if (isWhitelisted && isWhitelisted(entry.path))
                    return DirWalker::Action::Continue;
                // Built before the lock is taken, so that threads do not wait for each other's
                // metadata lookups.
                ClutterItem item = makeItem(entry, parentName(entry.path), entry.allocatedBytes, false, metadata);
                const std::lock_guard lock(mutex);
                // The origin goes in first, as the move on the next line may leave the item's path
                // empty.
                origins.insert(item.path, ClutterOrigin::of(root, entry));
                found.append(std::move(item));
                return DirWalker::Action::Continue;
            },
            options,
            [&rootUnreadable](const DirWalker::FolderError& error) {
                // Only a failure on the root itself counts; an unreadable folder deeper down is
                // passed over and the rest is still listed.
                if (error.depth == 0)
                    rootUnreadable = true;
            });

        if (summary.outcome == DirWalker::Outcome::RootUnreadable) {
            // Missing: nothing to say. Present but not even lookable-up: unreadable.
            if (summary.rootError != ENOENT && summary.rootError != ENOTDIR)
                result.unreadableFolders.append(folder);
            continue;
        }
        if (!rootIsFolder)
            continue;  // a link or a file where the folder should be: not followed
        if (rootUnreadable) {
            result.unreadableFolders.append(folder);
            continue;
        }

        // Several walk threads find files in no set order: list them by path.
        std::sort(found.begin(), found.end(),
                  [](const ClutterItem& a, const ClutterItem& b) { return TextOrder::lessThan(a.path, b.path); });
        for (ClutterItem& item : found) {
            if (seen.contains(item.path))
                continue;
            seen.insert(item.path);
            result.origins.insert(item.path, origins.value(item.path));
            result.items.append(std::move(item));
        }
        // Checked after the merge, so a cancelled scan still returns what this root had given so
        // far.
        if (cancelled || summary.outcome == DirWalker::Outcome::Cancelled)
            return result;
        // Reports the exact total at the end of a root: with 450 entries the counts are 200, 400
        // and then 450.
        if (progress)
            progress(folder, counter.load());
    }
    return result;
}

// Lists the folder's direct children first, then goes through them in name order and weighs each
// subfolder with a walk of its own.
ClutterScanResult ClutterScanner::scanDownloads(const Cancelled& isCancelled, const Progress& progress) const
{
    ClutterScanResult result;
    const QString folder = lastComponent(downloadsPath);

    QList<DirWalker::Entry> entries;
    bool rootIsFolder = false;
    bool rootUnreadable = false;
    DirWalker::Options listing;
    listing.countHardLinksOnce = false;
    listing.maxDepth = 1;
    const DirWalker::Summary summary = DirWalker::walk(
        downloadsPath,
        [&](const DirWalker::Entry& entry) {
            if (entry.depth == 0)
                rootIsFolder = entry.isDirectory();
            else
                entries.append(entry);
            return DirWalker::Action::Continue;
        },
        listing, [&rootUnreadable](const DirWalker::FolderError& error) { rootUnreadable = error.depth == 0 || rootUnreadable; });
    if (summary.outcome == DirWalker::Outcome::RootUnreadable) {
        if (summary.rootError != ENOENT && summary.rootError != ENOTDIR)
            result.unreadableFolders.append(folder);
        return result;
    }
    if (!rootIsFolder)
        return result;
    if (rootUnreadable) {
        result.unreadableFolders.append(folder);
        return result;
    }

    // Each sort key is made once and paired with the entry's position, so comparisons do not
    // rebuild keys and the entries themselves need not move.
    QList<std::pair<QString, qsizetype>> order;
    order.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        order.append({TextOrder::sortKey(entries.at(i).name()), i});
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return TextOrder::compareNormalized(a.first, b.first) < 0;
    });

    int counter = 0;
    for (const auto& [key, index] : std::as_const(order)) {
        const DirWalker::Entry& entry = entries.at(index);
        if (isHidden(entry.name()))
            continue;
        // Asked for each child here, since weighing a single folder can take long.
        if (isCancelled && isCancelled())
            return result;
        // Counted before the whitelist test, so reported counts can jump: if the third child is
        // whitelisted, 2 is followed by 4.
        ++counter;
        if (isWhitelisted && isWhitelisted(entry.path))
            continue;
        quint64 bytes = entry.allocatedBytes;
        const bool isDirectory = entry.isDirectory();
        if (isDirectory) {
            // A folder's row stands for everything inside it, so one that holds a whitelisted
            // child is not listed at all.
            if (whitelistedChildExists && whitelistedChildExists(entry.path))
                continue;
            // The folder's size: every regular file inside, each link to a file counted in
            // full, packages nested inside included.
            std::atomic<quint64> total{0};
            std::atomic<int> measured{0};
            std::atomic<bool> stop{false};
            DirWalker::Options measuring;
            measuring.countHardLinksOnce = false;
            measuring.threads = threads;
            measuring.isCancelled = [&stop] { return stop.load(std::memory_order_relaxed); };
            DirWalker::walk(entry.path, [&](const DirWalker::Entry& inside) {
                if (inside.depth == 0)
                    return DirWalker::Action::Continue;
                // The count comes first in the condition so that it rises for each entry, whether
                // or not a cancel callback is set.
                if ((measured.fetch_add(1, std::memory_order_relaxed) + 1) % kReportEvery == 0 && isCancelled
                    && isCancelled()) {
                    stop = true;
                    return DirWalker::Action::Stop;
                }
                if (inside.isFile())
                    total.fetch_add(inside.allocatedBytes, std::memory_order_relaxed);
                return DirWalker::Action::Continue;
            }, measuring);
            bytes = total.load();
        }
        ClutterItem item = makeItem(entry, folder, bytes, isDirectory, metadata);
        // As in scanLarge, the origin is filed under the path before the item is moved away.
        result.origins.insert(item.path, ClutterOrigin::of(downloadsPath, entry));
        result.items.append(std::move(item));
        if (progress)
            progress(QStringLiteral("Downloads"), counter);
    }
    return result;
}
