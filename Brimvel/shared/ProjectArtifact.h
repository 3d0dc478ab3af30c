#pragma once

#include "platform/SafeRemoval.h"

#include <QMetaType>
#include <QString>
#include <QUuid>

// One build-artifact folder of a development project, found by the purger.
struct ProjectArtifact {
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QString projectName MEMBER projectName)
    Q_PROPERTY(QString projectPath MEMBER projectPath)
    Q_PROPERTY(QString artifactName MEMBER artifactName)
    Q_PROPERTY(QString artifactPath MEMBER artifactPath)
    Q_PROPERTY(quint64 size MEMBER size)
    Q_PROPERTY(bool isSelected MEMBER isSelected)

public:
    QUuid id = QUuid::createUuid();
    QString projectName;   // the project folder's name
    QString projectPath;   // its absolute path
    QString artifactName;  // the artifact folder's own name ("node_modules", …)
    QString artifactPath;  // its absolute path
    quint64 size = 0;      // allocated bytes
    bool isSelected = false;
    RemovalTarget target;  // the folder as the scan found it; what a purge takes

    bool operator==(const ProjectArtifact&) const = default;
};
