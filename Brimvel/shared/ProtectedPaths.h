#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The user's protected paths ("settings.whitelist"): what no room cleans, removes or
// scans. Two tests, each for its own use; comparisons are exact (case-sensitive), and
// entries are taken as stored (no "~" expansion, no link resolution).
namespace ProtectedPaths {

// The rule every room applies to a candidate, a root or a leftover: the path is
// protected when it equals an entry, or lies under an entry followed by "/". So a
// protected /a/b covers /a/b and /a/b/c, but not /a/bc.
bool isProtected(QStringView path, const QStringList& entries);

// The plain text-prefix test the junk scans apply to the entries met inside their folder
// walks: the path begins with an entry, with no "/" added. So a protected /a/b also
// covers the sibling /a/bc. Use it only where that wider reach is wanted.
bool hasTextPrefix(QStringView path, const QStringList& entries);

// Whether an entry lies inside the folder at `path` (under it followed by "/"): removing
// the folder would take a protected path with it. Removals check it with one of the two
// tests above, against the entries read just before they remove.
bool holdsAny(QStringView path, const QStringList& entries);

} // namespace ProtectedPaths
