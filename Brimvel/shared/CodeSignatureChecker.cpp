/*
 * Decides whether a program is still the one a package installed, by comparing the MD5 of its
 * bytes with the digest in the dpkg lists. A PackageDatabase is filled list by list through
 * addList and then only read; shared keeps one per root behind a mutex. Adding and looking up both
 * go through key, so the two spellings of a merged path meet in one entry. The checker resolves
 * the path, opens the file, finds its digest and only then hashes.
 */
#include "shared/CodeSignatureChecker.h"

#include "platform/SafeFile.h"
#include "shared/RootedPaths.h"

#include <QCryptographicHash>
#include <QDir>

#include <algorithm>
#include <map>
#include <mutex>

namespace {

// "/usr/bin/x" and "/bin/x" name one file on a merged-/usr system.
QStringView mergedUsr(QStringView path)
{
    static const QStringView prefixes[] = {u"/usr/bin/", u"/usr/sbin/", u"/usr/lib/", u"/usr/lib64/",
                                           u"/usr/libx32/", u"/usr/lib32/"};
    for (const QStringView prefix : prefixes) {
        // Dropping four characters removes "/usr": "/usr/bin/x" becomes "/bin/x". The closing
        // slash in each prefix keeps a path such as "/usr/library/x" unchanged.
        if (path.startsWith(prefix))
            return path.mid(4);
    }
    return path;
}

std::optional<PackageDatabase::Digest> parseDigest(QByteArrayView hex)
{
    if (hex.size() != 32)
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromHex(hex.toByteArray());
    // The copy below fills a 16-byte array, so a result of another length must be refused first.
    if (bytes.size() != 16)
        return std::nullopt;
    PackageDatabase::Digest digest{};
    std::copy(bytes.cbegin(), bytes.cend(), digest.begin());
    return digest;
}

} // namespace

quint64 PackageDatabase::key(QStringView systemPath)
{
    const QStringView path = mergedUsr(systemPath);
    // The seed must be the same for storing and finding, because the map holds only this number
    // and not the path.
    return quint64(qHash(path, size_t(0x9e3779b97f4a7c15ull)));
}

void PackageDatabase::addList(const QByteArray& text)
{
    for (const QByteArray& line : text.split('\n')) {
        // Two spaces part the digest from the path.
        const qsizetype gap = line.indexOf("  ");
        // A digest is 32 hex digits, so the gap must start at index 32. This also drops the empty
        // piece after the last newline, where the gap is -1.
        if (gap != 32)
            continue;
        const std::optional<Digest> digest = parseDigest(QByteArrayView(line).first(32));
        if (!digest)
            continue;
        // The path starts at 34, after 32 digits and two blanks; "usr/bin/x" becomes "/usr/bin/x"
        // and is stored under the key of "/bin/x".
        const QString path = u'/' + QString::fromUtf8(line.mid(34));
        m_digests.insert(key(path), *digest);
    }
}

PackageDatabase PackageDatabase::load(const QString& root)
{
    PackageDatabase database;
    const QDir info(root + QStringLiteral("/var/lib/dpkg/info"));
    // Sorted by name so that the result is repeatable: when two lists name the same path, the
    // later list's digest replaces the earlier one.
    const QStringList lists = info.entryList({QStringLiteral("*.md5sums")}, QDir::Files, QDir::Name);
    for (const QString& name : lists) {
        if (const std::optional<QByteArray> text = SafeFile::readWhole(info.filePath(name), 64 << 20))
            database.addList(*text);
    }
    return database;
}

std::shared_ptr<const PackageDatabase> PackageDatabase::shared(const QString& root)
{
    static std::mutex lock;
    static std::map<QString, std::shared_ptr<const PackageDatabase>> databases;
    // Held during the load as well, so a second caller waits for the finished database instead of
    // reading the lists again.
    const std::lock_guard guard(lock);
    auto found = databases.find(root);
    if (found == databases.end())
        found = databases.emplace(root, std::make_shared<const PackageDatabase>(load(root))).first;
    return found->second;
}

std::optional<PackageDatabase::Digest> PackageDatabase::recordedDigest(const QString& systemPath) const
{
    const auto found = m_digests.constFind(key(systemPath));
    if (found == m_digests.constEnd())
        return std::nullopt;
    return *found;
}

SignatureKind CodeSignatureChecker::kind(const QString& systemPath, const PathRoots& roots)
{
    return kind(systemPath, roots, *PackageDatabase::shared(roots.root));
}

SignatureKind CodeSignatureChecker::kind(const QString& systemPath, const PathRoots& roots,
                                         const PackageDatabase& database)
{
    if (!systemPath.startsWith(u'/'))
        return SignatureKind::unreadable();
    const QString resolved = RootedPaths::resolvingSymlinks(systemPath, roots);
    // Opened before the lookup, so a program that cannot be opened is unreadable even when no
    // package lists it.
    std::optional<SafeFile> file = SafeFile::forReadingRegularFileAtPath(roots.root + resolved);
    if (!file)
        return SignatureKind::unreadable();
    std::optional<PackageDatabase::Digest> recorded = database.recordedDigest(resolved);
    // A package may list the path under the name the caller used and not under the link's target,
    // so that name is tried second.
    if (!recorded)
        recorded = database.recordedDigest(RootedPaths::standardized(systemPath, roots));
    if (!recorded || file->size() > maxProgramBytes)
        return SignatureKind::unsignedCode();
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 got = file->read(buffer.data(), buffer.size());
        if (got < 0)
            return SignatureKind::unreadable();
        if (got == 0)
            break;
        total += got;
        // Counted again while reading, since the file can grow after its size was checked. Exactly
        // 104,857,600 bytes still pass.
        if (total > maxProgramBytes)
            return SignatureKind::unsignedCode();
        hash.addData(QByteArrayView(buffer.constData(), got));
    }
    const QByteArray digest = hash.result();
    // char may be signed: without the cast a byte 0xf0 would compare as -16 against 240 and never
    // match.
    const auto sameByte = [](char a, quint8 b) { return quint8(a) == b; };
    if (digest.size() == qsizetype(recorded->size())
        && std::equal(digest.cbegin(), digest.cend(), recorded->cbegin(), sameByte))
        return SignatureKind::apple();
    return SignatureKind::unsignedCode();
}
