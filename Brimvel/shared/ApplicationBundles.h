#pragma once

#include "platform/DirWalker.h"
#include "platform/PathRoots.h"

#include <QList>
#include <QString>
#include <QStringList>

// The installed applications as the Apps room lists them and the Dashboard counts them:
// the entries of "/Applications" and "~/Applications" whose names end in ".app" (exactly,
// case-sensitive) and that are folders, or links to folders. Blocking; call it off the
// main thread.
namespace ApplicationBundles {

// "/Applications" under the roots' file-system root, then the home's "Applications".
QStringList folders(const PathRoots& roots);

// The direct entries of a folder, in listing order, as the file system gives them: links
// are reported as links. A folder that is a link itself, missing or unreadable gives
// nothing. Entries whose names are not valid UTF-8 are left out: such a name cannot be
// shown, nor reached again through its text.
QList<DirWalker::Entry> entriesOf(const QString& folder);

// Whether an entry of an Applications folder is an application bundle.
bool isBundle(const DirWalker::Entry& entry);

// The number of application bundles in both folders.
int count(const PathRoots& roots);

} // namespace ApplicationBundles
