#pragma once

#include "platform/PathRoots.h"
#include "shared/SignatureKind.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <array>
#include <memory>
#include <optional>

// The files the system's package manager installed, with the checksum it recorded for
// each: this machine's stand-in for the platform vendor's signature. Built from the
// "*.md5sums" lists of the package database under a root.
class PackageDatabase {
public:
    using Digest = std::array<quint8, 16>;

    // Reads every list of <root>/var/lib/dpkg/info; an unreadable list adds nothing.
    static PackageDatabase load(const QString& root);
    // The one database of a root, read the first time it is asked for (on the asking
    // thread, never twice at once) and kept for the life of the process.
    static std::shared_ptr<const PackageDatabase> shared(const QString& root);

    // Adds one list's text ("<md5 hex>  <path without leading slash>" per line).
    void addList(const QByteArray& text);

    // The recorded MD5 of an absolute system path, if the database lists it. "/bin",
    // "/sbin" and "/lib" paths and their "/usr" twins are the same file here.
    std::optional<Digest> recordedDigest(const QString& systemPath) const;
    qsizetype size() const { return m_digests.size(); }

private:
    static quint64 key(QStringView systemPath);
    QHash<quint64, Digest> m_digests;
};

// Classifies the code signature of a program. On this machine there is no code signing:
// a program counts as the platform vendor's (apple) when the package database lists it
// and its bytes still match the recorded checksum, unreadable when it cannot be read,
// and unsigned otherwise. Stateless apart from the shared package database; callable
// from any thread. Links in the program path are followed inside the roots' root.
namespace CodeSignatureChecker {

// The largest program that is checked; a larger one counts as unsigned.
constexpr qint64 maxProgramBytes = 104'857'600;

SignatureKind kind(const QString& systemPath, const PathRoots& roots);
SignatureKind kind(const QString& systemPath, const PathRoots& roots, const PackageDatabase& database);

} // namespace CodeSignatureChecker
