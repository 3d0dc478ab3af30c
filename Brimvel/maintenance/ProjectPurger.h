#pragma once

#include "platform/Fallible.h"
#include "shared/ProjectArtifact.h"
#include "shared/RemovedItems.h"
#include "shared/TrashOperationResult.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class ProtectedCover;
class SafeRemoving;

// Finds the build-artifact folders of developer projects (dependency folders, build
// output, package-manager and interpreter caches) under the user's scan roots, and
// moves chosen ones to the Trash. Both operations block: run them off the main thread.
//
// The walk never follows a symbolic link (a root that is itself a link is resolved
// once, since the user chose it), lists folders down to nine levels below a root,
// passes over protected paths (plain text prefix), media libraries met under another
// root, and hidden folders other than the hidden artifact names, and never enters an
// artifact folder. An artifact's size counts every regular file below it, a file with
// several hard links once per link, packages included. Roots that overlap, or name
// the same folder twice, list each artifact once.
class ProjectPurger {
public:
    struct Deps {
        SafeRemoving* remover = nullptr;  // null: the system's removal step
    };

    // What a purge did: the bytes and Trash locations of the folders moved, and the
    // folders that could not be moved with the reason.
    struct PurgeResult {
        struct Failed {
            QString path;
            Failure failure;
            bool operator==(const Failed&) const = default;
        };
        TrashOperationResult trashed;
        QList<Failed> failed;
        int gone = 0;       // folders no longer there: nothing moved, nothing freed
        QString goneName;   // the first of those
        QList<RemovedItems::Item> left;  // what left its place (gone ones with 0 bytes)

        bool operator==(const PurgeResult&) const = default;
    };

    ProjectPurger();
    explicit ProjectPurger(Deps deps);

    // "node_modules", ".build", "target", "build", "dist", "Pods", "DerivedData",
    // ".gradle", "__pycache__", ".tox", ".venv" (exact names).
    static const QSet<QString>& artifactNames();

    // The artifact folders under the existing roots, largest first; artifacts of equal
    // size keep the walk's order (roots in the given order, depth first in listing
    // order). `found`, when given, counts the artifacts as they are found, for progress.
    QList<ProjectArtifact> scan(const QStringList& paths, const QStringList& whitelist,
                                std::atomic<int>* found = nullptr) const;
    // The scan as the Purge room lists it: without what a purge leaves in place for the
    // protected paths (keeps).
    QList<ProjectArtifact> listedScan(const QStringList& paths, const QStringList& whitelist,
                                      std::atomic<int>* found = nullptr) const;
    // What a purge leaves in place for the protected paths: a folder a protected path
    // begins with (as text), or one the protected paths keep with links resolved: protected,
    // inside a protected folder, or holding a protected path (ProtectedCover::keeps).
    static bool keeps(const ProjectArtifact& artifact, const ProtectedCover& cover);

    // Moves each artifact folder to the Trash, in order, as the scan found it (its scan
    // root, name bytes and identity): a folder that changed since the scan is left in
    // place. A folder that cannot be moved is listed in `failed`, with a sentence in plain
    // words, and adds nothing to the bytes.
    PurgeResult purge(const QList<ProjectArtifact>& artifacts) const;

private:
    Deps m_deps;
};
