/*
 * Finds executable files under a path, and sorts given files into outcomes by their digest, the
 * cache and the helper. candidates collects paths through visit and walk, which call each other
 * for nested bundles. check works in three steps: classify settles what it can on the shared pool,
 * the engine scans the remainder, and finish, again on the pool, turns the answer into outcomes
 * and cache entries. The digest taken in classify travels in Pending to finish, where it decides
 * whether a result may be cached. The functions in m_deps and origin must therefore be callable
 * from pool threads.
 */
#include "protection/signatures/SignatureScanner.h"

#include "platform/DirWalker.h"
#include "platform/PathBytes.h"
#include "platform/PathStat.h"
#include "platform/WorkPool.h"
#include "protection/signatures/ExecutableSniffer.h"
#include "shared/FileHasher.h"
#include "shared/PackageFolders.h"
#include "shared/ProtectedPathMatching.h"

#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace {

enum class NodeType { missing, file, directory, other };

struct Node {
    NodeType type = NodeType::missing;
    qint64 size = 0;
};

// What the path itself is, without following a final symbolic link. Paths here carry a
// name's bytes (PathBytes), so a name that is not UTF-8 is looked up as itself.
Node nodeAt(const QString& path)
{
    const std::optional<PathStat::Info> info = PathStat::lookup(path, false);
    // A failed lookup counts as missing, whatever its cause.
    if (!info)
        return {NodeType::missing, 0};
    if (info->isRegularFile())
        return {NodeType::file, info->size};
    if (info->isFolder())
        return {NodeType::directory, 0};
    // Symbolic links end up here, as the final link is not followed, so they are never taken for
    // files or folders.
    return {NodeType::other, 0};
}

// Takes what follows the last dot: Foo.APP gives app and a.tar.gz gives gz. A leading dot alone
// does not count, so .profile has no extension. The path must not end in a slash, since QFileInfo
// then gives an empty name.
QString lowerExtension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return QString();
    return name.mid(dot + 1).toLower();
}

bool isPackageExtension(const QString& extension)
{
    return extension == QLatin1String("framework") || extension == QLatin1String("component");
}

// The stand-in for the system's package flag.
bool isPackageFolder(const QString& path)
{
    return isPackageExtension(lowerExtension(path)) || PackageFolders::isPackage(path);
}

} // namespace

// An empty match list stands for a file the helper could not scan, so callers must not pass a file
// that was scanned and merely matched nothing.
ProtectionFinding signatureFinding(const QString& path, const QString& sha256, const QList<SignatureMatch>& matches,
                                   const FileOrigin& origin)
{
    const QList<ProtectionRule> rules{matches.isEmpty() ? ProtectionRule::unscannable : ProtectionRule::d7};
    return ProtectionFinding(ProtectionSource::File{path, sha256, matches, origin}, rules, sha256);
}

// What classify hands to finish: the outcomes already settled, the paths left for the helper, and
// for each of those the digest taken before the scan.
struct SignatureScanner::Pending {
    FileCheck check;
    QStringList toScan;
    QHash<QString, QString> digests;
};

// Empty functions in deps are replaced by defaults, so the other methods call them without
// testing.
SignatureScanner::SignatureScanner(YaraEngine engine, std::shared_ptr<SignatureScanCache> cache, QStringList whitelist,
                                   Deps deps)
    : m_engine(std::move(engine)), m_cache(std::move(cache)), m_whitelist(std::move(whitelist)), m_deps(std::move(deps))
{
    if (!m_deps.sha256)
        m_deps.sha256 = &SignatureScanner::defaultSha256;
    if (!m_deps.readHeader)
        m_deps.readHeader = &ExecutableSniffer::header;
    if (!m_deps.canList)
        m_deps.canList = &SignatureScanner::defaultCanList;
}

std::optional<QString> SignatureScanner::defaultSha256(const QString& path)
{
    return FileHasher::fullDigest(path);
}

// Tries to list one level. The root is passed and the first child stops the walk, as one child is
// proof enough; an empty folder counts as listable. Either a folder error or an unreadable root
// makes the answer false.
bool SignatureScanner::defaultCanList(const QString& path)
{
    DirWalker::Options options;
    options.maxDepth = 1;
    options.countHardLinksOnce = false;
    bool listed = true;
    const DirWalker::Summary summary = DirWalker::walk(
        path, [](const DirWalker::Entry& entry) { return entry.depth == 0 ? DirWalker::Action::Continue : DirWalker::Action::Stop; },
        options, [&](const DirWalker::FolderError&) { listed = false; });
    return listed && summary.outcome != DirWalker::Outcome::RootUnreadable;
}

SignatureCandidates SignatureScanner::candidates(const QString& path) const
{
    const std::function<bool(const QString&)> skip = ProtectedPathMatching::whitelistMatcher(m_whitelist);
    SignatureCandidates result;
    if (skip(path))
        return result;
    // Just the starting folder is tried here; without this test, one that cannot be listed would
    // look the same as one with no candidates.
    if (nodeAt(path).type == NodeType::directory && !m_deps.canList(path)) {
        result.unreadable.append(path);
        return result;
    }
    visit(path, skip, result);
    return result;
}

// The whitelist and size tests come first, so that no header is read for a file they rule out. A
// file of exactly sizeLimit bytes still passes; one whose header cannot be read does not.
bool SignatureScanner::isCandidateFile(const QString& path, qint64 size,
                                       const std::function<bool(const QString&)>& skip) const
{
    if (skip(path) || size > sizeLimit)
        return false;
    const std::optional<QByteArray> header = m_deps.readHeader(path);
    return header && ExecutableSniffer::kind(*header);
}

// Handles one path by its type; missing paths and other types add nothing. walk comes back here
// for nested bundles, which then go through its bundle rules.
void SignatureScanner::visit(const QString& path, const std::function<bool(const QString&)>& skip,
                             SignatureCandidates& found) const
{
    if (skip(path))
        return;
    const Node node = nodeAt(path);
    if (node.type == NodeType::file) {
        if (node.size <= sizeLimit) {
            const std::optional<QByteArray> header = m_deps.readHeader(path);
            if (header && ExecutableSniffer::kind(*header))
                found.files.append(path);
        }
    } else if (node.type == NodeType::directory) {
        walk(path, skip, found);
    }
}

void SignatureScanner::walk(const QString& folder, const std::function<bool(const QString&)>& skip,
                            SignatureCandidates& found) const
{
    // Of an app, only Contents/MacOS and Contents/Resources are entered, so Contents/Frameworks in
    // Foo.app is not. This stands before the package test, which would end the walk for an app
    // that also counts as a package.
    if (lowerExtension(folder) == QLatin1String("app")) {
        const QString contents = folder + QStringLiteral("/Contents");
        if (nodeAt(contents).type != NodeType::directory)
            return;
        for (const QLatin1String name : {QLatin1String("MacOS"), QLatin1String("Resources")}) {
            const QString sub = contents + u'/' + name;
            if (nodeAt(sub).type == NodeType::directory)
                visit(sub, skip, found);
        }
        return;
    }
    // Frameworks, components and other packages add no files, even as the starting folder.
    if (isPackageFolder(folder))
        return;
    // The shared walk starts from a path's text, which cannot name a folder whose path is
    // not UTF-8; such a folder is said to be unreadable rather than walked as another.
    if (PathBytes::bytes(folder) != folder.toUtf8()) {
        found.unreadable.append(folder);
        return;
    }

    DirWalker::Options options;
    options.countHardLinksOnce = false;
    DirWalker::walk(folder, [&](const DirWalker::Entry& entry) {
        if (entry.depth == 0)
            return DirWalker::Action::Continue;
        // The entry's own bytes, not its text (which shows a name that is not UTF-8 with
        // replacement characters, and so may name another file).
        const QString path = PathBytes::text(entry.pathBytes);
        if (entry.isFile()) {
            if (isCandidateFile(path, static_cast<qint64>(entry.size), skip))
                found.files.append(path);
            return DirWalker::Action::Continue;
        }
        if (!entry.isDirectory())
            return DirWalker::Action::Continue;
        if (skip(path))
            return DirWalker::Action::SkipChildren;
        const QString extension = lowerExtension(path);
        // visit applies the rules for apps and packages. SkipChildren keeps this walk out of the
        // same folder, where it would list an app's files a second time and enter parts those
        // rules leave out.
        if (extension == QLatin1String("app") || isPackageExtension(extension) || PackageFolders::isPackage(path)) {
            visit(path, skip, found);
            return DirWalker::Action::SkipChildren;
        }
        return DirWalker::Action::Continue;
    }, options);
}

// Settles each distinct path by the first test that applies: type, whitelist and size, header,
// digest, cache. The full digest comes late because it reads the whole file. Only a path without a
// cached result under rules.key goes to toScan. The arguments are copies, so the work on the pool
// does not depend on the scanner that started it.
SignatureScanner::Pending SignatureScanner::classify(SignatureScanner scanner, QStringList paths, CompiledRules rules,
                                                     std::function<FileOrigin(const QString&)> origin)
{
    const std::function<bool(const QString&)> skip = ProtectedPathMatching::whitelistMatcher(scanner.m_whitelist);
    Pending pending;
    QSet<QString> seen;
    for (const QString& path : paths) {
        if (seen.contains(path))
            continue;
        seen.insert(path);
        const Node node = nodeAt(path);
        if (node.type != NodeType::file) {
            pending.check.gone.append(path);
            continue;
        }
        if (skip(path) || node.size > sizeLimit) {
            pending.check.skipped.append(path);
            continue;
        }
        const std::optional<QByteArray> header = scanner.m_deps.readHeader(path);
        // Without a header the kind of file is unknown, so it is reported as not scanned rather
        // than skipped.
        if (!header) {
            pending.check.notScanned.append(path);
            continue;
        }
        if (!ExecutableSniffer::kind(*header)) {
            pending.check.skipped.append(path);
            continue;
        }
        const std::optional<QString> digest = scanner.m_deps.sha256(path);
        if (!digest) {
            pending.check.notScanned.append(path);
            continue;
        }
        const std::optional<QList<SignatureMatch>> cached = scanner.m_cache->lookup(*digest, rules.key);
        if (!cached) {
            pending.digests.insert(path, *digest);
            pending.toScan.append(path);
        } else if (cached->isEmpty()) {
            pending.check.clean.append(path);
        } else {
            pending.check.findings.append(signatureFinding(path, *digest, *cached, origin(path)));
        }
    }
    return pending;
}

// The order of the tests matters: a path whose run failed is not scanned, whatever else the
// outcome says of it, and a file that has vanished meanwhile is gone before it could become an
// unscannable finding.
FileCheck SignatureScanner::finish(SignatureScanner scanner, Pending pending, ScanOutcome outcome, CompiledRules rules,
                                   std::function<FileOrigin(const QString&)> origin)
{
    FileCheck check = std::move(pending.check);
    const QSet<QString> runFailed(outcome.runFailed.cbegin(), outcome.runFailed.cend());
    const QSet<QString> unscannable(outcome.unscannable.cbegin(), outcome.unscannable.cend());
    const QSet<QString> failed(outcome.failed.cbegin(), outcome.failed.cend());
    for (const QString& path : std::as_const(pending.toScan)) {
        const QString digest = pending.digests.value(path);
        if (runFailed.contains(path)) {
            check.notScanned.append(path);
            continue;
        }
        if (nodeAt(path).type != NodeType::file) {
            check.gone.append(path);
            continue;
        }
        if (unscannable.contains(path)) {
            // The empty match list makes this an unscannable finding. Nothing is stored in the
            // cache for it, as an empty cached list would read as no matches at the next check.
            check.findings.append(signatureFinding(path, digest, {}, origin(path)));
            continue;
        }
        if (failed.contains(path)) {
            check.notScanned.append(path);
            continue;
        }
        const QList<SignatureMatch> matches = outcome.matches.value(path);
        // The helper reports the digest of the very bytes it scanned; only a result for
        // the content hashed before the scan may enter the cache. A helper that reports
        // no digest is checked by hashing the file again.
        const auto scanned = outcome.digests.constFind(path);
        const std::optional<QString> after =
            scanned != outcome.digests.cend() ? std::optional<QString>(*scanned) : scanner.m_deps.sha256(path);
        // Say the file hashed to A before the scan. If the helper scanned A, the result is stored
        // under A; if it scanned B, nothing is stored, since lookup would later give B's result
        // for content A. A match is still reported then. If hashing again fails, after is empty
        // and nothing is stored either.
        if (after && *after == digest) {
            scanner.m_cache->store(digest, rules.key, matches);
            if (matches.isEmpty())
                check.clean.append(path);
            else
                check.findings.append(signatureFinding(path, digest, matches, origin(path)));
        } else if (!matches.isEmpty()) {
            check.findings.append(signatureFinding(path, digest, matches, origin(path)));
        }
    }
    check.runFailed = !outcome.runFailed.isEmpty();
    return check;
}

QCoro::Task<FileCheck> SignatureScanner::check(QStringList paths, CompiledRules rules,
                                               std::function<FileOrigin(const QString&)> origin) const
{
    // The steps after the first wait use this copy and not the members, so they do not need the
    // scanner to outlive the suspended task.
    const SignatureScanner self = *this;
    auto classified = QtConcurrent::run(&WorkPool::shared(), &SignatureScanner::classify, self, paths, rules, origin);
    Pending pending = co_await classified;
    // When the tests and the cache have settled every path, the helper is not called.
    if (pending.toScan.isEmpty())
        co_return std::move(pending.check);
    const YaraEngine engine = self.m_engine;
    ScanOutcome outcome = co_await engine.scan(pending.toScan, rules.url);
    // pending is moved only now, because the scan above still reads its toScan.
    auto finished = QtConcurrent::run(&WorkPool::shared(),
        &SignatureScanner::finish, self, std::move(pending), std::move(outcome), rules, origin);
    co_return co_await finished;
}
