/*
 * Gets each identity from a single FileLookup::at call, whose errno is dropped, and compares
 * identities in a way that survives a rename.
 */
#include "platform/FileIdentity.h"

#include "platform/FileLookup.h"
#include "platform/PathBytes.h"

namespace {

std::optional<FileIdentity> lookUp(const QByteArray& path, int flags)
{
    if (path.isEmpty())
        return std::nullopt;
    FileLookup::Status status;
    if (FileLookup::at(AT_FDCWD, path.constData(), flags, status) != 0)
        return std::nullopt;
    return status.identity;
}

} // namespace

bool FileIdentity::sameFileAs(const FileIdentity& other) const
{
    if (device != other.device || inode != other.inode)
        return false;
    // Change stamps are left out because a rename moves them; a Birth stamp against a Change one
    // also falls through to the numbers alone.
    if (stampKind == Stamp::Birth && other.stampKind == Stamp::Birth)
        return stamp == other.stamp;
    return true;
}

std::optional<FileIdentity> FileIdentity::of(const QString& path)
{
    return lookUp(PathBytes::bytes(path), AT_SYMLINK_NOFOLLOW);
}

std::optional<FileIdentity> FileIdentity::ofBytes(const QByteArray& path)
{
    return lookUp(path, AT_SYMLINK_NOFOLLOW);
}

std::optional<FileIdentity> FileIdentity::ofTarget(const QString& path)
{
    // Without AT_SYMLINK_NOFOLLOW the look-up follows a final link.
    return lookUp(PathBytes::bytes(path), 0);
}
