#include "maintenance/ProjectPurger.h"

#include "platform/DirWalker.h"
#include "platform/SafeRemoval.h"
#include "platform/WorkPool.h"
#include "shared/PrivacySkip.h"
#include "shared/ProtectedPaths.h"

#include <QFileInfo>
#include <QHash>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

namespace {

// Folders below a root that are listed: a root is depth 0, so artifact folders are
// found down to ten levels below it.
constexpr int deepestListedFolder = 9;

struct Found {
    ProjectArtifact artifact;
    FileIdentity identity;
};

} // namespace

ProjectPurger::ProjectPurger() : ProjectPurger(Deps{}) {}

ProjectPurger::ProjectPurger(Deps deps) : m_deps(deps)
{
    if (!m_deps.remover)
        m_deps.remover = &SystemSafeRemover::shared();
}

const QSet<QString>& ProjectPurger::artifactNames()
{
    static const QSet<QString> names{
        QStringLiteral("node_modules"), QStringLiteral(".build"), QStringLiteral("target"),
        QStringLiteral("build"),        QStringLiteral("dist"),   QStringLiteral("Pods"),
        QStringLiteral("DerivedData"),  QStringLiteral(".gradle"), QStringLiteral("__pycache__"),
        QStringLiteral(".tox"),         QStringLiteral(".venv"),
    };
    return names;
}

quint64 ProjectPurger::directorySize(const QString& path)
{
    DirWalker::Options options;
    options.threads = 1;
    options.countHardLinksOnce = false;
    quint64 total = 0;
    DirWalker::walk(
        path,
        [&total](const DirWalker::Entry& entry) {
            if (entry.isFile())
                total += entry.allocatedBytes;
            return DirWalker::Action::Continue;
        },
        options);
    return total;
}

QList<ProjectArtifact> ProjectPurger::scan(const QStringList& paths, const QStringList& whitelist,
                                           std::atomic<int>* found) const
{
    const QSet<QString>& names = artifactNames();
    QList<Found> candidates;
    QSet<FileIdentity> seen;

    for (const QString& given : paths) {
        QString root = given;
        const QFileInfo info(root);
        if (info.isSymLink()) {
            root = info.canonicalFilePath();
            if (root.isEmpty())
                continue;
        }
        const bool rootIsMedia = PrivacySkip::isMediaLibraryFolder(root);
        const QByteArray rootBytes = RemovalTarget::rootBytes(root);

        DirWalker::Options options;
        options.threads = 1;  // depth first, in listing order
        options.maxDepth = deepestListedFolder + 1;
        DirWalker::walk(root, [&](const DirWalker::Entry& entry) {
            if (entry.depth == 0)
                return entry.isDirectory() ? DirWalker::Action::Continue : DirWalker::Action::SkipChildren;
            if (ProtectedPaths::hasTextPrefix(entry.path, whitelist))
                return DirWalker::Action::SkipChildren;
            if (!rootIsMedia && PrivacySkip::isMediaLibraryFolder(entry.path))
                return DirWalker::Action::SkipChildren;
            const QString name = entry.name().toString();
            const bool isArtifact = names.contains(name);
            if (name.startsWith(u'.') && !isArtifact)
                return DirWalker::Action::SkipChildren;
            if (!entry.isDirectory())
                return DirWalker::Action::SkipChildren;
            if (!isArtifact)
                return entry.depth > deepestListedFolder ? DirWalker::Action::SkipChildren : DirWalker::Action::Continue;

            // The same folder reached again (overlapping roots, a root named twice) is
            // listed once.
            if (!seen.contains(entry.identity)) {
                seen.insert(entry.identity);
                const qsizetype slash = entry.path.lastIndexOf(u'/');
                Found candidate;
                candidate.identity = entry.identity;
                candidate.artifact.projectPath = entry.path.left(slash);
                candidate.artifact.projectName =
                    candidate.artifact.projectPath.mid(candidate.artifact.projectPath.lastIndexOf(u'/') + 1);
                candidate.artifact.artifactName = name;
                candidate.artifact.artifactPath = entry.path;
                candidate.artifact.target = RemovalTarget::fromWalk(rootBytes, entry.pathBytes, entry.identity, entry.mode);
                candidates.append(candidate);
            }
            return DirWalker::Action::SkipChildren;
        }, options);
    }

    // An artifact inside another one (a root that lies inside an artifact folder) is
    // part of the outer folder already.
    QSet<QString> folders;
    for (const Found& candidate : std::as_const(candidates))
        folders.insert(candidate.artifact.artifactPath);
    candidates.removeIf([&folders](const Found& candidate) {
        QStringView path = candidate.artifact.artifactPath;
        for (qsizetype slash = path.lastIndexOf(u'/'); slash > 0; slash = path.lastIndexOf(u'/')) {
            path = path.left(slash);
            if (folders.contains(path.toString()))
                return true;
        }
        return false;
    });

    // One folder per task on the shared pool; the calling thread measures too, so a scan
    // that runs on a pool thread of a busy pool still ends.
    QList<quint64> sizes = QtConcurrent::blockingMapped<QList<quint64>>(
        &WorkPool::shared(), candidates, [found](const Found& candidate) {
            const quint64 size = directorySize(candidate.artifact.artifactPath);
            if (found && size > 0)
                found->fetch_add(1, std::memory_order_relaxed);
            return size;
        });

    QList<ProjectArtifact> artifacts;
    artifacts.reserve(candidates.size());
    for (qsizetype index = 0; index < candidates.size(); ++index) {
        if (sizes.at(index) == 0)
            continue;
        ProjectArtifact artifact = candidates.at(index).artifact;
        artifact.size = sizes.at(index);
        artifacts.append(std::move(artifact));
    }
    std::stable_sort(artifacts.begin(), artifacts.end(),
                     [](const ProjectArtifact& a, const ProjectArtifact& b) { return a.size > b.size; });
    return artifacts;
}

ProjectPurger::PurgeResult ProjectPurger::purge(const QList<ProjectArtifact>& artifacts) const
{
    PurgeResult result;
    for (const ProjectArtifact& artifact : artifacts) {
        const Fallible<QString> moved = m_deps.remover->moveToTrash(artifact.target);
        if (moved) {
            result.trashed.addMoved(artifact.size, moved.value());
        } else {
            Failure failure = moved.error();
            failure.localizedDescription = SafeRemoval::failureSentence(artifact.artifactName, failure);
            result.failed.append({artifact.artifactPath, failure});
        }
    }
    return result;
}
