#include "maintenance/ProjectPurger.h"

#include "platform/DirWalker.h"
#include "platform/SafeRemoval.h"
#include "shared/PrivacySkip.h"
#include "shared/ProtectedCover.h"
#include "shared/ProtectedPaths.h"

#include "shared/ThreadSlots.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

namespace {

// Folders below a root that are listed: a root is depth 0, so artifact folders are
// found down to ten levels below it.
constexpr int deepestListedFolder = 9;

// Where a folder the walk entered stands: its parent's place and its position in the
// parent's listing, so that what several threads found can be put back in depth-first
// listing order. An artifact folder and everything in it share the artifact's place.
struct Found;

struct Place {
    const Place* parent = nullptr;
    qint64 position = 0;
    Found* artifact = nullptr;  // the artifact it is, or lies in
};

struct Found {
    ProjectArtifact artifact;
    size_t index = 0;  // in the order found
    const Place* place = nullptr;
    std::atomic<bool> counted{false};  // told to the progress count
};

// What one walking thread keeps: the places it made and the bytes it found in each
// artifact.
struct Slot {
    std::deque<Place> places;
    std::vector<quint64> bytes;  // by artifact
};

// The positions from the root down to the place.
QList<qint64> trail(const Place* place)
{
    QList<qint64> positions;
    for (; place; place = place->parent)
        positions.prepend(place->position);
    return positions;
}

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

QList<ProjectArtifact> ProjectPurger::scan(const QStringList& paths, const QStringList& whitelist,
                                           std::atomic<int>* found) const
{
    const QSet<QString>& names = artifactNames();
    const PrivacySkip::MediaLibraryTest isMediaLibrary;
    const ProtectedPaths::TextPrefixes protectedPrefixes(whitelist);
    std::deque<Found> candidates;  // stable addresses; appended under the lock
    std::mutex candidatesMutex;
    QSet<FileIdentity> seen;
    ThreadSlots<Slot> perThread;

    for (qsizetype rootIndex = 0; rootIndex < paths.size(); ++rootIndex) {
        QString root = paths.at(rootIndex);
        const QFileInfo info(root);
        if (info.isSymLink()) {
            root = info.canonicalFilePath();
            if (root.isEmpty())
                continue;
        }
        const bool rootIsMedia = isMediaLibrary(root);
        const QByteArray rootBytes = RemovalTarget::rootBytes(root);

        // One walk finds the artifact folders and sizes them: the walk enters an artifact
        // folder only to add up the regular files in it, every hard link counted.
        DirWalker::Options options;
        options.threads = 0;
        options.countHardLinksOnce = false;
        DirWalker::walkItems(root, [&](DirWalker::Item& item) {
            Slot& slot = perThread.local();
            if (item.depth() == 0) {
                if (!item.isDirectory())
                    return DirWalker::Action::SkipChildren;
                slot.places.push_back(Place{nullptr, rootIndex, nullptr});
                item.setTag(quintptr(&slot.places.back()));
                return DirWalker::Action::Continue;
            }
            const Place* parent = reinterpret_cast<const Place*>(quintptr(item.parentTag()));
            if (Found* artifact = parent->artifact) {
                if (item.isFile()) {
                    const DirWalker::Attributes* attributes = item.attributes();
                    if (attributes && attributes->allocatedBytes > 0) {
                        if (slot.bytes.size() <= artifact->index)
                            slot.bytes.resize(artifact->index + 1);
                        slot.bytes[artifact->index] += attributes->allocatedBytes;
                        if (found && !artifact->counted.exchange(true, std::memory_order_relaxed))
                            found->fetch_add(1, std::memory_order_relaxed);
                    }
                    return DirWalker::Action::Continue;
                }
                item.setTag(item.parentTag());
                return item.isDirectory() ? DirWalker::Action::Continue : DirWalker::Action::SkipChildren;
            }

            // A file is never reported, so nothing about it is read; then the cheap tests.
            if (!item.isDirectory())
                return DirWalker::Action::SkipChildren;
            const QByteArrayView nameBytes = item.name();
            const QString name = QString::fromUtf8(nameBytes);
            const bool isArtifact = names.contains(name);
            if (nameBytes.startsWith('.') && !isArtifact)
                return DirWalker::Action::SkipChildren;
            const QString path = QFile::decodeName(QByteArray::fromRawData(item.path().data(), item.path().size()));
            if (protectedPrefixes.matches(item.path()))
                return DirWalker::Action::SkipChildren;
            if (!rootIsMedia && isMediaLibrary(path))
                return DirWalker::Action::SkipChildren;
            if (!isArtifact) {
                if (item.depth() > deepestListedFolder)
                    return DirWalker::Action::SkipChildren;
                slot.places.push_back(Place{parent, item.position(), nullptr});
                item.setTag(quintptr(&slot.places.back()));
                return DirWalker::Action::Continue;
            }

            // The same folder reached again (overlapping roots, a root named twice) is
            // listed once.
            const DirWalker::Attributes* attributes = item.attributes();
            if (!attributes)
                return DirWalker::Action::SkipChildren;
            Found* added = nullptr;
            {
                std::lock_guard guard(candidatesMutex);
                if (seen.contains(attributes->identity))
                    return DirWalker::Action::SkipChildren;
                seen.insert(attributes->identity);
                added = &candidates.emplace_back();
                added->index = candidates.size() - 1;
            }
            Found& candidate = *added;
            const qsizetype slash = path.lastIndexOf(u'/');
            candidate.artifact.projectPath = path.left(slash);
            candidate.artifact.projectName =
                candidate.artifact.projectPath.mid(candidate.artifact.projectPath.lastIndexOf(u'/') + 1);
            candidate.artifact.artifactName = name;
            candidate.artifact.artifactPath = path;
            candidate.artifact.target = RemovalTarget::fromWalk(
                rootBytes, QByteArray::fromRawData(item.path().data(), item.path().size()), attributes->identity,
                attributes->mode);
            slot.places.push_back(Place{parent, item.position(), added});
            candidate.place = &slot.places.back();
            item.setTag(quintptr(candidate.place));
            return DirWalker::Action::Continue;
        }, options);
    }

    // The bytes each thread found in each artifact.
    std::vector<quint64> sizes(candidates.size(), 0);
    for (const std::unique_ptr<Slot>& slot : perThread.all()) {
        for (size_t index = 0; index < slot->bytes.size(); ++index)
            sizes[index] += slot->bytes[index];
    }

    // An artifact inside another one (a root that lies inside an artifact folder) is
    // part of the outer folder already.
    QSet<QString> folders;
    for (const Found& candidate : candidates)
        folders.insert(candidate.artifact.artifactPath);
    const auto insideAnother = [&folders](const Found& candidate) {
        QStringView path = candidate.artifact.artifactPath;
        for (qsizetype slash = path.lastIndexOf(u'/'); slash > 0; slash = path.lastIndexOf(u'/')) {
            path = path.left(slash);
            if (folders.contains(path.toString()))
                return true;
        }
        return false;
    };

    // In the order of a walk on one thread: roots as given, then depth first in
    // listing order (the first position of each trail is the root's).
    struct Listed {
        QList<qint64> trail;
        size_t index;
    };
    std::vector<Listed> order;
    for (size_t index = 0; index < candidates.size(); ++index) {
        if (sizes[index] > 0 && !insideAnother(candidates[index]))
            order.push_back(Listed{trail(candidates[index].place), index});
    }
    std::sort(order.begin(), order.end(), [](const Listed& a, const Listed& b) {
        return std::lexicographical_compare(a.trail.begin(), a.trail.end(), b.trail.begin(), b.trail.end());
    });

    QList<ProjectArtifact> artifacts;
    artifacts.reserve(qsizetype(order.size()));
    for (const Listed& listed : order) {
        ProjectArtifact artifact = candidates[listed.index].artifact;
        artifact.size = sizes[listed.index];
        artifacts.append(std::move(artifact));
    }
    std::stable_sort(artifacts.begin(), artifacts.end(),
                     [](const ProjectArtifact& a, const ProjectArtifact& b) { return a.size > b.size; });
    return artifacts;
}

QList<ProjectArtifact> ProjectPurger::listedScan(const QStringList& paths, const QStringList& whitelist,
                                                 std::atomic<int>* found) const
{
    QList<ProjectArtifact> artifacts;
    const ProtectedCover cover =
        ProtectedCover::madeDuring(whitelist, [&] { artifacts = scan(paths, whitelist, found); });
    if (cover.isEmpty())
        return artifacts;
    // The walk left out what the protected paths begin with as text: of keeps, what is
    // left to ask is what they keep with links resolved, only the root resolved
    // (ProtectedCover::reachIn: the walk that met the folders below it followed no link).
    QByteArray root;  // of the artifact before, its text with "/", and its resolved form
    QString rootSlash;
    QString resolvedRoot;
    artifacts.removeIf([&](const ProjectArtifact& artifact) {
        if (rootSlash.isEmpty() || artifact.target.root != root) {
            root = artifact.target.root;
            rootSlash = QFile::decodeName(root + '/');
            resolvedRoot = cover.resolvedFolder(rootSlash.chopped(1));
        }
        const QString& path = artifact.artifactPath;
        if (path.size() <= rootSlash.size() || !path.startsWith(rootSlash))
            return cover.keeps(path);
        return cover.reachIn(resolvedRoot, QStringView(path).sliced(rootSlash.size())) != ProtectedPathMatching::Reach::none;
    });
    return artifacts;
}

bool ProjectPurger::keeps(const ProjectArtifact& artifact, const ProtectedCover& cover)
{
    return ProtectedPaths::hasTextPrefix(artifact.artifactPath, cover.paths()) || cover.keeps(artifact.artifactPath);
}

ProjectPurger::PurgeResult ProjectPurger::purge(const QList<ProjectArtifact>& artifacts) const
{
    PurgeResult result;
    for (const ProjectArtifact& artifact : artifacts) {
        const Fallible<QString> moved = m_deps.remover->moveToTrash(artifact.target);
        if (moved) {
            result.trashed.addMoved(artifact.size, moved.value());
            result.left.append({artifact.artifactPath, artifact.size});
        } else if (SafeRemoval::isGone(moved.error())) {
            if (result.gone++ == 0)
                result.goneName = artifact.artifactName;
            result.left.append({artifact.artifactPath, 0});
        } else {
            Failure failure = moved.error();
            failure.localizedDescription = SafeRemoval::failureSentence(artifact.artifactName, failure);
            result.failed.append({artifact.artifactPath, failure});
        }
    }
    return result;
}
