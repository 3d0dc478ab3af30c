#pragma once

#include "shared/ProjectArtifact.h"

#include <QList>
#include <QString>

// How the Purge room groups and marks build artifacts.
namespace PurgeRoom {

// The artifacts of one project folder.
struct ArtifactGroup {
    QString projectName;
    QString projectPath;
    QList<ProjectArtifact> items;  // in the order of the list they came from

    quint64 totalSize() const;
    bool operator==(const ArtifactGroup&) const = default;
};

// The artifacts grouped by project folder, the projects with the largest total first
// (projects of equal total in the order they first appear).
QList<ArtifactGroup> groupedArtifacts(const QList<ProjectArtifact>& artifacts);

// The symbol of an artifact folder by its exact name; "folder.fill" for other names.
QString iconForArtifact(const QString& artifactName);

} // namespace PurgeRoom
