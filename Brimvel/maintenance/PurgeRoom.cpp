/*
 * Arranges a flat list of build artifacts into project groups for display, and picks a symbol for
 * an artifact folder from its name. The functions keep no results between calls: each grouping is
 * made anew from the list given, first gathered by path, then ordered by total size.
 */
#include "maintenance/PurgeRoom.h"

#include <QHash>

#include <algorithm>

namespace PurgeRoom {

quint64 ArtifactGroup::totalSize() const
{
    quint64 total = 0;
    for (const ProjectArtifact& artifact : items)
        total += artifact.size;
    return total;
}

QList<ArtifactGroup> groupedArtifacts(const QList<ProjectArtifact>& artifacts)
{
    QList<ArtifactGroup> groups;
    // Project path to index in groups: one pass is enough, and projects of the same name in
    // different folders stay apart.
    QHash<QString, qsizetype> positions;
    for (const ProjectArtifact& artifact : artifacts) {
        const auto found = positions.constFind(artifact.projectPath);
        if (found != positions.constEnd()) {
            groups[*found].items.append(artifact);
            continue;
        }
        // Before the append, the size is the index the new group will get.
        positions.insert(artifact.projectPath, groups.size());
        const QString name = artifact.projectName.isEmpty() ? artifact.projectPath : artifact.projectName;
        groups.append({name, artifact.projectPath, {artifact}});
    }
    // Sorting pairs of total and index sums each group once and moves no group during the sort:
    // totals 5, 9, 5 become (9,1), (5,0), (5,2).
    QList<std::pair<quint64, qsizetype>> order;
    order.reserve(groups.size());
    for (qsizetype index = 0; index < groups.size(); ++index)
        order.append({groups.at(index).totalSize(), index});
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<ArtifactGroup> sorted;
    sorted.reserve(groups.size());
    // Each index occurs once, so a group already moved from is not read again.
    for (const auto& [total, index] : order)
        sorted.append(std::move(groups[index]));
    return sorted;
}

QString iconForArtifact(const QString& artifactName)
{
    // The lookup heeds case: "pods" gets the folder symbol.
    static const QHash<QString, QString> symbols{
        {QStringLiteral("node_modules"), QStringLiteral("shippingbox.fill")},
        {QStringLiteral(".build"), QStringLiteral("hammer.fill")},
        {QStringLiteral("build"), QStringLiteral("hammer.fill")},
        {QStringLiteral("dist"), QStringLiteral("hammer.fill")},
        {QStringLiteral("target"), QStringLiteral("scope")},
        {QStringLiteral("Pods"), QStringLiteral("leaf.fill")},
        {QStringLiteral("DerivedData"), QStringLiteral("gearshape.2.fill")},
        {QStringLiteral(".gradle"), QStringLiteral("wrench.fill")},
        {QStringLiteral("__pycache__"), QStringLiteral("terminal.fill")},
        {QStringLiteral(".tox"), QStringLiteral("terminal.fill")},
        {QStringLiteral(".venv"), QStringLiteral("cpu.fill")},
    };
    return symbols.value(artifactName, QStringLiteral("folder.fill"));
}

} // namespace PurgeRoom
