#pragma once

#include "shared/Fallible.h"

#include <QByteArray>
#include <QString>

// Rewrites the whole content of an existing regular file so that nothing about the
// file but its bytes changes: it keeps its permissions, owner and group, and every hard
// link to it.
//
// A file with one link is replaced in one step: the new bytes go to a new sibling
// ("." + name + ".brimvel-" + a UUID, created exclusively with mode 0600), which gets the
// file's mode, owner and group, is synced to disk and is then renamed over the file; the
// folder is synced after. A file with several links (or whose owner this user cannot
// give to a new file) is rewritten in place and synced instead, since a rename would
// leave the other links with the old bytes. The path must name the file itself, not a
// symbolic link to it (links are refused, never followed).
namespace FileReplacement {

Fallible<void> replaceContents(const QString& path, const QByteArray& bytes);

} // namespace FileReplacement

namespace FileReplacement {

// Whether this user may write the item (checked with the effective ids; links followed).
bool isWritable(const QString& path);

} // namespace FileReplacement
