/*
 * Computes content digests of files, either of the whole content or of its first part. The path
 * versions open the file through SafeFile and, for the SHA-256 digests, pass it on to the matching
 * "Of" function, which does the reading. All reads land in one buffer per thread, so a digest must
 * be finished before the next one starts on that thread.
 */
#include "shared/FileHasher.h"

#include "platform/SafeFile.h"
#include "shared/Sha256.h"

#include <QHash>

#include <memory>

namespace FileHasher {

namespace {

constexpr qint64 kChunk = 1 << 20;
// Must not exceed kChunk: the head functions fill the chunk buffer up to this size.
constexpr qint64 kHead = 1 << 16;

// One chunk buffer per thread, made on first use and kept: hashing many small files
// allocates nothing per file, and memory stays at one chunk per hashing thread.
char* chunkBuffer()
{
    // A read callback given to headDigestOf must not hash another file through these functions,
    // since that would overwrite the bytes gathered so far.
    thread_local std::unique_ptr<char[]> buffer;
    if (!buffer)
        buffer.reset(new char[size_t(kChunk)]);
    return buffer.get();
}

} // namespace

std::optional<QString> fullDigest(const QString& path, const std::function<bool()>& isCancelled)
{
    auto file = SafeFile::forReadingRegularFileAtPath(path);
    if (!file)
        return std::nullopt;
    return fullDigestOf(*file, isCancelled);
}

std::optional<QString> fullDigestOf(SafeFile& file, const std::function<bool()>& isCancelled)
{
    if (isCancelled && isCancelled())
        return std::nullopt;
    file.adviseSequential();
    char* buffer = chunkBuffer();
    Sha256 hasher;
    for (;;) {
        const qint64 got = file.read(buffer, kChunk);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        hasher.update(QByteArrayView(buffer, got));
        // Also asked after the last chunk, so a cancel that arrives there still discards a digest
        // whose bytes have all been read.
        if (isCancelled && isCancelled())
            return std::nullopt;
    }
    return hasher.finishHex();
}

std::optional<QString> headDigest(const QString& path)
{
    auto file = SafeFile::forReadingRegularFileAtPath(path);
    if (!file)
        return std::nullopt;
    return headDigestOf([&file](char* buffer, qint64 most) { return file->read(buffer, most); });
}

std::optional<QString> quickHeadDigest(const QString& path)
{
    auto file = SafeFile::forReadingRegularFileAtPath(path);
    if (!file)
        return std::nullopt;
    char* buffer = chunkBuffer();
    const qint64 got = file->fill(buffer, kHead);
    // Zero bytes means an empty file, which gives no digest here, while headDigestOf hashes the
    // empty input.
    if (got <= 0)
        return std::nullopt;
    // Two seeds, both non-zero (Qt hashes with AES instructions only for a seed).
    const size_t first = qHashBits(buffer, size_t(got), size_t(0x9e3779b97f4a7c15ull));
    const size_t second = qHashBits(buffer, size_t(got), size_t(0xc2b2ae3d27d4eb4full));
    // Each half is padded with zeros to 16 digits, so the halves cannot run into each other and
    // the length stays 32.
    return QStringLiteral("%1%2").arg(quint64(first), 16, 16, QLatin1Char('0')).arg(quint64(second), 16, 16, QLatin1Char('0'));
}

std::optional<QString> headDigestOf(const std::function<qint64(char* buffer, qint64 most)>& read)
{
    char* buffer = chunkBuffer();
    qint64 filled = 0;
    while (filled < kHead) {
        // Asks only for what is missing: after a short read of 40,000 bytes the next call wants
        // 25,536, placed right behind the first.
        const qint64 got = read(buffer + filled, kHead - filled);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += got;
    }
    return Sha256::hex(QByteArrayView(buffer, filled));
}

} // namespace FileHasher
