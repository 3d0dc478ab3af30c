#pragma once

#include "protection/signatures/SignatureRules.h"
#include "protection/signatures/SignatureScanCache.h"
#include "protection/signatures/YaraEngine.h"
#include "shared/FileOrigin.h"
#include "shared/ProtectionFinding.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// The files of a folder worth a signature scan.
struct SignatureCandidates {
    QStringList files;       // candidate files in the order found
    // The folder asked for when it cannot be listed, and any bundle inside it whose own
    // path is not UTF-8 (the shared walk cannot start from such a path).
    QStringList unreadable;

    bool operator==(const SignatureCandidates&) const = default;
};

// The result of checking a list of files. Each list keeps the order the paths were
// handled in, and a path is in at most one of them. A file that changed during the scan
// without a match is in none.
struct FileCheck {
    QList<ProtectionFinding> findings;  // signature matches, and files the helper gave up on
    QStringList clean;                  // scanned now or earlier without a match
    QStringList gone;                   // no longer regular files, before or after the scan
    QStringList notScanned;             // unreadable, or the helper failed on them
    QStringList skipped;                // protected, over 100 MiB, or not a program
    bool runFailed = false;             // a helper run exited with a non-zero status

    bool operator==(const FileCheck&) const = default;
};

// Picks the files of a folder that look like programs and checks lists of files against
// the compiled signature rules, answering what it can from the result cache and running
// the helper once for all misses. A value: copies share the cache.
//
// Paths are names' bytes carried as text (PathBytes): the candidates of a folder name
// each file by its own bytes, and every look-up, read, hash and scan of a path reaches
// those bytes, so a file whose name is not UTF-8 is scanned itself, never a file whose
// name only reads the same.
class SignatureScanner {
public:
    static constexpr qint64 sizeLimit = 104857600;

    struct Deps {
        // SHA-256 of a regular file's whole content; nothing when it cannot be read.
        std::function<std::optional<QString>(const QString&)> sha256;
        // The first bytes of a regular file; nothing when it cannot be read. What kind of
        // program they begin, if any, ExecutableSniffer tells.
        std::function<std::optional<QByteArray>(const QString&)> readHeader;
        // Whether a folder's entries can be listed.
        std::function<bool(const QString&)> canList;
    };
    // Empty functions get the production ones. All must be callable from any thread.
    SignatureScanner(YaraEngine engine, std::shared_ptr<SignatureScanCache> cache, QStringList whitelist,
                     Deps deps = {});

    // The candidate files under a folder (or the file itself). Synchronous; may take long.
    SignatureCandidates candidates(const QString& path) const;
    // Checks the files: hashing and the cache off the main thread, one helper run for all
    // misses. Never fails.
    QCoro::Task<FileCheck> check(QStringList paths, CompiledRules rules,
                                 std::function<FileOrigin(const QString&)> origin) const;

    const std::shared_ptr<SignatureScanCache>& cache() const { return m_cache; }
    const YaraEngine& engine() const { return m_engine; }

    // The production functions.
    static std::optional<QString> defaultSha256(const QString& path);
    static bool defaultCanList(const QString& path);

private:
    struct Pending;
    void visit(const QString& path, const std::function<bool(const QString&)>& skip,
               SignatureCandidates& found) const;
    void walk(const QString& folder, const std::function<bool(const QString&)>& skip,
              SignatureCandidates& found) const;
    bool isCandidateFile(const QString& path, qint64 size, const std::function<bool(const QString&)>& skip) const;
    static Pending classify(SignatureScanner scanner, QStringList paths, CompiledRules rules,
                            std::function<FileOrigin(const QString&)> origin);
    static FileCheck finish(SignatureScanner scanner, Pending pending, ScanOutcome outcome, CompiledRules rules,
                            std::function<FileOrigin(const QString&)> origin);

    YaraEngine m_engine;
    std::shared_ptr<SignatureScanCache> m_cache;
    QStringList m_whitelist;
    Deps m_deps;
};

// A file finding: `d7` with the matches, or `unscannable` with none.
ProtectionFinding signatureFinding(const QString& path, const QString& sha256, const QList<SignatureMatch>& matches,
                                   const FileOrigin& origin);
