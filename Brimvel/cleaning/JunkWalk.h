#pragma once

#include "cleaning/ScanCounters.h"
#include "platform/FileIdentity.h"
#include "shared/CleanupItems.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// The folder walks of the junk scans, over DirWalker (never follows a link, several
// threads). What a walk leaves out, below its root:
//   - hidden entries (a name beginning with "."): neither counted nor entered;
//   - entries whose path begins with a protected path, as plain text ("/a/b" also
//     leaves out "/a/bc"): excluded;
//   - media libraries and the home's Music, Movies and Pictures, unless the root is
//     one itself: excluded;
//   - the caches of running browsers (their path fragments, any case): excluded;
//   - with `skipAppleMediaCaches`, the caches of Apple's media services: left out;
//   - `prunedFolders`: folders that another category walks itself: left out;
//   - Brimvel's own folders (JunkPaths::ownFolders): excluded.
// Only regular files add bytes, with their allocated size; a hard-linked file counts
// once per link met. A package folder ("X.app", "Y.xcarchive") is taken whole: sized
// with everything in it, never split into its files.
namespace JunkWalk {

struct Rules {
    QStringList whitelist;
    QStringList runningFragments;
    bool skipAppleMediaCaches = false;
    QSet<QString> prunedFolders;
    std::function<bool()> expired;  // asked per folder and every few hundred entries
    int threads = 0;                // 0: every core
    ScanCounters* counters = nullptr;
};

// An entry directly in a walked root, as the walk found it.
struct Child {
    QString path;           // for showing: the root + "/" + the name as text
    QByteArray name;        // the name as the file system listed it
    FileIdentity identity;  // what the walk met under that name
    quint32 mode = 0;       // its st_mode
    quint64 bytes = 0;

    bool operator==(const Child&) const = default;
};

// A folder tree sized for the summary scan.
struct Sizing {
    quint64 total = 0;
    QByteArray root;  // the root's path as bytes, trailing slashes dropped
    // The entries directly in the root that add bytes, sorted by name.
    QList<Child> children;
    // What the walk excluded (protected, media libraries, running browsers' caches) and
    // the protected paths that lie under the root, found or not.
    QStringList excluded;
    // The browsers' cache fragments that matched something.
    QStringList matchedFragments;
    bool expired = false;
    // What of the root could not be read: the errno of its own listing (0 when it was
    // read), how many entries it lists directly, whatever they are, and how many of them
    // are folders whose listing failed and that add no bytes (so no child is made of them).
    int rootError = 0;
    int entries = 0;
    int unreadable = 0;
};

Sizing size(const QString& root, const Rules& rules);

// Every counted file under root as an item with a fresh id (a package folder as one
// item), appended to `items`; each item's one part is the file as the walk met it,
// below the root. Returns false when the root cannot be walked.
bool collect(const QString& root, const Rules& rules, CleanupItems& items);

} // namespace JunkWalk
