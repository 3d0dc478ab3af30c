/*
 * Settles once, from the entry texts alone, whether later queries can skip path matching.
 */
#include "shared/ProtectedCover.h"

#include "platform/PathText.h"

#include <algorithm>

ProtectedCover::ProtectedCover(const QStringList& paths)
    : m_paths(paths),
      m_empty(std::none_of(paths.cbegin(), paths.cend(),
                           [](const QString& path) {
                               const QStringView entry = PathText::withoutTrailingSlashes(QStringView(path));
                               // Relative and empty entries do not count, as the matcher ignores
                               // them too.
                               return entry.startsWith(u'/') && entry != u"/";
                           })),
      m_reach(paths)
{
}
