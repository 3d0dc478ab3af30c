/*
 * Tells whether a path can be reached, as a stat() error number, or run.
 */
#include "platform/PathStatus.h"

#include "platform/PathBytes.h"

#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace PathStatus {

int statError(const QString& path)
{
    const QByteArray encoded = PathBytes::bytes(path);
    // As a C string the path would end at the NUL, naming another item.
    if (encoded.contains('\0'))
        return ENOENT;
    struct stat info {};
    if (::stat(encoded.constData(), &info) == 0)
        return 0;
    return errno;
}

int noSuchFile()
{
    return ENOENT;
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace PathStatus
