#pragma once

#include <QString>

#include <functional>
#include <optional>

class SafeFile;

// SHA-256 digests of files, as 64 lower-case hexadecimal digits: whole-file digests for
// duplicates, signature scans and removals, head digests as a cheap first comparison.
// Files are opened with SafeFile, so only regular files are read (a link, folder, pipe
// or device gives absent). Thread-safe; the callers run them in background tasks.
namespace FileHasher {

// The digest of the whole file, read 1 MiB at a time. isCancelled (which may be empty)
// is asked once before reading and after each chunk; true gives absent. A read error
// gives absent. An empty file gives the digest of no bytes.
std::optional<QString> fullDigest(const QString& path, const std::function<bool()>& isCancelled = {});

// The same digest of a file already open, from where it stands to its end: for a caller
// that must also know which file it read (its identity, through the descriptor).
std::optional<QString> fullDigestOf(SafeFile& file, const std::function<bool()>& isCancelled = {});

// The digest of the first 65,536 bytes (of fewer for a shorter file); absent when the
// file cannot be opened as a regular file or the read fails.
std::optional<QString> headDigest(const QString& path);

// A cheap digest of the first 65,536 bytes (32 hexadecimal digits, from two 64-bit
// hashes), to rule files out before they are compared: files whose quick digests differ
// differ, but equal quick digests prove nothing, so the files must still be compared
// byte for byte or by their full digests. Stable within one process only. Absent when
// the file cannot be opened as a regular file, the read fails or the file is empty.
std::optional<QString> quickHeadDigest(const QString& path);

// The head digest of what `read` gives (read(buffer, most) returns the bytes it put in
// the buffer, 0 at the end, negative on an error): reads go on until 65,536 bytes have
// come or the end is reached, so a short read never cuts the head short.
std::optional<QString> headDigestOf(const std::function<qint64(char* buffer, qint64 most)>& read);

} // namespace FileHasher
