#include "shared/ProtectedPaths.h"

namespace ProtectedPaths {

bool isProtected(QStringView path, const QStringList& entries)
{
    for (const QString& entry : entries) {
        if (path == entry)
            return true;
        if (path.size() > entry.size() && path.startsWith(entry) && path.at(entry.size()) == u'/')
            return true;
    }
    return false;
}

bool hasTextPrefix(QStringView path, const QStringList& entries)
{
    for (const QString& entry : entries) {
        if (path.startsWith(entry))
            return true;
    }
    return false;
}

bool holdsAny(QStringView path, const QStringList& entries)
{
    for (const QString& entry : entries) {
        if (entry.size() > path.size() && QStringView(entry).startsWith(path) && entry.at(path.size()) == u'/')
            return true;
    }
    return false;
}

} // namespace ProtectedPaths
