#pragma once

#include "clutter/ClutterMetadata.h"
#include "platform/DirWalker.h"
#include "platform/FileIdentity.h"
#include "shared/ClutterItem.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Where a scanned item was found and what the walk read of it: the folder the walk
// started from, its identity and type, and what tells its content unchanged since. A
// removal re-checks the item from there (SafeRemoval); a duplicate copy that is to stay
// is checked against all of it.
struct ClutterOrigin {
    QString root;
    FileIdentity identity;
    quint32 mode = 0;        // st_mode
    quint64 size = 0;        // logical size
    qint64 modifiedMs = 0;   // UTC milliseconds since 1970
    qint64 changedNs = 0;    // inode change, in nanoseconds since 1970

    bool operator==(const ClutterOrigin&) const = default;

    // The origin of an item a walk from `root` reported.
    static ClutterOrigin of(const QString& root, const DirWalker::Entry& entry);
};

// What one scan found.
struct ClutterScanResult {
    QList<ClutterItem> items;
    QStringList unreadableFolders;        // folder names ("Desktop"), in root order
    QHash<QString, ClutterOrigin> origins;  // by item path

    bool operator==(const ClutterScanResult&) const = default;
};

// Walks the user's folders for the Clutter room: the large scan lists every regular file
// of at least `minimumBytes` allocated bytes under the large roots; the Downloads scan
// lists every top-level item of the Downloads folder with its size (a folder measured
// whole). Neither filters by age nor sorts by size: the Clutter filters do that.
//
// Links are never followed: a root or a Downloads entry that is a symbolic link is not
// entered, and no link is listed by the large scan. Hidden entries (names beginning
// with ".") are left out. Packages (applications, libraries, …) and protected folders
// are left out whole in the large scan; their insides are not walked.
//
// A plain value that may be handed to a background thread; every stored function must
// be callable from any thread.
struct ClutterScanner {
    QStringList largeRoots;  // folders of the large scan, in order
    QString downloadsPath;   // the folder of the Downloads scan
    quint64 minimumBytes = 50'000'000;
    std::function<bool(const QString&)> isWhitelisted;           // empty: nothing is protected
    std::function<bool(const QString&)> whitelistedChildExists;  // empty: never
    std::function<ClutterMetadata(const QString&)> metadata;     // empty: nothing known
    // Walk threads of the large scan and of a Downloads folder's measurement: 1 walks on
    // the calling thread, 0 on every core (at most 8). With several threads `progress`
    // is called from all of them.
    int threads = 0;

    // The user's folders (home + "Downloads", "Desktop", "Documents", "Movies",
    // "Music", "Pictures"), Downloads, 50,000,000 bytes, nothing protected, last-used
    // dates from the desktop's recently-used list.
    ClutterScanner();

    static QStringList defaultLargeRoots();
    // "app", "photoslibrary", "musiclibrary", "fcpbundle": folders left out whole even
    // where they are not known packages.
    static const QStringList& bundleExtensions();

    // Both scans ask `isCancelled` every 200 entries (and between roots and names) and
    // return what they found so far when it answers true; `progress` gets a folder name
    // and a count: the large scan every 200 entries of a root and once at its end, the
    // Downloads scan ("Downloads") after each listed item.
    using Cancelled = std::function<bool()>;
    using Progress = std::function<void(const QString& folder, int count)>;
    ClutterScanResult scanLarge(const Cancelled& isCancelled, const Progress& progress) const;
    ClutterScanResult scanDownloads(const Cancelled& isCancelled, const Progress& progress) const;
};
