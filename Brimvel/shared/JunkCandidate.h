#pragma once

#include "shared/JunkBucket.h"
#include "shared/RemovalPart.h"

#include <QMetaType>
#include <QString>
#include <QUuid>

// One file on the home screen's safe or review pile. Two candidates are equal only
// when all six fields are, so the same path found twice is two candidates.
struct JunkCandidate {
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(quint64 size MEMBER size)
    Q_PROPERTY(QString displayName MEMBER displayName)
    Q_PROPERTY(QString category MEMBER category)
    Q_PROPERTY(JunkBucketType::JunkBucket bucket MEMBER bucket)

public:
    QUuid id = QUuid::createUuid();  // fresh for each candidate
    QString path;                     // absolute
    quint64 size = 0;                 // allocated bytes
    QString displayName;              // the last path component
    QString category;                 // the `name` of the CleanupCategory it came from
    JunkBucket bucket = JunkBucket::skip;  // never offered until the classifier decides
    RemovalParts parts;               // what removing it takes (see CleanupItem::parts)

    bool operator==(const JunkCandidate&) const = default;
};
